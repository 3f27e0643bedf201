#include "PageForm.h"

#include <cmath>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "durvanik/form/FormRules.h"

namespace durvanik::page {

namespace form = durvanik::form;

FontMetrics faceMetrics(double size, const FaceUnits &face)
{
    const double ascent = size * face.ascent / face.unitsPerEm;
    const double descent = size * face.descent / face.unitsPerEm;
    return {int(std::lround(ascent)), int(std::lround(ascent + descent))};
}

std::string font(int size)
{
    return std::to_string(size) + "px \"DejaVu Sans\", \"" + std::string(form::kDesignFontFamily) +
           "\", sans-serif";
}

namespace {

// Screens large enough that no floor of the filling form applies, to read its rule off.
constexpr int kLargeScreen = 10000;
constexpr int kLargerBy = 1000;

std::string px(int value)
{
    return std::to_string(value) + "px";
}

// One length of the form filling a screen, as CSS: a length the screen's size along axis
// (vw or vh) does not change is a number of pixels; one that grows with it pixel for pixel is
// the screen's size less a margin, never below what it is on the smallest screen. The rule
// is read off the placement itself, on the smallest screen, a large one and one larger along
// axis, so that this stays its one statement; a rule of any other shape is refused, and the
// build with it.
std::string fillingLength(int smallest, int large, int larger, const char *axis)
{
    if (large == larger) {
        if (smallest != large) {
            throw std::logic_error("a length of the filling form is neither fixed nor growing");
        }
        return px(large);
    }
    if (larger - large != kLargerBy) {
        throw std::logic_error("a length of the filling form grows unlike the screen");
    }
    return "max(" + px(smallest) + ", calc(100" + axis + " - " + px(kLargeScreen - large) + "))";
}

std::string firstFrameStyle(const FaceUnits &face)
{
    std::string style;
    const auto rule = [&](std::string_view selector, const std::string &body) {
        style += std::string(selector) + " { " + body + " }\n";
    };
    const auto rect = [&](std::string_view name, const std::string &x, const std::string &y,
                          const std::string &width, const std::string &height) {
        rule("#" + std::string(name),
             "left: " + x + "; top: " + y + "; width: " + width + "; height: " + height + ";");
    };
    const char *fonted = "#form, #menu, #failure";
    rule(":root", "--touch-target-height: " + px(form::kTouchTargetHeight) + ";");

    const int desktopHeight = form::fontHeightAt(form::kDesignPixelsPerInch);
    const form::Placement desktop = form::placeForm(faceMetrics(desktopHeight, face).height);
    rule(fonted, "font: " + font(desktopHeight) + ";");
    rule("#form",
         "width: " + px(desktop.client.width) + "; height: " + px(desktop.client.height) + ";");
    for (std::size_t i = 0; i < form::kControls.size(); ++i) {
        const form::Rect &r = desktop.controls[i];
        rect(form::kControls[i].name, px(r.x), px(r.y), px(r.width), px(r.height));
    }

    // A phone: a touch screen narrower than the form at the readable size.
    const int phoneHeight = faceMetrics(kReadableFontHeight, face).height;
    const int narrowerThan = form::placeForm(phoneHeight).client.width;
    const form::Placement smallest = form::placeFormFilling(phoneHeight, {1, 1});
    const form::Placement large = form::placeFormFilling(phoneHeight, {kLargeScreen, kLargeScreen});
    // Each axis grown alone, so that a length that follows the other axis is refused.
    const form::Placement wider =
        form::placeFormFilling(phoneHeight, {kLargeScreen + kLargerBy, kLargeScreen});
    const form::Placement taller =
        form::placeFormFilling(phoneHeight, {kLargeScreen, kLargeScreen + kLargerBy});
    const auto across = [&](int form::Rect::*field, std::size_t i) {
        return fillingLength(smallest.controls[i].*field, large.controls[i].*field,
                             wider.controls[i].*field, "vw");
    };
    const auto down = [&](int form::Rect::*field, std::size_t i) {
        return fillingLength(smallest.controls[i].*field, large.controls[i].*field,
                             taller.controls[i].*field, "vh");
    };
    style += "@media (pointer: coarse) and (width < " + px(narrowerThan) + ") {\n";
    rule(fonted, "font: " + font(kReadableFontHeight) + ";");
    rule(
        "#form",
        "width: " +
            fillingLength(smallest.client.width, large.client.width, wider.client.width, "vw") +
            "; height: " +
            fillingLength(smallest.client.height, large.client.height, taller.client.height, "vh") +
            ";");
    for (std::size_t i = 0; i < form::kControls.size(); ++i) {
        rect(form::kControls[i].name, across(&form::Rect::x, i), down(&form::Rect::y, i),
             across(&form::Rect::width, i), down(&form::Rect::height, i));
    }
    style += "}\n";
    return style;
}

// A JSON string of text, which holds no control character but the line break.
std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

std::string controlsJson()
{
    std::string out = "[";
    for (const form::ControlDescription &control : form::kControls) {
        const form::ShownCaption shown = form::shownCaption(control.caption);
        const std::optional<char> key = form::accessKey(control.caption);
        if (out.size() > 1) {
            out += ", ";
        }
        out += "{\"name\": " + jsonString(control.name) +
               ", \"caption\": " + jsonString(shown.text) +
               ", \"keyAt\": " + std::to_string(shown.keyAt ? int(*shown.keyAt) : -1) +
               ", \"accessKey\": " + jsonString(key ? std::string(1, *key) : std::string()) +
               ", \"accessibleName\": " + jsonString(control.accessibleName) + "}";
    }
    return out + "]";
}

} // namespace

std::string markupFigures(const FaceUnits &face)
{
    return "{\"style\": " + jsonString(firstFrameStyle(face)) +
           ", \"controls\": " + controlsJson() + "}\n";
}

} // namespace durvanik::page
