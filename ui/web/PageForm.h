#pragma once

// The form as the page lays it out with the face it carries: the figures the page's script
// applies once the core has started, and the same figures written into the page itself, so
// that the controls stand in their places from the first frame on.

#include <string>

namespace durvanik::page {

// Below this size a phone zooms the page when a text box takes the focus.
inline constexpr int kReadableFontHeight = 16;

// A face's height above and below the baseline as Windows measures a font (its OS/2 table's
// usWinAscent and usWinDescent), in units of which an em has unitsPerEm.
struct FaceUnits
{
    int ascent = 0;
    int descent = 0;
    int unitsPerEm = 0;
};

// The ascent and the height of "0" in pixels of the face at size pixels, worked out from its
// own units so that every engine gets the same (they round what they measure differently).
struct FontMetrics
{
    int ascent = 0;
    int height = 0;
};
FontMetrics faceMetrics(double size, const FaceUnits &face);

// The CSS font of size pixels in the page's face, the design font and the system's sans-serif
// after it for letters the face lacks.
std::string font(int size);

// What the page's markup takes from the form, as JSON: "style", the style of the page's first
// frame, with a finger's target height, where the controls stand where the window's rules put them
// for the face, at the desktop's size, and on a touch screen too narrow for that filling the screen
// at the readable size, as the page's script later lays them out itself; and "controls", each
// control's "name", shown "caption", "keyAt" (the place of its access key in it, or -1),
// "accessKey" and "accessibleName", in tab order.
std::string markupFigures(const FaceUnits &face);

} // namespace durvanik::page
