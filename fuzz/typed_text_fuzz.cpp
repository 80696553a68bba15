// Typed text, the page's input element's value and wheel turns, as the engine takes them from
// a backend: whatever comes, the focused field holds valid UTF-8 of printable characters, no
// more of them than it may hold, and a wheel turn reaches the list as a bounded number.
// Input: a byte that picks the field's length, then operations, each a byte that says what
// (typed text, the element's whole value, Backspace, a wheel turn) and, for text, a length
// byte and that many bytes.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/TypedText.h"
#include "platform/Widgets.h"

namespace {

class WheelCatcher : public eng::Behaviour {
  public:
    unsigned pointerEvents() const override { return eng::kWheel; }
    void OnWheel(const eng::WheelEvent& e) override {
        const float most = eng::PointerInput::kMostNotches;
        if (!(std::fabs(e.notches.x) <= most) || !(std::fabs(e.notches.y) <= most)) std::abort();
    }
};

// Valid UTF-8 with no control character: what PrintableText keeps must read back the same.
void CheckText(const eng::TextInput& field) {
    if (eng::PrintableText(field.text, field.maxLength + 1) != field.text) std::abort();
    if (eng::CharacterCount(field.text) > field.maxLength) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    eng::Engine engine;
    engine.log().SetEcho(false);
    eng::Object& o = engine.CreateObject("Field");
    o.SetSize({400, 100});
    o.set_position({200, 50, 0});
    eng::TextInput& field = o.AddBehaviour<eng::TextInput>();
    field.raycastTarget = true;
    field.maxLength = data[0] % 40;
    o.AddBehaviour<WheelCatcher>();
    engine.input().Focus(&field);
    std::size_t at = 1;
    while (at < size) {
        const std::uint8_t op = data[at++];
        if (op % 4 == 2) {
            engine.input().Backspace();
        } else if (op % 4 == 3) {
            float notches[2] = {0, 0};
            const std::size_t n = std::min<std::size_t>(sizeof notches, size - at);
            std::memcpy(notches, data + at, n);
            at += n;
            engine.input().Wheel({200, 50}, {notches[0], notches[1]});
            engine.Step(1.0f / 60);
        } else {
            std::size_t n = 0;
            if (at < size) {
                const std::size_t wanted = data[at++];
                n = std::min(wanted, size - at);
            }
            const std::string text(reinterpret_cast<const char*>(data + at), n);
            at += n;
            if (op % 4 == 0) engine.input().TypeText(text);
            if (op % 4 == 1) engine.input().ReplaceText(text);
        }
        CheckText(field);
    }
    return 0;
}
