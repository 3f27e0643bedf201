/*
 * Turns keys and pointer events into moves of a caret and an anchor, the two ends of the
 * selection. A key becomes a command, which execute resolves against the layout's rows or the
 * text's characters before scrolling the caret into view. A press, double click or triple click
 * starts a drag and records its unit; dragTo and autoScroll then extend the selection by that
 * record. The x that vertical moves aim for is kept between them and dropped by other commands and
 * by clicks.
 */
#include "durvanik/view/SourceCursor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace durvanik::view {

// Shift becomes the command's extend flag for the moves. Combinations that yield no value, such as
// Control with Up, are not the view's.
std::optional<KeyCommand> commandForKey(Key key, bool control, bool shift)
{
    const auto command = [shift](Command c) { return KeyCommand{c, shift}; };
    switch (key) {
    case Key::Left:
        return command(control ? Command::WordLeft : Command::CharLeft);
    case Key::Right:
        return command(control ? Command::WordRight : Command::CharRight);
    case Key::Up:
        return control ? std::nullopt : std::optional(command(Command::RowUp));
    case Key::Down:
        return control ? std::nullopt : std::optional(command(Command::RowDown));
    case Key::PageUp:
        return control ? std::nullopt : std::optional(command(Command::PageUp));
    case Key::PageDown:
        return control ? std::nullopt : std::optional(command(Command::PageDown));
    case Key::Home:
        return command(control ? Command::TextStart : Command::LineStart);
    case Key::End:
        return command(control ? Command::TextEnd : Command::LineEnd);
    case Key::A:
        return control && !shift ? std::optional(KeyCommand{Command::SelectAll}) : std::nullopt;
    case Key::C:
    case Key::Insert:
        return control && !shift ? std::optional(KeyCommand{Command::Copy}) : std::nullopt;
    }
    return std::nullopt;
}

bool isWordChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// The end is the start of the next line, so the range takes in the line break. For the last line
// this asks lineStart for the number one past it.
std::pair<std::size_t, std::size_t> lineAt(const SourceText &text, std::size_t offset)
{
    const std::size_t line = text.lineOfOffset(offset);
    return {text.lineStart(line), text.lineStart(line + 1)};
}

// In "a foo_1;" offset 4 gives 2 to 7. A character outside a word stands alone, and an offset at
// the text's end gives an empty range there.
std::pair<std::size_t, std::size_t> wordAt(const SourceText &text, std::size_t offset)
{
    if (offset >= text.size()) {
        return {text.size(), text.size()};
    }
    if (!isWordChar(text.at(offset))) {
        return {offset, offset + 1};
    }
    std::size_t start = offset;
    std::size_t end = offset;
    while (start > 0 && isWordChar(text.at(start - 1))) {
        --start;
    }
    while (end < text.size() && isWordChar(text.at(end))) {
        ++end;
    }
    return {start, end};
}

namespace {

// Skips what is not a word first, then the word: in "int foo = 1", offset 9 goes back over " =" to
// 7 and then to 4.
std::size_t previousWordStart(const SourceText &text, std::size_t offset)
{
    while (offset > 0 && !isWordChar(text.at(offset - 1))) {
        --offset;
    }
    while (offset > 0 && isWordChar(text.at(offset - 1))) {
        --offset;
    }
    return offset;
}

// Stops behind the word, not at the start of the next one: in "int foo = 1", offset 3 goes to 7.
std::size_t nextWordEnd(const SourceText &text, std::size_t offset)
{
    while (offset < text.size() && !isWordChar(text.at(offset))) {
        ++offset;
    }
    while (offset < text.size() && isWordChar(text.at(offset))) {
        ++offset;
    }
    return offset;
}

} // namespace

