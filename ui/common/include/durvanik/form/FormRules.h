#pragma once

// The window's own numbers and rules, which every front-end applies the same way: where the
// controls stand at the design density, how the window is scaled to the font it gets and
// centred on the screen, and how a failure's message is shown.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "durvanik/Version.h"

namespace durvanik::form {

struct Size
{
    int width = 0;
    int height = 0;
    friend bool operator==(const Size &, const Size &) = default;
};

struct Point
{
    int x = 0;
    int y = 0;
    friend bool operator==(const Point &, const Point &) = default;
};

struct Rect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect &, const Rect &) = default;
};

// The window, described once: every front-end builds its controls from this table.
inline constexpr std::string_view kCaption = product::kName;
inline constexpr std::string_view kDesignFontFamily = "MS Sans Serif";
// The message shown when memory runs out, before the full-stop rule.
inline constexpr std::string_view kOutOfMemoryMessage =
    "There is not enough memory to complete this command";

// The density the numbers were laid out for, the font's character height there, and the
// height of "0" in that font, the reference for scaling.
inline constexpr int kDesignPixelsPerInch = 96;
inline constexpr int kDesignFontHeight = 11;
inline constexpr int kDesignTextHeight = 13;

enum class ControlKind : std::uint8_t
{
    TextBox,    // multi-line, editable, vertical scroll bar, long lines wrapped
    PushButton, // its caption marks the access key with "&"
    SourceView, // the read-only view of the generated source
};

struct ControlDescription
{
    std::string_view name;
    ControlKind kind;
    Rect bounds; // at the design density, in the client area
    std::string_view caption;
    // What assistive technology announces for a control that shows no caption.
    std::string_view accessibleName;
};

// The client area and the controls at the design density, in tab order.
inline constexpr Size kClientSize{312, 192};
inline constexpr std::array<ControlDescription, 3> kControls{{
    {"InputMemo", ControlKind::TextBox, {8, 8, 297, 49}, "", "Input text"},
    {"ConvertButton",
     ControlKind::PushButton,
     {8, 64, 297, 25},
     "&Convert Text to DuRvAnIk Source",
     ""},
    {"OutputMemo", ControlKind::SourceView, {8, 96, 297, 89}, "", "Generated source"},
}};
inline constexpr std::size_t kInputMemo = 0;
inline constexpr std::size_t kConvertButton = 1;
inline constexpr std::size_t kOutputMemo = 2;

// Where everything stands for a font whose "0" is textHeight pixels high: each control of
// kControls, in its order, and the client area.
struct Placement
{
    std::array<Rect, kControls.size()> controls;
    Size client;
};
Placement placeForm(int textHeight, double pixelRatio = 1.0);

// The height a control must have for a finger to hit it on a touch screen.
inline constexpr int kTouchTargetHeight = 44;
// The form filling a narrow screen (a phone's) for a font whose "0" is textHeight pixels high:
// the controls in the same order and at their scaled margins, each as wide as the screen
// allows; the input box at its scaled height, the button at least a touch target high, and
// the output box taking the rest of the screen's height (never less than its scaled height).
Placement placeFormFilling(int textHeight, Size screen);

// A caption as a control shows it: its text without the "&" marks ("&&" shows one "&"), and
// where in that text the letter the first mark underlines stands, the access key.
struct ShownCaption
{
    std::string text;
    std::optional<std::size_t> keyAt;
    friend bool operator==(const ShownCaption &, const ShownCaption &) = default;
};
ShownCaption shownCaption(std::string_view caption);

// The letter a caption's "&" marks, in lower case; none where it marks none.
std::optional<char> accessKey(std::string_view caption);
// Whether typing letter presses the control with caption: as Windows matches access keys,
// with Alt from anywhere in the window, or alone while that control has the focus; Shift
// makes no difference, and Control is never an access key.
bool pressesAccessKey(std::string_view caption, char letter, bool alt, bool control, bool focused);

// The font's character height at a density of dpi, to the nearest pixel.
int fontHeightAt(int dpi);

// A design number scaled to a font whose "0" is textHeight pixels high, to the nearest pixel.
// Where a toolkit counts in units of pixelRatio pixels, the result is in those units, rounded
// once.
int scaled(int value, int textHeight, double pixelRatio = 1.0);
Rect scaled(const Rect &rect, int textHeight, double pixelRatio = 1.0);
Size scaled(const Size &size, int textHeight, double pixelRatio = 1.0);

// Where a window of outer size goes on a screen: the middle, remainders dropped, and never
// past the top or left edge.
Point centredPosition(const Size &screen, const Size &outer);

// Whether a failure's message gets a full stop: it is not empty and its last character sorts
// after ".".
template <typename Char>
bool needsFullStop(std::basic_string_view<Char> message)
{
    return !message.empty() && message.back() > Char('.');
}

template <typename Char>
std::basic_string<Char> failureText(std::basic_string_view<Char> message)
{
    std::basic_string<Char> text(message);
    if (needsFullStop(message)) {
        text += Char('.');
    }
    return text;
}

} // namespace durvanik::form
