#pragma once

// What every key of the window does in each of its three controls: the one table that the
// tests of every window drive (the Qt and Windows windows and the page), each with its own
// toolkit's keys.

namespace durvanik::testing {

enum class WindowKey
{
    Tab,
    Enter,
    Space,
    C,
    Escape
};

enum KeyModifiers : unsigned
{
    NoModifier = 0,
    ShiftHeld = 1,
    AltHeld = 2
};

struct KeyPress
{
    const char *name;
    WindowKey key;
    unsigned modifiers;
};

inline constexpr KeyPress kTab{"Tab", WindowKey::Tab, NoModifier};
inline constexpr KeyPress kShiftTab{"Shift+Tab", WindowKey::Tab, ShiftHeld};
inline constexpr KeyPress kEnter{"Enter", WindowKey::Enter, NoModifier};
inline constexpr KeyPress kSpace{"Space", WindowKey::Space, NoModifier};
inline constexpr KeyPress kC{"C", WindowKey::C, NoModifier};
inline constexpr KeyPress kShiftC{"Shift+C", WindowKey::C, ShiftHeld};
inline constexpr KeyPress kAltC{"Alt+C", WindowKey::C, AltHeld};
inline constexpr KeyPress kAltShiftC{"Alt+Shift+C", WindowKey::C, AltHeld | ShiftHeld};
inline constexpr KeyPress kEscape{"Escape", WindowKey::Escape, NoModifier};

struct WindowKeyCase
{
    // The controls by their names in the window.
    const char *from;
    KeyPress key;
    const char *focusAfter;
    bool converts;
    // The input box's text afterwards, '\n' for a line break, and the caret's place in it,
    // counted in characters; the box starts as "ab" with the caret after the "a".
    const char *inputAfter;
    int caretAfter;
};

inline constexpr WindowKeyCase kWindowKeyCases[] = {
    {"InputMemo", kTab, "ConvertButton", false, "ab", 1},
    {"InputMemo", kShiftTab, "OutputMemo", false, "ab", 1},
    {"InputMemo", kEnter, "InputMemo", false, "a\nb", 2},
    {"InputMemo", kSpace, "InputMemo", false, "a b", 2},
    {"InputMemo", kC, "InputMemo", false, "acb", 2},
    {"InputMemo", kShiftC, "InputMemo", false, "aCb", 2},
    {"InputMemo", kAltC, "InputMemo", true, "ab", 1},
    {"InputMemo", kAltShiftC, "InputMemo", true, "ab", 1},
    {"InputMemo", kEscape, "InputMemo", false, "ab", 1},
    {"ConvertButton", kTab, "OutputMemo", false, "ab", 1},
    {"ConvertButton", kShiftTab, "InputMemo", false, "ab", 1},
    {"ConvertButton", kEnter, "ConvertButton", true, "ab", 1},
    {"ConvertButton", kSpace, "ConvertButton", true, "ab", 1},
    {"ConvertButton", kC, "ConvertButton", true, "ab", 1},
    {"ConvertButton", kShiftC, "ConvertButton", true, "ab", 1},
    {"ConvertButton", kAltC, "ConvertButton", true, "ab", 1},
    {"ConvertButton", kAltShiftC, "ConvertButton", true, "ab", 1},
    {"ConvertButton", kEscape, "ConvertButton", false, "ab", 1},
    {"OutputMemo", kTab, "InputMemo", false, "ab", 1},
    {"OutputMemo", kShiftTab, "ConvertButton", false, "ab", 1},
    {"OutputMemo", kEnter, "OutputMemo", false, "ab", 1},
    {"OutputMemo", kSpace, "OutputMemo", false, "ab", 1},
    {"OutputMemo", kC, "OutputMemo", false, "ab", 1},
    {"OutputMemo", kShiftC, "OutputMemo", false, "ab", 1},
    {"OutputMemo", kAltC, "OutputMemo", true, "ab", 1},
    {"OutputMemo", kAltShiftC, "OutputMemo", true, "ab", 1},
    {"OutputMemo", kEscape, "OutputMemo", false, "ab", 1},
};

} // namespace durvanik::testing
