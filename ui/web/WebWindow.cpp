// The page's side of the window in C++: the form's rules for the page to lay itself out by,
// the conversion, and the output box's shared core over a platform that hands every drawing,
// timer and clipboard request to the page's script. No exception leaves a call from the page:
// each one ends in the page's failure box.

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "durvanik/Conversion.h"
#include "durvanik/form/FailureReport.h"
#include "durvanik/form/FormRules.h"
#include "durvanik/view/SourceLayout.h"
#include "durvanik/view/SourceView.h"
#include "durvanik/view/SourceViewPlatform.h"

#include "PageForm.h"

namespace {

namespace form = durvanik::form;
namespace view = durvanik::view;
using emscripten::val;

// A caption as the page shows it, as name and nameKeyAt on object: its text without the "&"
// marks, and the place of the letter to underline in it (-1 for none).
void setCaption(val &object, const std::string &name, std::string_view caption)
{
    const form::ShownCaption shown = form::shownCaption(caption);
    object.set(name, shown.text);
    object.set(name + "KeyAt", shown.keyAt ? int(*shown.keyAt) : -1);
}

// The output box's platform: the page's script draws, blinks the caret, runs the timer and
// shows the menu; the clipboard's text is kept here until the page's copy event asks for it.
class PagePlatform final : public view::SourceViewPlatform, public view::Surface
{
public:
    explicit PagePlatform(val page) : m_page(std::move(page)) {}

    void invalidate() override { m_page.call<void>("invalidate"); }
    void setScrollBar(const view::ScrollBar &bar) override
    {
        m_page.call<void>("setScrollBar", double(bar.maximum), double(bar.page),
                          double(bar.position));
    }
    void showCaret(const std::optional<view::Box> &caret) override
    {
        if (caret) {
            m_page.call<void>("showCaret", caret->x, caret->y, caret->width, caret->height);
        } else {
            m_page.call<void>("hideCaret");
        }
    }
    void startAutoScrollTimer(int milliseconds) override
    {
        m_page.call<void>("startAutoScrollTimer", milliseconds);
    }
    void stopAutoScrollTimer() override { m_page.call<void>("stopAutoScrollTimer"); }
    void captureMouse(bool capture) override { m_page.call<void>("captureMouse", capture); }
    void putOnClipboard(view::ClipboardKind kind, view::SourceSpan span) override
    {
        // A page has no primary selection of its own.
        if (kind == view::ClipboardKind::Clipboard) {
            m_copied = std::move(span);
        }
    }
    // A page cannot wait for a choice: the script shows the menu and sends the chosen command
    // back through WebWindow::menuCommand.
    std::optional<view::MenuCommand> showMenu(std::span<const view::MenuItem> items, double x,
                                              int y) override
    {
        val entries = val::array();
        for (const view::MenuItem &item : items) {
            val entry = val::object();
            const std::optional<char> key = form::accessKey(item.label);
            entry.set("command", item.command);
            setCaption(entry, "label", item.label);
            entry.set("accessKey", key ? std::string(1, *key) : std::string());
            entry.set("shortcut", std::string(item.shortcut));
            entry.set("enabled", item.enabled);
            entries.call<void>("push", entry);
        }
        m_page.call<void>("showMenu", entries, x, y);
        return std::nullopt;
    }
    void tellAssistiveTechnology(view::ViewChange) override
    {
        m_page.call<void>("tellAssistiveTechnology");
    }

    void fill(const view::Box &area, view::Colour colour) override
    {
        m_page.call<void>("fill", area.x, area.y, area.width, area.height, colour);
    }
    void drawText(double x, int y, std::string_view text, view::Colour colour) override
    {
        m_page.call<void>("drawText", x, y, std::string(text), colour);
    }

    // The text the last copy put on the clipboard, taken once; a text longer than longest
    // characters (the longest the page's strings hold) is refused before it is made.
    std::string takeCopied(std::size_t longest)
    {
        std::optional<view::SourceSpan> copied = std::exchange(m_copied, std::nullopt);
        if (!copied) {
            return {};
        }
        if (copied->size() > longest) {
            throw std::bad_alloc();
        }
        return copied->text();
    }

private:
    val m_page;
    std::optional<view::SourceSpan> m_copied;
};

// A word's bytes that are '\n', each with its top bit set, and no other bit.
constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t lineBreaksIn(std::uint64_t word) noexcept
{
    const std::uint64_t x = word ^ (kEveryByte * '\n');
    return ~(((x & (kEveryByte * 0x7f)) + kEveryByte * 0x7f) | x) & (kEveryByte * 0x80);
}

std::size_t countLineBreaks(const std::uint8_t *codes, std::size_t size) noexcept
{
    std::size_t count = 0;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, codes + i, sizeof word);
        count += std::size_t(((lineBreaksIn(word) >> 7U) * kEveryByte) >> 56U);
    }
    for (; i < size; ++i) {
        count += codes[i] == '\n' ? 1 : 0;
    }
    return count;
}

