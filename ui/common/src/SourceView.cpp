/*
 * Turns key, mouse, touch, wheel and menu input into changes of a cursor and a layout, then brings
 * the platform's scroll bar, caret and picture up to date. Changes to the caret or selection run
 * through changeCursor, which refreshes and then notifies assistive technology, while plain
 * scrolling only refreshes. Key and menu commands share one route for Copy and Select All. A drag
 * keeps its last mouse point, so that timer ticks can go on extending the selection while the
 * pointer rests outside the view.
 */
#include "durvanik/view/SourceView.h"

#include <algorithm>
#include <utility>

namespace durvanik::view {

// Runs change between a snapshot of the cursor and a comparison with it, so callers need not
// report what they did. The refresh comes before the notification, so the scroll bar and caret
// already show the new state when assistive technology is told. Where caret offset and anchor both
// end as they were, the view is still refreshed but nothing is announced.
template <typename Change>
void SourceView::changeCursor(Change change)
{
    const Position oldCaret = m_cursor.caret();
    const std::size_t oldAnchor = m_cursor.anchor();
    change();
    refresh();
    if (m_cursor.caret().offset != oldCaret.offset || m_cursor.anchor() != oldAnchor) {
        const bool selection = m_cursor.anchor() != oldAnchor || m_cursor.hasSelection();
        m_platform.tellAssistiveTechnology(selection ? ViewChange::Selection : ViewChange::Caret);
    }
}

void SourceView::refresh()
{
    m_platform.setScrollBar({m_layout.maxTopLine(), m_layout.pageRows(), m_layout.topLine()});
    // Without the focus the platform is given no caret box, the same value as for a caret that is
    // off screen.
    m_platform.showCaret(m_focused ? m_layout.caretBox(m_cursor.caret()) : std::nullopt);
    m_platform.invalidate();
}

void SourceView::setSource(SourceText source)
{
    m_layout.setSource(std::move(source));
    // The old offsets belong to the previous text, so the cursor is reset before refresh() asks
    // the layout for the caret's box. This bypasses changeCursor: the new text is announced once,
    // as a text change.
    m_cursor.reset();
    stopAutoScroll();
    m_platform.captureMouse(false);
    refresh();
    m_platform.tellAssistiveTechnology(ViewChange::Text);
}

std::string SourceView::selectedText() const
{
    return source().text(m_cursor.selectionStart(), m_cursor.selectionEnd());
}

void SourceView::setMetrics(const SourceLayout::Advances &advances, int lineHeight)
{
    m_layout.setMetrics(advances, lineHeight);
    refresh();
}

void SourceView::resize(int width, int height)
{
    m_layout.setViewSize(width, height);
    refresh();
}

bool SourceView::key(Key key, bool control, bool shift)
{
    const std::optional<KeyCommand> command = commandForKey(key, control, shift);
    if (!command) {
        return false;
    }
    // Ctrl+C and Ctrl+A do what the menu's entries do.
    if (command->command == Command::Copy || command->command == Command::SelectAll) {
        runMenuCommand(command->command == Command::Copy ? MenuCommand::Copy
                                                         : MenuCommand::SelectAll);
        return true;
    }
    // Taken before the command runs, so that a key which leaves the selected range as it was, such
    // as one that only scrolls, does not put it on the primary selection again.
    const std::pair before{m_cursor.selectionStart(), m_cursor.selectionEnd()};
    changeCursor([&] { m_cursor.execute(*command, m_layout); });
    // A selection made from the keyboard reaches the primary selection as a drag's does.
    if (m_cursor.hasSelection() &&
        before != std::pair{m_cursor.selectionStart(), m_cursor.selectionEnd()}) {
        putOn(ClipboardKind::Primary);
    }
    return true;
}

// The mouse is captured before the drag begins: taking the capture can end an earlier one,
// and that end must not end the new drag.
void SourceView::mousePress(double x, int y, bool shift, int clicks)
{
    m_platform.captureMouse(true);
    changeCursor([&] {
        // Kept for autoScrollTick(), which has no mouse event to take a point from.
        m_dragX = x;
        m_dragY = y;
        if (clicks >= 3) {
            m_cursor.tripleClick(m_layout, x, y);
        } else if (clicks == 2) {
            m_cursor.doubleClick(m_layout, x, y);
        } else {
            m_cursor.press(m_layout, x, y, shift);
        }
    });
}

// A hold inside the selection keeps it, as the platforms' own text boxes do: the menu is for
// it. One that Select All made is copied whole from there.
void SourceView::touchHold(double x, int y)
{
    // The end is exclusive: with 5 to 9 selected, a hold at offset 8 keeps the selection, and one
    // at 9 selects afresh.
    const std::size_t offset = m_layout.positionAt(x, y).offset;
    if (!m_cursor.hasSelection() || offset < m_cursor.selectionStart() ||
        offset >= m_cursor.selectionEnd()) {
        changeCursor([&] {
            m_cursor.doubleClick(m_layout, x, y);
            // A hold has no matching mouseRelease(), so the drag that the double click began is
            // ended here; otherwise later mouse moves would extend the selection.
            m_cursor.release();
        });
    }
    contextMenu(std::pair{x, y});
}

void SourceView::mouseMove(double x, int y)
{
    if (!m_cursor.dragging()) {
        return;
    }
    changeCursor([&] {
        m_dragX = x;
        m_dragY = y;
        m_cursor.dragTo(m_layout, x, y);
    });
    // Past the top or bottom edge, the view scrolls on by itself while the button is held.
    const bool outside = y < 0 || y >= m_layout.viewHeight();
    if (!outside) {
        stopAutoScroll();
    } else if (!m_autoScrolling) {
        m_autoScrolling = true;
        m_platform.startAutoScrollTimer(kAutoScrollInterval);
    }
}

void SourceView::mouseRelease()
{
    if (!m_cursor.dragging()) {
        return;
    }
    // The drag ends before the capture is given up, so a mouseRelease() brought on by losing the
    // capture returns at the test above.
    m_cursor.release();
    stopAutoScroll();
    m_platform.captureMouse(false);
    putOn(ClipboardKind::Primary);
}

void SourceView::stopAutoScroll()
{
    if (m_autoScrolling) {
        m_autoScrolling = false;
        m_platform.stopAutoScrollTimer();
    }
}

void SourceView::focusIn()
{
    m_focused = true;
    refresh();
}

void SourceView::focusOut()
{
    m_focused = false;
    refresh();
}

void SourceView::autoScrollTick()
{
    // A tick may still arrive after the timer was stopped; it must not move the cursor.
    if (!m_autoScrolling) {
        return;
    }
    changeCursor([&] {
        // A false result ends the timer, though the drag itself goes on until the button is
        // released.
        if (!m_cursor.autoScroll(m_layout, m_dragX, m_dragY)) {
            stopAutoScroll();
        }
    });
}

std::array<MenuItem, 2> SourceView::menuItems() const
{
    return {{
        {MenuCommand::Copy, "&Copy", "Ctrl+C", m_cursor.hasSelection(), false},
        {MenuCommand::SelectAll, "Select &All", "Ctrl+A", m_layout.textSize() != 0, true},
    }};
}

void SourceView::contextMenu(std::optional<std::pair<double, int>> at)
{
    if (!at) {
        // From the keyboard: below the caret, or the top left corner when it is off screen.
        const std::optional<Box> caret = m_layout.caretBox(m_cursor.caret());
        at = caret ? std::pair{caret->x, caret->y + caret->height} : std::pair{0.0, 0};
    }
    const std::array<MenuItem, 2> items = menuItems();
    if (const std::optional<MenuCommand> chosen =
            m_platform.showMenu(items, at->first, at->second)) {
        runMenuCommand(*chosen);
    }
}

void SourceView::runMenuCommand(MenuCommand command)
{
    switch (command) {
    case MenuCommand::Copy:
        copy();
        return;
    case MenuCommand::SelectAll:
        selectAll();
        return;
    }
}

void SourceView::scrollLines(std::ptrdiff_t lines)
{
    const std::size_t top = m_layout.topLine();
    const auto by = static_cast<std::size_t>(lines < 0 ? -lines : lines);
    scrollTo(lines < 0 ? top - std::min(top, by) : top + by);
}

void SourceView::wheel(int delta, unsigned linesPerNotch)
{
    // What is left of a partial notch is dropped when the direction turns, so the first movement
    // back is not used up cancelling it.
    if ((delta < 0) != (m_wheelRest < 0)) {
        m_wheelRest = 0;
    }
    m_wheelRest += delta;
    if (linesPerNotch == kWheelPage) {
        for (; m_wheelRest >= kWheelNotch; m_wheelRest -= kWheelNotch) {
            scroll(ScrollRequest::PageUp);
        }
        for (; m_wheelRest <= -kWheelNotch; m_wheelRest += kWheelNotch) {
            scroll(ScrollRequest::PageDown);
        }
        return;
    }
    if (linesPerNotch == 0) {
        m_wheelRest = 0;
        return;
    }
    // At most a line for each 120th of a notch.
    const int perLine = kWheelNotch / int(std::min<unsigned>(linesPerNotch, kWheelNotch));
    // With a notch of 120 and 3 lines per notch, perLine is 40: a delta of 100 scrolls 2 lines and
    // leaves 20 for the next event. Division truncates towards zero, so both directions behave
    // alike.
    const int lines = m_wheelRest / perLine;
    m_wheelRest -= lines * perLine;
    // A positive delta means towards the top, hence the sign change.
    scrollLines(-std::ptrdiff_t(lines));
}

void SourceView::scroll(ScrollRequest request)
{
    switch (request) {
    case ScrollRequest::LineUp:
        scrollLines(-1);
        return;
    case ScrollRequest::LineDown:
        scrollLines(1);
        return;
    case ScrollRequest::PageUp:
        scrollTo(m_layout.topLineAfterPage(false));
        return;
    case ScrollRequest::PageDown:
        scrollTo(m_layout.topLineAfterPage(true));
        return;
    case ScrollRequest::Top:
        scrollTo(0);
        return;
    case ScrollRequest::Bottom:
        scrollTo(m_layout.maxTopLine());
        return;
    }
}

void SourceView::scrollTo(std::size_t topLine)
{
    m_layout.setTopLine(topLine);
    refresh();
}

void SourceView::copy() const
{
    putOn(ClipboardKind::Clipboard);
}

void SourceView::putOn(ClipboardKind kind) const
{
    // With nothing selected, the clipboard keeps what it had.
    if (m_cursor.hasSelection()) {
        m_platform.putOnClipboard(
            kind, {m_layout.sharedSource(), m_cursor.selectionStart(), m_cursor.selectionEnd()});
    }
}

void SourceView::selectAll()
{
    changeCursor([&] { m_cursor.execute({Command::SelectAll}, m_layout); });
    // Done here because key() returns before its own primary selection step for Ctrl+A; the menu's
    // entry gets it too.
    putOn(ClipboardKind::Primary);
}

void SourceView::setSelection(std::size_t anchor, std::size_t caret)
{
    changeCursor([&] {
        m_cursor.setSelection(m_layout, anchor, caret);
        // Scrolled within the change, so that the one refresh afterwards sees the new top line.
        m_layout.ensureVisible(m_cursor.caret());
    });
}

void SourceView::ensureVisible(std::size_t offset)
{
    m_layout.ensureVisible({offset, false});
    refresh();
}

void SourceView::paint(Surface &surface) const
{
    surface.fill({0, 0, double(m_layout.viewWidth()), m_layout.viewHeight()}, Colour::Background);
    const std::size_t selStart = m_cursor.selectionStart();
    const std::size_t selEnd = m_cursor.selectionEnd();
    // The selection shows only while the view has the focus.
    const bool showSelection = m_focused && selStart != selEnd;
    const int lineHeight = m_layout.lineHeight();
    m_layout.forEachVisibleRow([&](const PlacedRow &placed) {
        const Row &row = placed.row;
        const std::string_view text = m_layout.rowText(row);
        surface.drawText(kMargin, placed.y, text, Colour::Text);
        if (!showSelection) {
            return;
        }
        if (const auto part = m_layout.selectionInRow(row, selStart, selEnd)) {
            // Drawn over the row's plain text, which is why the selected part is then drawn again
            // in its own colour.
            surface.fill({part->left, placed.y, part->right - part->left, lineHeight},
                         Colour::Highlight);
            // Part and row offsets both count from the start of the source, while text starts at
            // the row: a row at 100 with 104 to 110 selected gives substr(4, 6).
            surface.drawText(part->left, placed.y,
                             text.substr(part->start - row.start, part->end - part->start),
                             Colour::HighlightedText);
        }
    });
}

} // namespace durvanik::view
