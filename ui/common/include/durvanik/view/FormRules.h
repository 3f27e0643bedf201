#pragma once

// The window's own numbers and rules, which every front-end applies the same way: where the
// controls stand at the design density, how the window is scaled to the font it gets and
// centred on the screen, and how a failure's message is shown.

#include <array>
#include <string>
#include <string_view>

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

inline constexpr std::string_view kCaption = "Text to DuRvAnIk";
inline constexpr std::string_view kButtonCaption = "&Convert Text to DuRvAnIk Source";
inline constexpr std::string_view kDesignFontFamily = "MS Sans Serif";
// What assistive technology announces for the two boxes; neither name is shown.
inline constexpr std::string_view kInputAccessibleName = "Input text";
inline constexpr std::string_view kOutputAccessibleName = "Generated source";
// The message shown when memory runs out, before the full-stop rule.
inline constexpr std::string_view kOutOfMemoryMessage =
    "There is not enough memory to complete this command";

// The density the numbers were laid out for, the font's character height there, and the
// height of "0" in that font, the reference for scaling.
inline constexpr int kDesignPixelsPerInch = 96;
inline constexpr int kDesignFontHeight = 11;
inline constexpr int kDesignTextHeight = 13;

// The client area and the controls at the design density, in tab order.
inline constexpr Size kClientSize{312, 192};
struct ControlPlace
{
    std::string_view name;
    Rect bounds;
};
inline constexpr std::array<ControlPlace, 3> kControls{{
    {"InputMemo", {8, 8, 297, 49}},
    {"ConvertButton", {8, 64, 297, 25}},
    {"OutputMemo", {8, 96, 297, 89}},
}};

// The design bounds of the control called name; an empty rectangle for any other name.
Rect designBounds(std::string_view name);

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
