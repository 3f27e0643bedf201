#pragma once

// The read-only view of generated source, as every front-end shows it: it keeps the result as
// it came, lays it out in rows, moves the caret and the selection, scrolls, copies, offers its
// context menu and paints the rows on screen. A front-end turns its toolkit's events into the
// calls below and implements SourceViewPlatform; it decides nothing of the view's behaviour.
//
// Points are in the view's own coordinates (see SourceLayout).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "durvanik/Conversion.h"
#include "durvanik/view/SourceCursor.h"
#include "durvanik/view/SourceLayout.h"
#include "durvanik/view/SourceViewPlatform.h"

namespace durvanik::view {

// A scroll bar's requests, other than dragging its thumb (scrollTo).
enum class ScrollRequest : std::uint8_t
{
    LineUp,
    LineDown,
    PageUp,
    PageDown,
    Top,
    Bottom,
};

class SourceView
{
public:
    // How often a drag held past an edge scrolls on by a line.
    static constexpr int kAutoScrollInterval = 50;

    explicit SourceView(SourceViewPlatform &platform) : m_platform(platform) {}
    SourceView(const SourceView &) = delete;
    SourceView &operator=(const SourceView &) = delete;

    // Shows source in place of what the view held, scrolled to the top, nothing selected; the
    // view keeps the buffer, no copy is made. A drag in progress ends with the old text.
    void setSource(SourceText source);
    const SourceText &source() const { return m_layout.source(); }
    const SourceLayout &layout() const { return m_layout; }
    const SourceCursor &cursor() const { return m_cursor; }
    std::string selectedText() const;
    bool focused() const { return m_focused; }

    // The font's advances and row height, and the size of the area the text is painted in.
    void setMetrics(const SourceLayout::Advances &advances, int lineHeight);
    void resize(int width, int height);

    // A key press with Control and Shift as held; returns false for keys that are not the
    // view's, which go on to the window.
    bool key(Key key, bool control, bool shift);
    static bool takesKey(Key key, bool control, bool shift)
    {
        return commandForKey(key, control, shift).has_value();
    }
    // The left button pressed, as the press's ClickCounter counted it: the first of a double
    // click places the caret (extending the selection with Shift), the second selects a word,
    // the third a line.
    void mousePress(double x, int y, bool shift, int clicks = 1);
    // A finger held still on the view, as a touch screen's text box takes it: the word there
    // is selected, unless the finger is inside the selection, and the context menu offered
    // beside it.
    void touchHold(double x, int y);
    // The pointer moved with the left button held.
    void mouseMove(double x, int y);
    void mouseRelease();
    void focusIn();
    void focusOut();
    void autoScrollTick();
    // The context menu, at a view point, or at the caret when the keyboard asked for it.
    void contextMenu(std::optional<std::pair<double, int>> at);
    // Carries out a command of the menu: what the menu does, for a platform whose menu answers
    // after contextMenu has returned.
    void runMenuCommand(MenuCommand command);

    // Scrolling, which leaves the caret and the selection where they are. lines > 0 goes
    // down.
    void scrollLines(std::ptrdiff_t lines);
    void scroll(ScrollRequest request);
    void scrollTo(std::size_t topLine);
    // The wheel turned by delta, in the 120ths of a notch that Windows and Qt count (> 0 away
    // from the user: up), with linesPerNotch lines a notch, or a page a notch where that is
    // kWheelPage. As the platforms' own text boxes scroll: a touchpad's small deltas add up
    // until they make a line, the rest waits for the next turn the same way, and a turn the
    // other way starts afresh.
    void wheel(int delta, unsigned linesPerNotch);
    static constexpr int kWheelNotch = 120;
    static constexpr unsigned kWheelPage = ~0U;

    void copy() const;
    void selectAll();
    // Offsets beyond the text are taken as its end; the caret is scrolled into view.
    void setSelection(std::size_t anchor, std::size_t caret);
    void ensureVisible(std::size_t offset);

    // The context menu's entries as they stand now.
    std::array<MenuItem, 2> menuItems() const;
    // Paints the rows on screen, the selection while the view has the focus, over the
    // background.
    void paint(Surface &surface) const;

private:
    // Runs change, which may move the caret, the selection or the scroll position, then shows
    // the outcome and tells assistive technology what moved.
    template <typename Change>
    void changeCursor(Change change);
    void refresh();
    void putOn(ClipboardKind kind) const;
    void stopAutoScroll();

    SourceViewPlatform &m_platform;
    SourceLayout m_layout;
    SourceCursor m_cursor;
    double m_dragX = 0;
    int m_dragY = 0;
    bool m_autoScrolling = false;
    bool m_focused = false;
    int m_wheelRest = 0; // of the wheel's turns, what has not made a line or a page yet
};

} // namespace durvanik::view
