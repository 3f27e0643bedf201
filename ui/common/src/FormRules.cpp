/*
 * Computes where the form's controls go and which key presses a button. One placement scales each
 * design rectangle by the text height; the other starts from that scaled design and stretches the
 * controls to a given screen's width. Captions are parsed in one place, so the text shown and the
 * access key matched come from the same reading of the "&" marks.
 */
#include "durvanik/form/FormRules.h"

#include <algorithm>
#include <cmath>

namespace durvanik::form {

Placement placeForm(int textHeight, double pixelRatio)
{
    Placement placement;
    for (std::size_t i = 0; i < kControls.size(); ++i) {
        placement.controls[i] = scaled(kControls[i].bounds, textHeight, pixelRatio);
    }
    placement.client = scaled(kClientSize, textHeight, pixelRatio);
    return placement;
}

// The scaled design supplies the margin, the gap and the least heights; only the widths and the
// output's height follow the screen.
Placement placeFormFilling(int textHeight, Size screen)
{
    const Placement design = placeForm(textHeight);
    const Rect &input = design.controls[kInputMemo];
    const Rect &button = design.controls[kConvertButton];
    const int margin = input.x;
    const int gap = button.y - (input.y + input.height);
    const int width = std::max(screen.width - 2 * margin, 1);

    Placement placement;
    Rect &in = placement.controls[kInputMemo];
    Rect &press = placement.controls[kConvertButton];
    Rect &out = placement.controls[kOutputMemo];
    in = {margin, input.y, width, input.height};
    press = {margin, in.y + in.height + gap, width, std::max(button.height, kTouchTargetHeight)};
    const int outTop = press.y + press.height + gap;
    // The output takes the height left over but never less than its design height, so on a low
    // screen the client area becomes taller than the screen.
    out = {margin, outTop, width,
           std::max(screen.height - margin - outTop, design.controls[kOutputMemo].height)};
    placement.client = {screen.width, out.y + out.height + margin};
    return placement;
}

namespace {

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

// "Save && &Exit" gives "Save & Exit" with keyAt 7. Only the first marked character becomes the
// key, and a lone "&" at the very end is shown as it is.
ShownCaption shownCaption(std::string_view caption)
{
    ShownCaption shown;
    shown.text.reserve(caption.size());
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) {
            ++i; // the mark itself is not shown; "&&" shows its second "&"
            if (caption[i] != '&' && !shown.keyAt) {
                shown.keyAt = shown.text.size();
            }
        }
        shown.text += caption[i];
    }
    return shown;
}

std::optional<char> accessKey(std::string_view caption)
{
    const ShownCaption shown = shownCaption(caption);
    if (!shown.keyAt) {
        return std::nullopt;
    }
    return lowerAscii(shown.text[*shown.keyAt]);
}

bool pressesAccessKey(std::string_view caption, char letter, bool alt, bool control, bool focused)
{
    if (control || !(alt || focused)) {
        return false;
    }
    // A caption without a mark yields no key, which compares unequal to every letter.
    return accessKey(caption) == lowerAscii(letter);
}

int fontHeightAt(int dpi)
{
    return static_cast<int>(std::lround(kDesignFontHeight * dpi / double(kDesignPixelsPerInch)));
}

// Rounds to the nearest whole number, halves away from zero.
int scaled(int value, int textHeight, double pixelRatio)
{
    return static_cast<int>(
        std::lround(value * double(textHeight) / kDesignTextHeight / pixelRatio));
}

Rect scaled(const Rect &rect, int textHeight, double pixelRatio)
{
    return {scaled(rect.x, textHeight, pixelRatio), scaled(rect.y, textHeight, pixelRatio),
            scaled(rect.width, textHeight, pixelRatio),
            scaled(rect.height, textHeight, pixelRatio)};
}

Size scaled(const Size &size, int textHeight, double pixelRatio)
{
    return {scaled(size.width, textHeight, pixelRatio),
            scaled(size.height, textHeight, pixelRatio)};
}

Point centredPosition(const Size &screen, const Size &outer)
{
    // A window of 1000 on a screen of 800 would start at -100; the lower limit of 0 keeps its top
    // left corner on the screen.
    return {std::max(0, (screen.width - outer.width) / 2),
            std::max(0, (screen.height - outer.height) / 2)};
}

} // namespace durvanik::form