int ClickCounter::press(double timeMs, double x, int y, bool platformDoubleClick)
{
    // A clock that went back (Windows's wraps after 49 days) starts a new count.
    const bool again = m_count > 0 && timeMs >= m_last.time && timeMs - m_last.time <= m_interval &&
                       std::abs(x - m_last.x) <= m_distance && std::abs(y - m_last.y) <= m_distance;
    // A fourth quick click stays at 3, so it selects the line again. Time and distance are
    // measured from the previous press, not from the first of the run.
    m_count = again ? std::min(m_count + 1, 3) : 1;
    if (platformDoubleClick) {
        // The platform's own verdict can raise the count to 2 but does not lower a 3.
        m_count = std::max(m_count, 2);
    }
    m_last = {timeMs, x, y};
    return m_count;
}

void SourceCursor::setSelection(const SourceLayout &layout, std::size_t anchor, std::size_t caret)
{
    // Each end is limited on its own, and the anchor may lie after the caret.
    const std::size_t size = layout.textSize();
    m_anchor = std::min(anchor, size);
    m_caret = {std::min(caret, size), false};
    m_goalX.reset();
}

void SourceCursor::moveTo(Position position, bool extend)
{
    m_caret = position;
    if (!extend) {
        m_anchor = position.offset;
    }
}

void SourceCursor::moveRows(SourceLayout &layout, std::size_t count, bool down, bool extend)
{
    Row row = layout.rowHolding(m_caret);
    // The first move of a run measures x from the caret; later ones reuse it, so a caret that
    // passes through a short row returns to its old column in the next long one.
    const double x = m_goalX.value_or(layout.xInRow(row, m_caret.offset));
    bool moved = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::optional<Row> next = down ? layout.rowBelow(row) : layout.rowAbove(row);
        if (!next) {
            // At the first or last row the move ends early: a page down with three rows left moves
            // three rows.
            break;
        }
        row = *next;
        moved = true;
    }
    if (moved) {
        moveTo(layout.positionInRow(row, x), extend);
    } else if (!extend) {
        // With nowhere to go, a move without Shift still drops the selection, at the caret.
        moveTo(m_caret, false);
    }
    m_goalX = x;
}

void SourceCursor::execute(const KeyCommand &command, SourceLayout &layout)
{
    // Only a run of moves up and down keeps the x it started from.
    const std::optional<double> goalX = std::exchange(m_goalX, std::nullopt);
    switch (command.command) {
    case Command::SelectAll:
        m_anchor = 0;
        m_caret = {layout.textSize(), false};
        // Returns before ensureVisible, so selecting everything does not scroll to the text's end.
        return;
    case Command::RowUp:
    case Command::RowDown:
    case Command::PageUp:
    case Command::PageDown:
        // Put back before the move, because moveRows reads it as the x to aim for.
        m_goalX = goalX;
        moveVertically(command, layout);
        break;
    default:
        moveTo(targetOf(command, layout), command.extend);
        break;
    }
    layout.ensureVisible(m_caret);
}

Position SourceCursor::targetOf(const KeyCommand &command, const SourceLayout &layout) const
{
    const SourceText &text = layout.source();
    const std::size_t at = m_caret.offset;
    // Without Shift, a selection collapses to its start or end instead of moving.
    const bool collapse = !command.extend && hasSelection();
    switch (command.command) {
    case Command::CharLeft:
        // The test for 0 keeps the unsigned offset from wrapping round at the text's start.
        return {collapse ? selectionStart() : (at == 0 ? 0 : at - 1), false};
    case Command::CharRight:
        return {collapse ? selectionEnd() : std::min(at + 1, text.size()), false};
    case Command::WordLeft:
        return {previousWordStart(text, at), false};
    case Command::WordRight:
        return {nextWordEnd(text, at), false};
    case Command::LineStart:
        // Goes to the start of the whole line, even from a later row of a wrapped one; LineEnd
        // likewise goes to the line's end.
        return {layout.lineStart(layout.rowHolding(m_caret).line), false};
    case Command::LineEnd:
        return {layout.rowHolding(m_caret).lineEnd, false};
    case Command::TextEnd:
        return {text.size(), false};
    default: // TextStart
        return {0, false};
    }
}

