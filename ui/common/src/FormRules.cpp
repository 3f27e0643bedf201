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
    return {std::max(0, (screen.width - outer.width) / 2),
            std::max(0, (screen.height - outer.height) / 2)};
}

} // namespace durvanik::form