// The press's conversion of the codes, every line break (a text area gives LF alone) as
// CR LF, as on the desktop. The codes' buffer has room for that: they are widened in place from
// the end, so that each code moves once, eight at a time where none of the eight is a break
// (a byte at a time, the widening took twice as long as the conversion after it).
durvanik::SourceText convertCodes(durvanik::Codes codes)
{
    const std::size_t size = codes.size();
    codes.resize(size + countLineBreaks(codes.data(), size));
    const std::uint8_t *const begin = codes.data();
    const std::uint8_t *from = begin + size;
    std::uint8_t *to = codes.data() + codes.size();
    // Once every break is widened, the codes before the first are where they belong.
    while (to != from) {
        if (from - begin >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, from - 8, sizeof word);
            if (lineBreaksIn(word) == 0) {
                from -= 8;
                to -= 8;
                std::memcpy(to, &word, sizeof word);
                continue;
            }
        }
        *--to = *--from;
        if (*from == '\n') {
            *--to = '\r';
        }
    }
    return durvanik::ConvertText(std::move(codes));
}

class WebWindow
{
public:
    explicit WebWindow(val page) : m_page(page), m_platform(std::move(page)), m_view(m_platform)
    {
        form::takeReportReserve();
    }

    // Room for the input box's text as UTF-8 and for its line breaks to be widened; the page
    // writes the codes there. 0 where that much memory cannot be had, which the page either
    // meets with a smaller request or reports. The output shown so far goes first, so that
    // the memory it held serves the new text: the page's memory does not grow from one press
    // to the next.
    std::uintptr_t clearOutputForInput(std::size_t room)
    {
        run([&] { m_view.setSource(durvanik::SourceText()); });
        m_input = {};
        try {
            m_input.resize(room);
        } catch (const std::bad_alloc &) {
            return 0;
        } catch (const std::length_error &) { // more than an address can reach
            return 0;
        }
        return reinterpret_cast<std::uintptr_t>(m_input.data());
    }

    // Converts the size codes the page wrote into the input buffer. A failure leaves the output
    // empty and shows the failure box.
    void convert(std::size_t size)
    {
        guarded(0, [&] {
            m_input.resize(std::min(size, m_input.size()));
            m_view.setSource(convertCodes(std::move(m_input)));
            return 0;
        });
        m_input = {};
    }
    // The failure box for a failure the page met itself (no memory for the codes).
    void reportOutOfMemory()
    {
        m_view.setSource(durvanik::SourceText());
        report(std::make_exception_ptr(std::bad_alloc()));
    }