void SourceCursor::moveVertically(const KeyCommand &command, SourceLayout &layout)
{
    const bool page = command.command == Command::PageUp || command.command == Command::PageDown;
    const bool down = command.command == Command::RowDown || command.command == Command::PageDown;
    if (page) {
        // The view scrolls first and the caret then moves by a page of rows, which keeps it at
        // about the same height on screen; execute corrects what is left.
        layout.setTopLine(layout.topLineAfterPage(down));
    }
    moveRows(layout, page ? layout.pageRows() : 1, down, command.extend);
}

void SourceCursor::press(SourceLayout &layout, double x, int y, bool extend)
{
    m_goalX.reset();
    m_unit = Unit::Character;
    m_dragging = true;
    // With extend the anchor stays where it was, so the selection runs from there to the click.
    moveTo(layout.positionAt(x, y), extend);
    layout.ensureVisible(m_caret);
}

void SourceCursor::doubleClick(SourceLayout &layout, double x, int y)
{
    const SourceText &text = layout.source();
    auto [start, end] = wordAt(text, layout.positionAt(x, y).offset);
    // At the text's end wordAt gives an empty range, so the first test fails and no character is
    // read beyond the text.
    if (end == start + 1 && text.at(start) == '\n') {
        end = start; // a double-click past a line's end selects nothing
    }
    selectUnit(layout, start, end, Unit::Word);
}

namespace {} // namespace

void SourceCursor::tripleClick(SourceLayout &layout, double x, int y)
{
    const auto [start, end] = lineAt(layout.source(), layout.positionAt(x, y).offset);
    selectUnit(layout, start, end, Unit::Line);
}

void SourceCursor::selectUnit(SourceLayout &layout, std::size_t start, std::size_t end, Unit unit)
{
    m_goalX.reset();
    // The drag that may follow needs the unit's bounds, since anchor and caret change with every
    // move while the word or line must stay selected.
    m_unitStart = start;
    m_unitEnd = end;
    m_unit = unit;
    m_dragging = true;
    m_anchor = start;
    m_caret = {end, false};
    layout.ensureVisible(m_caret);
}

void SourceCursor::dragTo(SourceLayout &layout, double x, int y)
{
    if (!m_dragging) {
        return;
    }
    Position position = layout.positionAt(x, y);
    if (m_unit == Unit::Character) {
        moveTo(position, true);
        layout.ensureVisible(m_caret);
        return;
    }
    // After a double or triple click the word or line stays selected while the drag extends
    // the selection: to the pointer after a double click, by whole lines after a triple one.
    const bool before = position.offset < m_unitStart;
    if (m_unit == Unit::Line) {
        const auto [start, end] = lineAt(layout.source(), position.offset);
        position = {before ? start : end, false};
    }
    // With the word at 10 to 14, a drag to 5 selects from anchor 14 back to 5, a drag to 20
    // selects 10 to 20, and a drag to 12 leaves 10 to 14.
    if (before) {
        m_anchor = m_unitEnd;
        m_caret = position;
    } else {
        m_anchor = m_unitStart;
        m_caret = position.offset > m_unitEnd ? position : Position{m_unitEnd, false};
    }
    layout.ensureVisible(m_caret);
}

// Returns whether a drag is in progress, so that the caller knows if the timer is still wanted.
bool SourceCursor::autoScroll(SourceLayout &layout, double x, int y)
{
    if (!m_dragging) {
        return false;
    }
    const std::size_t top = layout.topLine();
    if (y < 0) {
        layout.setTopLine(top == 0 ? 0 : top - 1);
    } else if (y >= layout.viewHeight()) {
        layout.setTopLine(top + 1);
    }
    // Runs after the scroll, so the same pointer position now meets the newly shown line and the
    // selection grows with each tick.
    dragTo(layout, x, y);
    return true;
}

} // namespace durvanik::view
