/*
 * Maps between offsets in the text, the rows its lines wrap into, and points in the view.
 * Scrolling counts in lines while pages count in rows, so the first line shown is always found by
 * adding up row counts. Changing the source, the metrics or the view's size recomputes the highest
 * first line allowed and pulls the current one back within it. Painting and hit testing both walk
 * the rows from the first line shown.
 */
#include "durvanik/view/SourceLayout.h"

#include <algorithm>
#include <utility>

namespace durvanik::view {

void SourceLayout::setSource(SourceText source)
{
    // The text is held as a shared constant object, so another holder of the pointer keeps the old
    // text alive after it is replaced here.
    m_source = std::make_shared<const SourceText>(std::move(source));
    m_topLine = 0;
    updateScrollRange();
}

void SourceLayout::setMetrics(const Advances &advances, int lineHeight)
{
    m_advances = advances;
    // At least 1, because pageRows divides by it.
    m_lineHeight = std::max(1, lineHeight);
    updateScrollRange();
}

std::string SourceLayout::measuredCharacters()
{
    // The space is measured too, as its advance also stands for a selected line break.
    return std::string(" ").append(kSourceCharacters);
}

void SourceLayout::setViewSize(int width, int height)
{
    m_width = std::max(1, width);
    m_height = std::max(1, height);
    updateScrollRange();
}

std::string_view SourceLayout::lineText(std::size_t line) const
{
    return line < m_source->lineCount() ? m_source->line(line) : std::string_view();
}

std::string_view SourceLayout::rowText(const Row &row) const
{
    const std::string_view line = lineText(row.line);
    // A row carries its line's end, from which the line's start follows: with lineEnd 50 and 20
    // characters the line starts at 30, and a row from 40 to 45 is substr(10, 5).
    const std::size_t lineStart = row.lineEnd - line.size();
    return line.substr(row.start - lineStart, row.end - row.start);
}

void SourceLayout::setTopLine(std::size_t line)
{
    m_topLine = std::min(line, m_maxTopLine);
}

std::size_t SourceLayout::pageRows() const
{
    // Counts whole rows only, and at least one, so that a page always moves something.
    return std::size_t(std::max(1, (m_height - kMargin) / m_lineHeight));
}

int SourceLayout::textWidth() const
{
    return std::max(1, m_width - 2 * kMargin);
}

// Finds the earliest first line that still shows the given rows of last. With a page of 10, one
// row of last and lines of 4, 4 and 3 rows above it, the sum reaches 9 and the 3 no longer fit, so
// the result is last - 2. If the rows of last alone fill the page, the result is last.
std::size_t SourceLayout::lowestTopShowing(std::size_t last, std::size_t rowsOfLast) const
{
    const std::size_t page = pageRows();
    std::size_t rows = rowsOfLast;
    std::size_t first = last;
    while (first > 0) {
        const std::size_t above = rowCount(first - 1);
        if (rows + above > page) {
            break;
        }
        rows += above;
        --first;
    }
    return first;
}

void SourceLayout::updateScrollRange()
{
    // The trailing empty line always takes one row.
    m_maxTopLine = lowestTopShowing(lineCount() - 1, 1);
    // A wider or higher view can lower the limit, so the current position has to be checked again.
    m_topLine = std::min(m_topLine, m_maxTopLine);
}

std::size_t SourceLayout::topLineAfterPage(bool down) const
{
    if (down) {
        // The line of the first row not shown whole becomes the first line.
        std::size_t next = m_maxTopLine;
        walkRows([&](const PlacedRow &placed) {
            if (placed.y + m_lineHeight > m_height) {
                next = placed.row.line;
                return false;
            }
            return true;
        });
        // A line taller than the view would be its own successor; stepping on by one line keeps
        // paging down from getting stuck.
        if (next <= m_topLine) {
            next = m_topLine + 1;
        }
        return std::min(next, m_maxTopLine);
    }
    if (m_topLine == 0) {
        return 0;
    }
    // The line that was first shown becomes the last one shown whole.
    const std::size_t previous = lowestTopShowing(m_topLine, rowCount(m_topLine));
    // When the line above does not fit together with the first one shown, go up by one line all
    // the same.
    return previous < m_topLine ? previous : m_topLine - 1;
}

std::vector<Row> SourceLayout::rowsOfLine(std::size_t line) const
{
    std::vector<Row> rows;
    forEachRowOfLine(line, [&rows](const Row &row) { rows.push_back(row); });
    return rows;
}

std::size_t SourceLayout::rowCount(std::size_t line) const
{
    std::size_t rows = 0;
    forEachRowOfLine(line, [&rows](const Row &) { ++rows; });
    return rows;
}

bool SourceLayout::rowHolds(const Row &row, Position position)
{
    // A caret at a row's end belongs to the next row, unless the row ends its line or the
    // caret keeps to the row's end.
    return position.offset >= row.start &&
           (position.offset < row.end ||
            (position.offset == row.end && (row.endsLine() || position.atRowEnd)));
}

Row SourceLayout::rowHolding(Position position) const
{
    // The limit ensures that some row holds the offset, which the dereference below depends on.
    position.offset = std::min(position.offset, textSize());
    const std::size_t line = lineOfOffset(position.offset);
    std::optional<Row> found;
    forEachRowOfLine(line, [&](const Row &row) {
        if (!found && rowHolds(row, position)) {
            found = row;
        }
    });
    return *found; // the line's last row holds its end
}

// The row must come from the present layout, as it is looked up by equality among its line's
// current rows.
std::optional<Row> SourceLayout::rowAbove(const Row &row) const
{
    if (row.start > lineStart(row.line)) {
        const std::vector<Row> rows = rowsOfLine(row.line);
        const auto it = std::find(rows.begin(), rows.end(), row);
        return *(it - 1);
    }
    if (row.line == 0) {
        return std::nullopt;
    }
    return rowsOfLine(row.line - 1).back();
}

std::optional<Row> SourceLayout::rowBelow(const Row &row) const
{
    if (!row.endsLine()) {
        const std::vector<Row> rows = rowsOfLine(row.line);
        const auto it = std::find(rows.begin(), rows.end(), row);
        // There is a next row, since this one does not end its line.
        return *(it + 1);
    }
    if (row.line + 1 >= lineCount()) {
        return std::nullopt;
    }
    std::optional<Row> first;
    forEachRowOfLine(row.line + 1, [&first](const Row &r) {
        if (!first) {
            first = r;
        }
    });
    return first;
}

double SourceLayout::widthOf(std::string_view s) const
{
    double width = 0;
    for (char c : s) {
        width += advance(c);
    }
    return width;
}

// The offset must not lie before the row's start, or the subtraction wraps; one past the row's end
// counts as its end.
double SourceLayout::xInRow(const Row &row, std::size_t offset) const
{
    return widthOf(rowText(row).substr(0, std::min(offset, row.end) - row.start));
}

Position SourceLayout::positionInRow(const Row &row, double x) const
{
    const std::string_view content = rowText(row);
    double left = 0;
    for (std::size_t i = 0; i < content.size(); ++i) {
        const double w = advance(content[i]);
        // The nearer edge of a character wins: with advances of 8, x = 11 gives the second
        // character's start and x = 13 its end.
        if (x < left + w / 2) {
            return {row.start + i, false};
        }
        left += w;
    }
    // Past the end of a wrapped row the caret is marked to stay there; without the mark the same
    // offset would belong to the next row.
    return {row.end, !row.endsLine()};
}

std::optional<RowSelection> SourceLayout::selectionInRow(const Row &row, std::size_t selStart,
                                                         std::size_t selEnd) const
{
    // A selection starting exactly at the row's end is let through, because it may hold the line
    // break.
    if (selStart >= selEnd || selStart > row.end || selEnd <= row.start) {
        return std::nullopt;
    }
    RowSelection part;
    part.start = std::max(selStart, row.start);
    part.end = std::min(selEnd, row.end);
    part.left = kMargin + xInRow(row, part.start);
    part.right = kMargin + xInRow(row, part.end);
    // A selected line break shows as one space's width, so empty lines within a selection are
    // visible too. The last line has no break to show.
    if (row.endsLine() && selEnd > row.lineEnd && row.lineEnd < textSize()) {
        part.right += advance(' ');
    }
    return part;
}

Position SourceLayout::positionAt(double x, int y) const
{
    // A point above the first row counts as being in it; one below the last row walked gives the
    // text's end.
    const int targetY = std::max(y, kMargin);
    std::optional<Position> found;
    walkRows([&](const PlacedRow &placed) {
        if (targetY < placed.y + m_lineHeight) {
            found = positionInRow(placed.row, x - kMargin);
            return false;
        }
        return true;
    });
    return found.value_or(Position{textSize(), false});
}

std::optional<Box> SourceLayout::caretBox(Position position) const
{
    const std::size_t line = lineOfOffset(std::min(position.offset, textSize()));
    if (line < m_topLine || line - m_topLine > pageRows()) {
        return std::nullopt; // every line takes at least one row
    }
    std::optional<Box> box;
    forEachVisibleRow([&](const PlacedRow &placed) {
        if (!box && rowHolds(placed.row, position)) {
            box = Box{kMargin + xInRow(placed.row, position.offset), placed.y, 1, m_lineHeight};
        }
    });
    return box;
}

std::optional<Box> SourceLayout::characterBox(std::size_t offset) const
{
    std::optional<Box> box = caretBox({offset, false});
    // A row cut off by the bottom edge has no box here, though caretBox still gives one for it.
    if (!box || box->y + box->height > m_height) {
        return std::nullopt;
    }
    const char c = offset < textSize() ? m_source->at(offset) : '\n';
    box->width = advance(c != '\n' ? c : ' ');
    return box;
}

void SourceLayout::ensureVisible(Position position)
{
    const Row row = rowHolding(position);
    if (row.line < m_topLine) {
        // Going up, the row's line becomes the first one shown.
        m_topLine = row.line;
        return;
    }
    // Lines too far below cannot be on screen, so the walk is skipped for them.
    if (row.line - m_topLine <= pageRows()) {
        bool shownWhole = false;
        walkRows([&](const PlacedRow &placed) {
            if (placed.row == row) {
                shownWhole = placed.y + m_lineHeight <= m_height;
                return false;
            }
            return placed.y < m_height;
        });
        if (shownWhole) {
            return;
        }
    }
    // Only the rows up to the wanted one have to fit, not the rest of its line.
    std::size_t rowsToShow = 0;
    forEachRowOfLine(row.line, [&](const Row &r) {
        if (r.start <= row.start) {
            ++rowsToShow;
        }
    });
    setTopLine(std::max(m_topLine, lowestTopShowing(row.line, rowsToShow)));
}

} // namespace durvanik::view