    void setMetrics(val advances, int lineHeight)
    {
        guarded(0, [&] {
            view::SourceLayout::Advances widths{};
            for (std::size_t i = 0; i < widths.size(); ++i) {
                widths[i] = advances[i].as<double>();
            }
            m_view.setMetrics(widths, lineHeight);
            return 0;
        });
    }
    void resize(int width, int height)
    {
        run([&] { m_view.resize(width, height); });
    }
    bool key(view::Key key, bool control, bool shift)
    {
        return guarded(false, [&] { return m_view.key(key, control, shift); });
    }
    // A press of the left button at the event's time stamp. The page counts double and
    // triple clicks itself: Chromium and Firefox give a press no click count.
    void mousePress(double x, int y, bool shift, double timeMs)
    {
        run([&] { m_view.mousePress(x, y, shift, m_clicks.press(timeMs, x, y)); });
    }
    void touchHold(double x, int y)
    {
        run([&] { m_view.touchHold(x, y); });
    }
    void mouseMove(double x, int y)
    {
        run([&] { m_view.mouseMove(x, y); });
    }
    void mouseRelease()
    {
        run([&] { m_view.mouseRelease(); });
    }
    void focusIn()
    {
        run([&] { m_view.focusIn(); });
    }
    void focusOut()
    {
        run([&] { m_view.focusOut(); });
    }
    void autoScrollTick()
    {
        run([&] { m_view.autoScrollTick(); });
    }
    // The browser's wheel: its deltaY (> 0 down) in pixels, lines or pages as deltaMode (0,
    // 1, 2) says. A notch comes as 100 pixels or 3 lines, and is taken as the desktops' 3
    // lines.
    void wheel(double deltaY, int deltaMode)
    {
        constexpr unsigned kLinesPerNotch = 3;
        constexpr double kPixelsPerNotch = 100;
        constexpr int kNotch = view::SourceView::kWheelNotch;
        const double notches = std::clamp(-deltaY / (deltaMode == 0   ? kPixelsPerNotch
                                                     : deltaMode == 1 ? kLinesPerNotch
                                                                      : 1),
                                          -1e6, 1e6);
        run([&] {
            m_view.wheel(int(std::lround(notches * kNotch)),
                         deltaMode == 2 ? view::SourceView::kWheelPage : kLinesPerNotch);
        });
    }
    void scrollTo(double line)
    {
        run([&] { m_view.scrollTo(std::size_t(line)); });
    }
    void contextMenu(double x, int y, bool fromKeyboard)
    {
        run([&] {
            m_view.contextMenu(fromKeyboard ? std::nullopt : std::optional(std::pair{x, y}));
        });
    }
    void menuCommand(view::MenuCommand command)
    {
        run([&] { m_view.runMenuCommand(command); });
    }
    void paint()
    {
        run([&] { m_view.paint(m_platform); });
    }

    // What the page's copy event puts on the clipboard: the selection, through the view's own
    // copy. The source is ASCII, so its length in characters is its size in bytes.
    std::string copy(double longest)
    {
        return guarded(std::string(), [&] {
            m_view.copy();
            return m_platform.takeCopied(std::size_t(longest));
        });
    }
    // What the view itself last copied (its menu's Copy, Ctrl+Insert), for the page to put on
    // the clipboard; empty when it copied nothing since.
    std::string takeCopied(double longest)
    {
        return guarded(std::string(), [&] { return m_platform.takeCopied(std::size_t(longest)); });
    }

    // What assistive technology reads: the lines within radius of the caret's, and the
    // caret's and the selection's place, as offsets into the whole text.
    val around(double radius)
    {
        return guarded(val::null(), [&] {
            const durvanik::SourceText &source = m_view.source();
            const std::size_t caret = m_view.cursor().caret().offset;
            const std::size_t line = source.lineOfOffset(caret);
            const auto lines = std::size_t(radius);
            const std::size_t first = line - std::min(line, lines);
            const std::size_t last = std::min(line + lines + 1, source.lineCount());
            const std::size_t start = source.lineStart(first);
            val out = val::object();
            out.set("text", source.text(start, source.lineStart(std::max(first, last))));
            out.set("start", double(start));
            out.set("caret", double(caret));
            out.set("anchor", double(m_view.cursor().anchor()));
            return out;
        });
    }

private:
    template <typename Result, typename Work>
    Result guarded(Result fallback, Work work) const noexcept
    {
        try {
            return work();
        } catch (...) {
            report(std::current_exception());
            return fallback;
        }
    }
    template <typename Work>
    void run(Work work) noexcept
    {
        guarded(0, [&] {
            work();
            return 0;
        });
    }
    void report(std::exception_ptr failure) const noexcept
    {
        form::reportOnce([&] {
            m_page.call<void>("showFailure", std::string(form::kCaption),
                              form::failureText(std::move(failure)));
        });
    }

    val m_page;
    PagePlatform m_platform;
    view::SourceView m_view;
    // A browser tells a page neither the double-click time nor its distance: the usual ones.
    view::ClickCounter m_clicks{500, 4};
    durvanik::Codes m_input;
};

// The form as the page lays it out: each control's name and rectangle and the client area
// for a font whose "0" is textHeight CSS pixels high.
val placementForPage(const form::Placement &placement)
{
    val controls = val::array();
    for (std::size_t i = 0; i < form::kControls.size(); ++i) {
        const form::Rect &r = placement.controls[i];
        val control = val::object();
        control.set("name", std::string(form::kControls[i].name));
        control.set("x", r.x);
        control.set("y", r.y);
        control.set("width", r.width);
        control.set("height", r.height);
        controls.call<void>("push", control);
    }
    val out = val::object();
    out.set("controls", controls);
    out.set("width", placement.client.width);
    out.set("height", placement.client.height);
    return out;
}

