#include "app/Player.h"

#include "board/GMatrix.h"
#include "board/GShap.h"
#include "board/GShapCreator.h"
#include "board/GShapStorage.h"
#include "platform/Input.h"

namespace app {

eng::Vec2 Player::ScreenCenter(const eng::Object& o) {
    eng::Rect r = o.rect();
    return o.TransformPoint({r.x + r.width / 2, r.y + r.height / 2, 0}).xy();
}

eng::Vec2 Player::ReleasePointFor(const GShap& piece, eng::Vec2Int cell) {
    GMatrix& board = eng::Found(GMatrix::matrix(), "the board to drop on");
    eng::Vec2 size = board.sizeCell();
    eng::Vec2 corner = board.PositionInMatriceToPanel(cell.x, cell.y);
    eng::Vec2 center = corner + size / 2;
    // The piece maps the pointer plus its offset to its centre, and from there to its first
    // unit; undo that so the first unit lands on the cell's centre.
    eng::Vec2 blocksize{size.x * piece.matrix.cols(), size.y * piece.matrix.rows()};
    eng::Vec2 local = center - piece.offsetPosition + blocksize / 2 - size / 2;
    return board.rectBlock().TransformPoint({local.x, local.y, 0}).xy();
}

std::vector<Player::Step> Player::Gesture(eng::Vec2 from, eng::Vec2 to, int frames) {
    std::vector<Step> steps{{Kind::Press, from, {}}};
    for (int k = 1; k <= frames; ++k) {
        float t = static_cast<float>(k) / static_cast<float>(frames);
        steps.push_back({Kind::Move, from + (to - from) * t, {}});
    }
    steps.push_back({Kind::Release, to, {}});
    return steps;
}

void Player::Then(std::vector<Step> steps) {
    for (Step& step : steps) steps_.push_back(std::move(step));
}

void Player::Drop(GShap& piece, eng::Vec2Int cell) {
    // Aimed once the piece is pressed: the taps queued before may have turned it meanwhile.
    steps_.push_back({Kind::Later, {}, [piece = eng::Ref<GShap>(piece), cell] {
                          if (!piece) return std::vector<Step>{};
                          return Gesture(piece->gameObject().position().xy(),
                                         ReleasePointFor(*piece, cell), kDragFrames);
                      }});
}

void Player::Park(GShap& piece) {
    // Released with the finger on the slot.
    GMatrix& board = eng::Found(GMatrix::matrix(), "the board whose slot to park in");
    const eng::Vec2 from = piece.gameObject().position().xy();
    const eng::Vec2 slot = ScreenCenter(*board.shapStorage->rect);
    if ((slot - from).SqrMagnitude() > kDetour * kDetour) {
        Then(Gesture(from, slot, kDragFrames));
        return;
    }
    // A piece that rests on the slot already (taken out of it): lifted off and brought back.
    const eng::Vec2 off = from + eng::Vec2{0, 3 * kDetour};
    std::vector<Step> out = Gesture(from, off, kDragFrames / 2);
    out.pop_back();  // not let go up there
    std::vector<Step> back = Gesture(off, slot, kDragFrames / 2);
    out.insert(out.end(), back.begin() + 1, back.end());
    Then(std::move(out));
}

void Player::TakeOut(GShap& piece) {
    // Let go at the tray's lower left corner: the lifted piece lies over the tray there, off
    // the board and away from the slot.
    GMatrix& board = eng::Found(GMatrix::matrix(), "the board whose slot to take from");
    eng::Object& tray =
        board.shapCreator->rect ? *board.shapCreator->rect : board.shapCreator->gameObject();
    const eng::Rect r = tray.rect();
    const eng::Vec2 corner = tray.TransformPoint({r.x + r.width * 0.1f, r.y, 0}).xy();
    Then(Gesture(piece.gameObject().position().xy(), corner, kDragFrames));
}

void Player::Tap(GShap& piece) {
    eng::Vec2 at = piece.gameObject().position().xy();
    Then({{Kind::Press, at, {}}, {Kind::Release, at, {}}});
}

void Player::Click(eng::Object& target) {
    eng::Vec2 at = ScreenCenter(target);
    Then({{Kind::Press, at, {}}, {Kind::Release, at, {}}});
}

void Player::Update() {
    while (!steps_.empty() && steps_.front().kind == Kind::Later) {
        std::vector<Step> later = steps_.front().steps();
        steps_.pop_front();
        steps_.insert(steps_.begin(), later.begin(), later.end());
    }
    if (steps_.empty()) return;
    Step step = steps_.front();
    steps_.pop_front();
    eng::PointerInput& input = engine().input();
    switch (step.kind) {
        case Kind::Press:
            input.Press(step.point);
            break;
        case Kind::Move:
            input.Move(step.point);
            break;
        case Kind::Release:
            input.Release(step.point);
            break;
        case Kind::Later:
            break;
    }
}

void PlayOut(eng::Engine& engine, Player& player, int settleFrames) {
    while (player.busy()) engine.Step(1.0f / 60.0f);
    engine.StepFrames(settleFrames + 1);
}

}  // namespace app
