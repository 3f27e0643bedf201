#pragma once

// The output view's layout, shared by every front-end: it splits the generated lines into
// screen rows (wrapping at character level where a line does not fit), keeps the scroll
// position as the first line shown, and maps points to offsets and offsets to boxes. Each
// front-end measures the 256 character advances in its font and paints the rows this class
// places; nothing here knows a toolkit.
//
// Coordinates are the view's own: (0, 0) is the top left corner of the area the text is
// painted in, and the text starts kMargin pixels in from its left and top edges.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "durvanik/Conversion.h"

namespace durvanik::view {

// The space around the text, as a plain-text box leaves it.
inline constexpr int kMargin = 4;

// One screen row: a whole line, or the part of a wrapped line that fits the width.
struct Row
{
    std::size_t line = 0;
    std::size_t start = 0;   // offset of the row's first character
    std::size_t end = 0;     // offset past its last character
    std::size_t lineEnd = 0; // offset where the line ends: its '\n', or the end of the text

    bool endsLine() const { return end == lineEnd; }
    friend bool operator==(const Row &, const Row &) = default;
};

// A row with the view y of its top edge.
struct PlacedRow
{
    Row row;
    int y = 0;
};

// Where a caret stands. Where a wrapped line breaks, one offset is both the end of a row and
// the start of the next; atRowEnd keeps the caret at the end of the upper row, where a click
// right of that row or a move down to its end puts it.
struct Position
{
    std::size_t offset = 0;
    bool atRowEnd = false;

    friend bool operator==(const Position &, const Position &) = default;
};

// The part of a row a selection covers: its characters [start, end) and the band to
// highlight, in view x.
struct RowSelection
{
    std::size_t start = 0;
    std::size_t end = 0;
    double left = 0;
    double right = 0;
};

// A box in view coordinates: a character's cell or a caret's place.
struct Box
{
    double x = 0;
    int y = 0;
    double width = 0;
    int height = 0;
};

class SourceLayout
{
public:
    using Advances = std::array<double, 256>;

    // Shows source in place of what the layout held, scrolled to the top.
    void setSource(SourceText source);
    const SourceText &source() const { return *m_source; }
    // The same text, for a holder that must keep it alive after the layout has moved on to
    // another (the clipboard, say); nothing is copied.
    std::shared_ptr<const SourceText> sharedSource() const { return m_source; }
    // The size of the text, every line with its '\n'.
    std::size_t textSize() const { return m_source->size(); }

    // The advance of every character code and the height of a row, in the front-end's font.
    void setMetrics(const Advances &advances, int lineHeight);
    // The characters whose advances the layout reads: the source's, and the space, whose
    // width marks a selected line break. A front-end whose font is slow to measure may measure
    // these alone.
    static std::string measuredCharacters();
    // The size of the area the text is painted in, margins included.
    void setViewSize(int width, int height);
    int lineHeight() const { return m_lineHeight; }
    int viewWidth() const { return m_width; }
    int viewHeight() const { return m_height; }

    // The layout's lines: the source's lines and, after the last line break, an empty line
    // where the caret can stand at the end of the text.
    std::size_t lineCount() const { return m_source->lineCount() + 1; }
    std::size_t lineStart(std::size_t line) const { return m_source->lineStart(line); }
    std::string_view lineText(std::size_t line) const;
    // The characters of a row.
    std::string_view rowText(const Row &row) const;
    std::size_t lineOfOffset(std::size_t offset) const { return m_source->lineOfOffset(offset); }

    // The scroll position: the first line shown, from 0 to maxTopLine().
    std::size_t topLine() const { return m_topLine; }
    void setTopLine(std::size_t line);
    // The lowest first line that still shows the whole of the last line.
    std::size_t maxTopLine() const { return m_maxTopLine; }
    // The number of rows the view shows whole (at least one).
    std::size_t pageRows() const;
    // The first line after a page down or up: no line is skipped without having been shown
    // whole, and each move advances by at least one line where it can.
    std::size_t topLineAfterPage(bool down) const;

