/*
 * Names the commands, sorts them into kinds, and offers a command to the scene until one behaviour
 * handles it. OfferCommand goes through the roots from the last to the first, and OfferFromTop
 * does the same within each object, so the behaviour drawn on top is asked first. The first true
 * ends the search; false means that nobody took the command.
 */
#include "platform/Commands.h"

#include "platform/Engine.h"
#include "platform/Guard.h"

namespace eng {

const char* CommandName(Command command) {
    switch (command) {
        case Command::Back:
            return "Back";
        case Command::ToggleFullScreen:
            return "ToggleFullScreen";
        case Command::PickFirst:
            return "PickFirst";
        case Command::PickSecond:
            return "PickSecond";
        case Command::PickThird:
            return "PickThird";
        case Command::PickParked:
            return "PickParked";
        case Command::Left:
            return "Left";
        case Command::Right:
            return "Right";
        case Command::Up:
            return "Up";
        case Command::Down:
            return "Down";
        case Command::Turn:
            return "Turn";
        case Command::Drop:
            return "Drop";
        case Command::Park:
            return "Park";
        case Command::RotateMode:
            return "RotateMode";
        case Command::PageUp:
            return "PageUp";
        case Command::PageDown:
            return "PageDown";
        case Command::Home:
            return "Home";
        case Command::End:
            return "End";
    }
    // Reached only by a value outside the enumerators listed above.
    return "?";
}

// Defined by what is left out, so a command added to the enum counts as a key of play until it is
// named here.
bool IsKeyOfPlay(Command command) {
    return command != Command::Back && command != Command::ToggleFullScreen &&
           command != Command::PageUp && command != Command::PageDown && command != Command::Home &&
           command != Command::End;
}

bool Repeats(Command command) {
    return command == Command::Left || command == Command::Right || command == Command::Up ||
           command == Command::Down || command == Command::PageUp || command == Command::PageDown;
}

namespace {

// An object's children are drawn after (over) its own behaviours, later siblings over
// earlier ones: so the children from the last, then the object itself.
bool OfferFromTop(Object& object, Command command) {
    if (!object.activeInHierarchy()) return false;
    // A copy, because a handler may change the children while the loop runs; those destroyed
    // meanwhile are skipped below.
    std::vector<Object*> children = object.children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (!(*it)->destroyed() && OfferFromTop(**it, command)) return true;
    }
    const auto& behaviours = object.behaviours();
    // Asked after all the children. In an object with behaviours A, B and a child with C, the
    // order is C, B, A.
    for (auto it = behaviours.rbegin(); it != behaviours.rend(); ++it) {
        Behaviour& b = **it;
        if (!b.IsAlive() || !b.isActiveAndEnabled()) continue;
        // Set only when OnCommand returns, so a call that ends by an exception does not count as
        // having handled the command.
        bool handled = false;
        Guard("OnCommand", CommandName(command), &b, [&] { handled = b.OnCommand(command); });
        if (handled) return true;
    }
    return false;
}

}  // namespace

bool OfferCommand(Engine& engine, Command command) {
    // Copied for the same reason as the children: a handler that declines the command may still
    // have added or removed roots.
    std::vector<Object*> roots = engine.roots();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
        if (!(*it)->destroyed() && OfferFromTop(**it, command)) return true;
    }
    return false;
}

}  // namespace eng
