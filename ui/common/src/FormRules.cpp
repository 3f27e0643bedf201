#include "durvanik/view/FormRules.h"

#include <algorithm>
#include <cmath>

namespace durvanik::form {

Rect designBounds(std::string_view name)
{
    for (const ControlPlace &control : kControls) {
        if (control.name == name) {
            return control.bounds;
        }
    }
    return {};
}

int fontHeightAt(int dpi)
{
    return static_cast<int>(std::lround(kDesignFontHeight * dpi / double(kDesignPixelsPerInch)));
}

int scaled(int value, int textHeight)
{
    return static_cast<int>(std::lround(value * double(textHeight) / kDesignTextHeight));
}

Rect scaled(const Rect &rect, int textHeight)
{
    return {scaled(rect.x, textHeight), scaled(rect.y, textHeight), scaled(rect.width, textHeight),
            scaled(rect.height, textHeight)};
}

Size scaled(const Size &size, int textHeight)
{
    return {scaled(size.width, textHeight), scaled(size.height, textHeight)};
}

Point centredPosition(const Size &screen, const Size &outer)
{
    return {std::max(0, (screen.width - outer.width) / 2),
            std::max(0, (screen.height - outer.height) / 2)};
}

} // namespace durvanik::form
