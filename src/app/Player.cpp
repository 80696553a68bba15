#include "app/Player.h"

#include "board/GMatrix.h"
#include "board/GShap.h"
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

void Player::Gesture(eng::Vec2 from, eng::Vec2 to, int frames) {
    steps_.push_back({Kind::Press, from});
    for (int k = 1; k <= frames; ++k) {
        float t = static_cast<float>(k) / static_cast<float>(frames);
        steps_.push_back({Kind::Move, from + (to - from) * t});
    }
    steps_.push_back({Kind::Release, to});
}

void Player::Drop(GShap& piece, eng::Vec2Int cell) {
    Gesture(piece.gameObject().position().xy(), ReleasePointFor(piece, cell), kDragFrames);
}

void Player::Park(GShap& piece) {
    // Released with the finger on the slot.
    GMatrix& board = eng::Found(GMatrix::matrix(), "the board whose slot to park in");
    Gesture(piece.gameObject().position().xy(), ScreenCenter(*board.shapStorage->rect),
            kDragFrames);
}

void Player::Tap(GShap& piece) {
    eng::Vec2 at = piece.gameObject().position().xy();
    steps_.push_back({Kind::Press, at});
    steps_.push_back({Kind::Release, at});
}

void Player::Click(eng::Object& target) {
    eng::Vec2 at = ScreenCenter(target);
    steps_.push_back({Kind::Press, at});
    steps_.push_back({Kind::Release, at});
}

void Player::Update() {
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
    }
}

void PlayOut(eng::Engine& engine, Player& player, int settleFrames) {
    while (player.busy()) engine.Step(1.0f / 60.0f);
    engine.StepFrames(settleFrames + 1);
}

}  // namespace app
