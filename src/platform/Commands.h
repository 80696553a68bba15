#pragma once
#include <string>

namespace eng {

class Engine;

// What a player asks of the game with a key or a system control rather than the pointer.
// Every backend maps its own keys to these (the desktop: Escape and the back key to Back,
// F11 to ToggleFullScreen), so the game never learns which key it was.
//
// Keyboard play, the same keys everywhere: 1, 2, 3 pick a piece of the tray and 4 or S the
// parked one; the arrow keys move it; R turns it, Enter or Space drops it, P parks it; Escape
// (Back) puts it back; T switches rotate mode on or off. A held arrow key repeats its move; the
// other keys act once a press. A list on the screen takes the arrows too, and Page Up, Page Down,
// Home and End.
enum class Command {
    Back,              // leave what is in front: a panel, or the round for its settings
    ToggleFullScreen,  // the application asks its platform; behaviours are not asked
    PickFirst,
    PickSecond,
    PickThird,
    PickParked,
    Left,
    Right,
    Up,
    Down,
    Turn,
    Drop,
    Park,
    RotateMode,  // rotate mode on or off, as its button
    PageUp,
    PageDown,
    Home,
    End,
};

// The commands of keyboard play (PickFirst ... Park).
bool IsKeyOfPlay(Command command);

// Whether a held key repeats the command (the moves) rather than giving it once a press.
bool Repeats(Command command);

const char* CommandName(Command command);

// Offers a command to the active behaviours, the one drawn on top first, until one answers
// that it handled it (Behaviour::OnCommand). False when none did.
bool OfferCommand(Engine& engine, Command command);

}  // namespace eng