val placeForm(int textHeight)
{
    return placementForPage(form::placeForm(textHeight));
}

// The form filling a phone's screen of width x height CSS pixels.
val placeFormFilling(int textHeight, int width, int height)
{
    return placementForPage(form::placeFormFilling(textHeight, {width, height}));
}

bool pressesAccessKey(std::string letter, bool alt, bool control, bool focused)
{
    return letter.size() == 1 &&
           form::pressesAccessKey(form::kControls[form::kConvertButton].caption, letter[0], alt,
                                  control, focused);
}

std::string caption()
{
    return std::string(form::kCaption);
}

std::string font(int size)
{
    return durvanik::page::font(size);
}

int readableFontHeight()
{
    return durvanik::page::kReadableFontHeight;
}

val faceMetrics(double size, int ascent, int descent, int unitsPerEm)
{
    const durvanik::page::FontMetrics metrics =
        durvanik::page::faceMetrics(size, {ascent, descent, unitsPerEm});
    val out = val::object();
    out.set("ascent", metrics.ascent);
    out.set("height", metrics.height);
    return out;
}

int fontHeight()
{
    return form::fontHeightAt(form::kDesignPixelsPerInch);
}

int caretBlinksFor()
{
    return view::kCaretBlinksForMilliseconds;
}

std::string measuredCharacters()
{
    return view::SourceLayout::measuredCharacters();
}

} // namespace

EMSCRIPTEN_BINDINGS(text2durvanik)
{
    // The core's names, which the page uses rather than their numbers.
    emscripten::enum_<view::Key>("Key")
        .value("Left", view::Key::Left)
        .value("Right", view::Key::Right)
        .value("Up", view::Key::Up)
        .value("Down", view::Key::Down)
        .value("PageUp", view::Key::PageUp)
        .value("PageDown", view::Key::PageDown)
        .value("Home", view::Key::Home)
        .value("End", view::Key::End)
        .value("A", view::Key::A)
        .value("C", view::Key::C)
        .value("Insert", view::Key::Insert);
    emscripten::enum_<view::MenuCommand>("MenuCommand")
        .value("Copy", view::MenuCommand::Copy)
        .value("SelectAll", view::MenuCommand::SelectAll);
    emscripten::enum_<view::Colour>("Colour")
        .value("Background", view::Colour::Background)
        .value("Text", view::Colour::Text)
        .value("Highlight", view::Colour::Highlight)
        .value("HighlightedText", view::Colour::HighlightedText);
    emscripten::function("placeForm", &placeForm);
    emscripten::function("placeFormFilling", &placeFormFilling);
    emscripten::function("pressesAccessKey", &pressesAccessKey);
    emscripten::function("caption", &caption);
    emscripten::function("font", &font);
    emscripten::function("readableFontHeight", &readableFontHeight);
    emscripten::function("faceMetrics", &faceMetrics);
    emscripten::function("fontHeight", &fontHeight);
    emscripten::function("caretBlinksFor", &caretBlinksFor);
    emscripten::function("measuredCharacters", &measuredCharacters);
    emscripten::class_<WebWindow>("WebWindow")
        .constructor<val>()
        .function("clearOutputForInput", &WebWindow::clearOutputForInput)
        .function("convert", &WebWindow::convert)
        .function("reportOutOfMemory", &WebWindow::reportOutOfMemory)
        .function("setMetrics", &WebWindow::setMetrics)
        .function("resize", &WebWindow::resize)
        .function("key", &WebWindow::key)
        .function("mousePress", &WebWindow::mousePress)
        .function("touchHold", &WebWindow::touchHold)
        .function("mouseMove", &WebWindow::mouseMove)
        .function("mouseRelease", &WebWindow::mouseRelease)
        .function("focusIn", &WebWindow::focusIn)
        .function("focusOut", &WebWindow::focusOut)
        .function("autoScrollTick", &WebWindow::autoScrollTick)
        .function("wheel", &WebWindow::wheel)
        .function("scrollTo", &WebWindow::scrollTo)
        .function("contextMenu", &WebWindow::contextMenu)
        .function("menuCommand", &WebWindow::menuCommand)
        .function("paint", &WebWindow::paint)
        .function("copy", &WebWindow::copy)
        .function("takeCopied", &WebWindow::takeCopied)
        .function("around", &WebWindow::around);
}
