/*
 * Builds one full-screen ad out of engine widgets and runs it from opening to closing. Awake
 * creates the widgets, the first Update announces the opening, and later ones run the countdown
 * down. The remaining time decides both the reward and, for formats without one, when closing is
 * allowed; RefreshCountdown carries that state to the label and the close control. The close
 * control and the Back command both end in Close, which reports whether the reward was earned.
 */
#include "platform/ads/HouseAdPanel.h"

#include <array>
#include <cctype>
#include <cmath>

#include "platform/Engine.h"

namespace eng::ads {

namespace {

constexpr Color kShade = Color::Rgb(12, 14, 26);  // opaque: nothing of the game shows
constexpr Color kCard = Color::Rgb(255, 255, 255);
constexpr Color kWhite = Color::Rgb(240, 244, 255);
constexpr std::array<Color, 3> kPieceColors{Color::Rgb(255, 150, 60), Color::Rgb(90, 200, 120),
                                            Color::Rgb(110, 150, 255)};
constexpr Color kTitle = Color::Rgb(255, 210, 90);
constexpr Color kPale = Color::Rgb(200, 206, 228);
constexpr Color kClose = Color::Rgb(236, 96, 96);

// An object anchored at a point of its parent's rectangle (0..1), centred there plus offset.
Object& Place(Object& parent, const std::string& name, Vec2 anchor, Vec2 offset, Vec2 size) {
    Object& o = parent.engine().CreateObject(name, &parent);
    // The offset is the centre, so half the size goes to either side: offset (0, 250) with size
    // (440, 140) gives corners (-220, 180) and (220, 320).
    Vec2 lo = offset - size * 0.5f;
    o.SetAnchors(anchor, anchor, lo, lo + size);
    return o;
}

Label& Text(Object& o, const std::string& text, float size, Color color, bool bold = false) {
    Label& label = o.AddBehaviour<Label>(text, size, color);
    label.bold = bold;
    return label;
}

Button& PushButton(Object& o, const std::string& sprite, Color color, const std::string& text,
                   float textSize, Color textColor) {
    o.AddBehaviour<Image>(sprite, color);
    Button& button = o.AddBehaviour<Button>();
    Object& caption = o.engine().CreateObject("Text", &o);
    caption.Stretch();
    Text(caption, text, textSize, textColor, true);
    EnsureTouchSize(o, {kLeastTouchUnits, kLeastTouchUnits});
    return button;
}

std::string Upper(std::string text) {
    // toupper is undefined for negative values, which a plain char can hold, hence the cast to
    // unsigned char.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// The countdown reads setup_, not the parameter, which has been moved from by then. This relies on
// setup_ being declared before remaining_, as members are initialised in that order.
HouseAdPanel::HouseAdPanel(Setup setup, AdBackend::ShowEvents events)
    : setup_(std::move(setup)), events_(std::move(events)), remaining_(setup_.countdownSeconds) {}

bool HouseAdPanel::rewardedFormat() const {
    return setup_.format == Format::Rewarded || setup_.format == Format::RewardedInterstitial;
}

bool HouseAdPanel::closable() const {
    // Once closed the answer is false for every format, so a second press or a Back command in the
    // same frame does nothing.
    return !closed_ && (rewardedFormat() || countdownDone());
}

void HouseAdPanel::Awake() {
    Build();
}

void HouseAdPanel::Build() {
    Object& root = gameObject();
    root.AddBehaviour<Image>("rect", kShade);  // takes the rays: the game behind stays untouched
    Text(Place(root, "Network", {0.5f, 1}, {0, -260}, {1000, 140}),
         "NETWORK " + std::string(NetworkName(setup_.network)), 110, kTitle, true);
    Text(Place(root, "Format", {0.5f, 1}, {0, -390}, {1000, 100}), Upper(FormatName(setup_.format)),
         64, kPale, true);
    creative_ = Ref<Button>(BuildCreative(root));
    // A tap on the creative is only reported: the ad stays in front and its countdown goes on.
    creative_->AddListener([this] {
        if (events_.clicked) events_.clicked();
    });
    if (setup_.showUnitId)
        Text(Place(root, "Unit", {0.5f, 0}, {0, 560}, {1000, 60}), setup_.unitId, 34, kPale);
    countdown_ = Ref<Label>(
        Text(Place(root, "Countdown", {0.5f, 0}, {0, 430}, {1000, 90}), "", 56, kTitle, true));
    Object& close = Place(root, "Close", {0.5f, 0}, {0, 250}, {440, 140});
    close_ = Ref<Button>(PushButton(close, "button", kClose, "CLOSE", 60, Color{1, 1, 1, 1}));
    close_->AddListener([this] { Close(); });
    // Fills the still empty label and hides the close control of an interstitial before the first
    // Update.
    RefreshCountdown();
}

// The house ad itself: the game advertising itself, three pieces over its name.
Button& HouseAdPanel::BuildCreative(Object& root) {
    Object& card = Place(root, "Creative", {0.5f, 0.5f}, {0, 60}, {820, 760});
    card.AddBehaviour<Image>("panel", kCard);
    Button& button = card.AddBehaviour<Button>();
    Text(Place(card, "Tag", {0.5f, 1}, {0, -70}, {700, 60}), "HOUSE AD", 36, kPale, true);
    // An L, a bar and a square, in unit squares of the board's own look.
    const std::array<std::array<int, 2>, 4> shapes[] = {{{{0, 0}, {0, 1}, {0, 2}, {1, 0}}},
                                                        {{{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
                                                        {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}}};
    // Each piece stands on one line, centred on its own column.
    constexpr float kUnitSize = 70;
    constexpr float kBase = -40;
    const float origins[] = {-245, 0, 175};
    for (std::size_t p = 0; p < std::size(shapes); ++p) {
        // Each pair is a column and a row in steps of 70 from the piece's origin. The bar has one
        // column at x 0, with rows at y -40, 30, 100 and 170; the square has columns at 175 and
        // 245.
        for (auto [i, j] : shapes[p]) {
            Vec2 at{origins[p] + static_cast<float>(i) * kUnitSize,
                    kBase + static_cast<float>(j) * kUnitSize};
            // Squares are 4 units smaller than their spacing, which leaves a thin gap between
            // neighbours.
            Place(card, "Unit", {0.5f, 0.5f}, at, {kUnitSize - 4, kUnitSize - 4})
                .AddBehaviour<Image>("unit", kPieceColors[p]);
        }
    }
    Text(Place(card, "Name", {0.5f, 0}, {0, 190}, {760, 110}), "BLOCK PUZZLE", 84, kTitle, true);
    Text(Place(card, "Line", {0.5f, 0}, {0, 100}, {760, 70}), "Fits every gap", 48, kWhite);
    return button;
}

void HouseAdPanel::Opened() {
    // Set before the events go out, since Close gives the focus back only for an ad that has
    // opened. Listeners hear opened, impression and paid in that order, before the application
    // loses focus.
    opened_ = true;
    if (events_.opened) events_.opened();
    if (events_.impression) events_.impression();
    if (events_.paid) events_.paid(0, "USD");  // house ads earn nothing
    if (setup_.focusEvents) engine().SendApplicationFocus(false);
}

void HouseAdPanel::Update() {
    if (closed_) return;
    if (!opened_) {
        Opened();  // one frame after the show request, as a network's activity comes up
        // The opening frame takes nothing off the countdown; its time starts to run with the next
        // Update.
        return;
    }
    if (countdownDone()) return;
    remaining_ -= engine().time().unscaledDeltaTime;
    // The early return above has ruled out a countdown that was already over, so this is the frame
    // that crosses zero and the reward cannot be reported twice.
    if (countdownDone() && rewardedFormat()) {
        rewardEarned_ = true;
        if (events_.rewardEarned) events_.rewardEarned();
    }
    RefreshCountdown();
}

void HouseAdPanel::RefreshCountdown() {
    // Rounds up, so 4.2 seconds left reads 5 and the number reaches 0 only at the end. The tiny
    // subtraction keeps a rounding error such as 3.0000000001 from reading 4.
    int seconds = static_cast<int>(std::ceil(remaining_ - 1e-9));
    if (rewardedFormat()) {
        countdown_->text =
            countdownDone() ? "Reward earned" : "Reward in " + std::to_string(seconds);
    } else {
        countdown_->text =
            countdownDone() ? "You can close the ad" : "Close in " + std::to_string(seconds);
    }
    close_->set_interactable(closable());
    close_->gameObject().SetActive(closable());
}

void HouseAdPanel::Close() {
    if (!closable()) return;
    // Marked first, so that a listener of the closed event that calls Close again is turned away.
    // A rewarded ad closed before its countdown ends reports false.
    closed_ = true;
    engine().Destroy(gameObject());
    if (events_.closed) events_.closed(rewardEarned_);
    // Focus returns only if Opened took it away, which keeps the lost and regained calls in pairs.
    if (setup_.focusEvents && opened_) engine().SendApplicationFocus(true);
}

bool HouseAdPanel::OnCommand(Command command) {
    if (command == Command::Back && closable()) Close();
    return true;
}

}  // namespace eng::ads