    // Walks the rows from the first line shown downwards, each placed at its y, while visit
    // returns true. It does not stop at the bottom edge by itself: visit decides.
    template <typename Visit>
    void walkRows(Visit visit) const;
    // The rows that are at least partly on screen, top to bottom.
    template <typename Visit>
    void forEachVisibleRow(Visit visit) const
    {
        walkRows([&](const PlacedRow &placed) {
            if (placed.y >= m_height) {
                return false;
            }
            visit(placed);
            return true;
        });
    }

    // The rows one line takes at the current width (one, where it fits).
    template <typename Visit>
    void forEachRowOfLine(std::size_t line, Visit visit) const;
    std::vector<Row> rowsOfLine(std::size_t line) const;
    std::size_t rowCount(std::size_t line) const;

    // The row a caret at position stands in.
    Row rowHolding(Position position) const;
    static bool rowHolds(const Row &row, Position position);
    // The rows above and below row; none past the first or last row.
    std::optional<Row> rowAbove(const Row &row) const;
    std::optional<Row> rowBelow(const Row &row) const;

    double advance(char c) const { return m_advances[static_cast<unsigned char>(c)]; }
    double widthOf(std::string_view s) const;
    // x of offset within row, from the text's left edge (kMargin not included).
    double xInRow(const Row &row, std::size_t offset) const;
    // The caret position in row nearest to x (from the text's left edge).
    Position positionInRow(const Row &row, double x) const;

    // What of row the selection [selStart, selEnd) covers; none where it covers nothing.
    // A selected line break shows as a space-wide mark after the line.
    std::optional<RowSelection> selectionInRow(const Row &row, std::size_t selStart,
                                               std::size_t selEnd) const;

    // The caret position nearest to a point of the view; below the last row, the end of the
    // text.
    Position positionAt(double x, int y) const;
    // The caret's place, one pixel wide; none when its row is not on screen.
    std::optional<Box> caretBox(Position position) const;
    // The cell of the character at offset (a space's width for a line break or the end);
    // none unless the whole cell is on screen.
    std::optional<Box> characterBox(std::size_t offset) const;

    // Scrolls as little as needed for the row of position to be shown whole.
    void ensureVisible(Position position);

private:
    int textWidth() const;
    // The lowest first line from which rowsOfLast rows of last are still shown whole.
    std::size_t lowestTopShowing(std::size_t last, std::size_t rowsOfLast) const;
    void updateScrollRange();

    std::shared_ptr<const SourceText> m_source = std::make_shared<const SourceText>();
    Advances m_advances{};
    int m_lineHeight = 1;
    int m_width = 1;
    int m_height = 1;
    std::size_t m_topLine = 0;
    std::size_t m_maxTopLine = 0;
};

template <typename Visit>
void SourceLayout::forEachRowOfLine(std::size_t line, Visit visit) const
{
    const std::size_t start = lineStart(line);
    const std::string_view content = lineText(line);
    const std::size_t end = start + content.size();
    const double available = textWidth();
    if (widthOf(content) <= available) {
        visit(Row{line, start, end, end});
        return;
    }
    // Wrapped where the row is full; a row takes at least one character.
    std::size_t rowStart = 0;
    double x = 0;
    for (std::size_t i = 0; i < content.size(); ++i) {
        const double w = advance(content[i]);
        if (x + w > available && i > rowStart) {
            visit(Row{line, start + rowStart, start + i, end});
            rowStart = i;
            x = 0;
        }
        x += w;
    }
    visit(Row{line, start + rowStart, end, end});
}

template <typename Visit>
void SourceLayout::walkRows(Visit visit) const
{
    int y = kMargin;
    bool going = true;
    for (std::size_t line = m_topLine; going && line < lineCount(); ++line) {
        forEachRowOfLine(line, [&](const Row &row) {
            if (going) {
                going = visit(PlacedRow{row, y});
                y += m_lineHeight;
            }
        });
    }
}

} // namespace durvanik::view
