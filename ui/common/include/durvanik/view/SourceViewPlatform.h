#pragma once

// What the output view needs of a toolkit, and no more: a surface to paint on, and a window
// that repaints, scrolls, times, captures the mouse, holds the clipboard, pops up a menu and
// speaks to assistive technology. Each front-end implements these few functions over its own
// toolkit; SourceView decides everything else.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "durvanik/Conversion.h"
#include "durvanik/view/SourceLayout.h"

namespace durvanik::view {

// The colours of a read-only text box, as the platform's theme gives them.
enum class Colour : std::uint8_t
{
    Background, // the window's face colour: the box cannot be edited
    Text,
    Highlight,
    HighlightedText,
};

// Where SourceView paints, during one paint of the view.
class Surface
{
public:
    virtual void fill(const Box &area, Colour colour) = 0;
    // A run of one-byte characters with the top of its row at y.
    virtual void drawText(double x, int y, std::string_view text, Colour colour) = 0;

protected:
    ~Surface() = default;
};

// The vertical scroll bar, counted in lines: the first line shown and the lines a page shows.
struct ScrollBar
{
    std::size_t maximum = 0;
    std::size_t page = 1;
    std::size_t position = 0;
    friend bool operator==(const ScrollBar &, const ScrollBar &) = default;
};

// The clipboard, and the X11 primary selection where the platform has one.
enum class ClipboardKind : std::uint8_t
{
    Clipboard,
    Primary,
};

// A part of a result, kept alive for as long as its holder wants it: the clipboard may be read
// long after the view shows another result.
struct SourceSpan
{
    std::shared_ptr<const SourceText> source;
    std::size_t start = 0;
    std::size_t end = 0;

    std::size_t size() const { return end - start; }
    // Writes the part's size() characters to out.
    void write(char *out) const { source->write(start, end, out); }
    std::string text() const { return source->text(start, end); }
};

enum class MenuCommand : std::uint8_t
{
    Copy,
    SelectAll,
};

// One entry of the context menu; label marks its access key with "&".
struct MenuItem
{
    MenuCommand command;
    std::string_view label;
    std::string_view shortcut;
    bool enabled = true;
    bool separatorBefore = false;
};

// What changed, for assistive technology; the caret may have moved with either.
enum class ViewChange : std::uint8_t
{
    Caret,
    Selection, // the caret and the selection
    Text,      // a new result: text, caret and selection
};

// How long a caret blinks after the last key, click or change before it rests, shown, where a
// platform's own text boxes rest theirs: GTK's default, and about what the browsers' boxes do.
inline constexpr int kCaretBlinksForMilliseconds = 10'000;

class SourceViewPlatform
{
public:
    // The whole view needs painting again.
    virtual void invalidate() = 0;
    virtual void setScrollBar(const ScrollBar &bar) = 0;
    // Where the caret stands while the view has the focus; none hides it. The platform blinks
    // it as its text boxes do, anew from each call (the view calls after every key, click and
    // change), and, where its boxes' carets rest, stops kCaretBlinksForMilliseconds after the
    // last call with the caret shown.
    virtual void showCaret(const std::optional<Box> &caret) = 0;
    // The timer that scrolls while a drag is held past the top or bottom edge: it goes on
    // calling SourceView::autoScrollTick every interval until stopped; starting a running one
    // restarts it.
    virtual void startAutoScrollTimer(int milliseconds) = 0;
    virtual void stopAutoScrollTimer() = 0;
    // Mouse moves and the release go to the view while captured, wherever the pointer is.
    virtual void captureMouse(bool capture) = 0;
    virtual void putOnClipboard(ClipboardKind kind, SourceSpan span) = 0;
    // Shows the menu at a point of the view until the user chooses or dismisses it.
    virtual std::optional<MenuCommand> showMenu(std::span<const MenuItem> items, double x,
                                                int y) = 0;
    virtual void tellAssistiveTechnology(ViewChange change) = 0;

protected:
    ~SourceViewPlatform() = default;
};

} // namespace durvanik::view
