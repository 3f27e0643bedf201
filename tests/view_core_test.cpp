// The output view's layout and caret without any widget: rows and wrapping, points and
// offsets, every move at the edges, and page moves over wrapped text. Every character is 6
// pixels wide and a row 10 pixels high, so the numbers can be worked out by hand.

#include "durvanik/view/FailureReport.h"
#include "durvanik/view/FormRules.h"
#include "durvanik/view/SourceCursor.h"
#include "durvanik/view/SourceLayout.h"

#include <gtest/gtest.h>

#include <new>
#include <ostream>
#include <stdexcept>
#include <set>
#include <string>

namespace {

using namespace durvanik::view;

constexpr int kAdvance = 6;
constexpr int kRowHeight = 10;

// A view showing `columns` characters a row and `rows` whole rows.
SourceLayout layoutOf(const std::string &input, int columns, int rows)
{
    SourceLayout layout;
    SourceLayout::Advances advances{};
    advances.fill(kAdvance);
    layout.setMetrics(advances, kRowHeight);
    layout.setViewSize(2 * kMargin + columns * kAdvance, kMargin + rows * kRowHeight);
    layout.setSource(durvanik::ConvertText(durvanik::asCodes(input)));
    return layout;
}

} // namespace

namespace durvanik::view {
void PrintTo(const Position &p, std::ostream *os)
{
    *os << "{" << p.offset << (p.atRowEnd ? ", at row end}" : "}");
}
} // namespace durvanik::view

namespace {

// Runs keys on a cursor placed at offset.
struct Session
{
    SourceLayout layout;
    SourceCursor cursor;

    Session(const std::string &input, int columns, int rows)
        : layout(layoutOf(input, columns, rows))
    {}
    Session &at(std::size_t offset)
    {
        cursor.setSelection(layout, offset, offset);
        return *this;
    }
    Session &press(Command command, bool extend = false, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            cursor.execute({command, extend}, layout);
        }
        return *this;
    }
    std::size_t offset() const { return cursor.caret().offset; }
    std::size_t column() const
    {
        const std::size_t line = layout.lineOfOffset(offset());
        return offset() - layout.lineStart(line);
    }
    std::size_t line() const { return layout.lineOfOffset(offset()); }
};

// "AB" gives "{", "0<.", "", "1<,2<.3<,4<,5<,6<,7<,8<.9<." (27 signs), "7<78<89<.", "}".
const std::string kAB = "AB";

TEST(SourceLayout, SplitsLongLinesIntoRowsAndKeepsShortOnesWhole)
{
    const SourceLayout layout = layoutOf(kAB, 10, 20);
    EXPECT_EQ(layout.lineCount(), 7U); // six lines and the empty one after the last break
    const std::size_t first = layout.lineStart(3);
    const std::vector<Row> rows = layout.rowsOfLine(3);
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0], (Row{3, first, first + 10, first + 27}));
    EXPECT_EQ(rows[1], (Row{3, first + 10, first + 20, first + 27}));
    EXPECT_EQ(rows[2], (Row{3, first + 20, first + 27, first + 27}));
    for (std::size_t line : {0U, 1U, 2U, 4U, 5U, 6U}) {
        EXPECT_EQ(layout.rowCount(line), 1U) << "line " << line;
    }
    const Row empty = layout.rowsOfLine(2).front();
    EXPECT_EQ(empty.start, empty.end);
    EXPECT_EQ(layout.rowsOfLine(6).front().start, layout.text().size());

    // A line exactly as wide as the view is not wrapped; one pixel less and it is.
    EXPECT_EQ(layoutOf(kAB, 27, 20).rowCount(3), 1U);
    EXPECT_EQ(layoutOf(kAB, 26, 20).rowCount(3), 2U);
}

TEST(SourceLayout, PointsAndOffsetsMapBothWays)
{
    const SourceLayout layout = layoutOf("AB\r\nxyz", 7, 40);
    std::size_t checked = 0;
    layout.forEachVisibleRow([&](const PlacedRow &placed) {
        const Row &row = placed.row;
        for (std::size_t offset = row.start; offset <= row.end; ++offset) {
            const Position position{offset, offset == row.end && !row.endsLine()};
            const auto box = layout.caretBox(position);
            ASSERT_TRUE(box.has_value()) << offset;
            EXPECT_EQ(box->y, placed.y);
            EXPECT_EQ(layout.positionAt(box->x, box->y + kRowHeight / 2), position);
            ++checked;
        }
    });
    EXPECT_GT(checked, layout.text().size());
    // Above the first row is the first row; below the last, the end of the text.
    EXPECT_EQ(layout.positionAt(kMargin, -20).offset, 0U);
    EXPECT_EQ(layout.positionAt(kMargin, 1000).offset, layout.text().size());
}

TEST(SourceLayout, ClickRightOfAWrappedRowStaysOnThatRow)
{
    const SourceLayout layout = layoutOf(kAB, 10, 20);
    const Row firstRow = layout.rowsOfLine(3).front();
    const int y = kMargin + 3 * kRowHeight; // line 3 is the fourth row
    const Position clicked = layout.positionAt(500, y + 1);
    EXPECT_EQ(clicked, (Position{firstRow.end, true}));
    EXPECT_EQ(layout.caretBox(clicked)->y, y);
    EXPECT_EQ(layout.caretBox(clicked)->x, kMargin + 10 * kAdvance);
    // Right of the line's last row, the caret goes to the line's end.
    const Position end = layout.positionAt(500, y + 2 * kRowHeight + 1);
    EXPECT_EQ(end, (Position{firstRow.lineEnd, false}));
}

TEST(SourceLayout, SelectionBandsOfRows)
{
    const SourceLayout layout = layoutOf(kAB, 10, 20);
    const std::vector<Row> wrapped = layout.rowsOfLine(3);
    const std::size_t first = wrapped[0].start;
    // From column 5 of the first row to column 3 of the second.
    const auto top = layout.selectionInRow(wrapped[0], first + 5, first + 13);
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(top->start, first + 5);
    EXPECT_EQ(top->end, first + 10);
    EXPECT_EQ(top->left, kMargin + 5 * kAdvance);
    EXPECT_EQ(top->right, kMargin + 10 * kAdvance); // a wrap is no line break: no mark
    EXPECT_FALSE(layout.selectionInRow(wrapped[2], first + 5, first + 13).has_value());
    // Over the line's end: its line break shows as one space's width.
    const auto last = layout.selectionInRow(wrapped[2], first, first + 30);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->end, first + 27);
    EXPECT_EQ(last->right, kMargin + 8 * kAdvance);
    EXPECT_FALSE(layout.selectionInRow(wrapped[0], first + 3, first + 3).has_value());
}

TEST(SourceLayout, ScrollRangeAndEnsureVisible)
{
    SourceLayout layout = layoutOf(std::string(100, 'x'), 40, 5);
    // 105 lines; the last five rows are lines 100 to 104.
    EXPECT_EQ(layout.maxTopLine(), 100U);
    layout.ensureVisible({layout.text().size(), false});
    EXPECT_EQ(layout.topLine(), 100U);
    layout.ensureVisible({0, false});
    EXPECT_EQ(layout.topLine(), 0U);
    layout.ensureVisible({layout.lineStart(7), false});
    EXPECT_EQ(layout.topLine(), 3U); // line 7 becomes the last row shown
    EXPECT_FALSE(layout.caretBox({layout.lineStart(2), false}).has_value());
    EXPECT_FALSE(layout.characterBox(layout.lineStart(8)).has_value());
}

TEST(SourceCursor, KeysMapToOneCommandEach)
{
    const struct
    {
        Key key;
        bool control;
        bool shift;
        std::optional<KeyCommand> command;
    } cases[] = {
        {Key::Left, false, false, KeyCommand{Command::CharLeft, false}},
        {Key::Left, true, true, KeyCommand{Command::WordLeft, true}},
        {Key::Down, false, true, KeyCommand{Command::RowDown, true}},
        {Key::PageDown, false, false, KeyCommand{Command::PageDown, false}},
        {Key::Home, true, false, KeyCommand{Command::TextStart, false}},
        {Key::End, false, true, KeyCommand{Command::LineEnd, true}},
        {Key::A, true, false, KeyCommand{Command::SelectAll, false}},
        {Key::C, true, false, KeyCommand{Command::Copy, false}},
        {Key::Insert, true, false, KeyCommand{Command::Copy, false}},
        {Key::A, false, false, std::nullopt},
        {Key::C, false, true, std::nullopt},
        {Key::Up, true, false, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(commandForKey(c.key, c.control, c.shift), c.command)
            << int(c.key) << " " << c.control << c.shift;
    }
}

TEST(SourceCursor, EveryMoveStaysInsideAnEmptyText)
{
    SourceLayout layout;
    layout.setViewSize(100, 100);
    SourceCursor cursor;
    for (int c = int(Command::CharLeft); c <= int(Command::Copy); ++c) {
        for (bool extend : {false, true}) {
            cursor.execute({Command(c), extend}, layout);
            EXPECT_EQ(cursor.caret().offset, 0U) << c;
            EXPECT_FALSE(cursor.hasSelection()) << c;
        }
    }
}

TEST(SourceCursor, MovesAtTheEdges)
{
    Session s(kAB, 40, 20);
    const std::size_t end = s.layout.text().size();
    EXPECT_EQ(s.at(0).press(Command::CharLeft).offset(), 0U);
    EXPECT_EQ(s.at(0).press(Command::RowUp).offset(), 0U);
    EXPECT_EQ(s.at(0).press(Command::PageUp).offset(), 0U);
    EXPECT_EQ(s.at(end).press(Command::CharRight).offset(), end);
    EXPECT_EQ(s.at(end).press(Command::RowDown).offset(), end);
    EXPECT_EQ(s.at(end).press(Command::PageDown).offset(), end);
    // From the last line, Down goes to the empty line after it, and End stays there.
    EXPECT_EQ(s.at(end - 2).press(Command::RowDown).offset(), end);
    EXPECT_EQ(s.at(end).press(Command::LineEnd).offset(), end);
    EXPECT_EQ(s.at(end).press(Command::LineStart).offset(), end);
    // The empty third line: Home and End stay, Left goes to the end of "0<.".
    const std::size_t third = s.layout.lineStart(2);
    EXPECT_EQ(s.at(third).press(Command::LineEnd).offset(), third);
    EXPECT_EQ(s.at(third).press(Command::CharLeft).offset(), third - 1);
    // Words: from inside "1<,2<." to the end of "1", then back to its start.
    const std::size_t fourth = s.layout.lineStart(3);
    EXPECT_EQ(s.at(fourth).press(Command::WordRight).offset(), fourth + 1);
    EXPECT_EQ(s.at(fourth + 4).press(Command::WordLeft).offset(), fourth + 3);
    EXPECT_EQ(s.at(fourth + 5).press(Command::TextStart).offset(), 0U);
    EXPECT_EQ(s.at(fourth + 5).press(Command::TextEnd).offset(), end);
}

TEST(SourceCursor, UpAndDownKeepTheColumnThroughShortAndEmptyLines)
{
    Session s(kAB, 40, 20);
    // From column 2 of "0<.", through the empty third line, to column 2 of the fourth line.
    s.at(s.layout.lineStart(1) + 2).press(Command::RowDown);
    EXPECT_EQ(s.line(), 2U);
    s.press(Command::RowDown);
    EXPECT_EQ(s.line(), 3U);
    EXPECT_EQ(s.column(), 2U);
    // From column 20 down to the shorter "7<78<89<." (its end), then on to "}" and back up.
    s.at(s.layout.lineStart(3) + 20).press(Command::RowDown);
    EXPECT_EQ(s.column(), 9U);
    s.press(Command::RowDown).press(Command::RowUp, false, 2);
    EXPECT_EQ(s.line(), 3U);
    EXPECT_EQ(s.column(), 20U);
    // Another move forgets the column: the run that follows keeps to the new one.
    s.press(Command::CharLeft).press(Command::RowDown, false, 2).press(Command::RowUp, false, 2);
    EXPECT_EQ(s.column(), 19U);
}

TEST(SourceCursor, UpAndDownMoveByScreenRowsOnWrappedLines)
{
    Session s(kAB, 10, 20);
    const std::size_t fourth = s.layout.lineStart(3);
    s.at(fourth + 4).press(Command::RowDown);
    EXPECT_EQ(s.offset(), fourth + 14); // the second row of the same line
    s.press(Command::RowDown);
    EXPECT_EQ(s.offset(), fourth + 24);
    s.press(Command::RowDown);
    EXPECT_EQ(s.offset(), s.layout.lineStart(4) + 4);
    s.press(Command::RowUp, true, 3);
    EXPECT_EQ(s.offset(), fourth + 4);
    EXPECT_EQ(s.cursor.anchor(), s.layout.lineStart(4) + 4);

    // Down to a row that ends before the column: the caret goes to the line's end.
    s.at(fourth + 19).press(Command::RowDown);
    EXPECT_EQ(s.cursor.caret(), (Position{fourth + 27, false}));
    // From the end of a wrapped row (a click right of it), Down keeps to the row ends.
    s.cursor.press(s.layout, 500, kMargin + 3 * kRowHeight + 1, false);
    s.cursor.release();
    EXPECT_EQ(s.cursor.caret(), (Position{fourth + 10, true}));
    s.press(Command::RowDown);
    EXPECT_EQ(s.cursor.caret(), (Position{fourth + 20, true}));
    s.at(s.layout.lineStart(5)).press(Command::LineEnd).press(Command::RowUp, false, 1);
    EXPECT_EQ(s.offset(), s.layout.lineStart(4) + 1);
}

TEST(SourceCursor, PageMovesOverWrappedTextShowEveryLine)
{
    // 30 first-letter lines of 27 signs take three rows each at ten columns.
    Session s(std::string(30, 'x') + std::string(30, 'y'), 10, 7);
    std::set<std::size_t> shownWhole;
    const auto noteShown = [&] {
        s.layout.forEachVisibleRow([&](const PlacedRow &placed) {
            if (placed.row.endsLine() && placed.y + kRowHeight <= s.layout.viewHeight()) {
                shownWhole.insert(placed.row.line);
            }
        });
    };
    s.at(0);
    noteShown();
    std::size_t previousTop = 0;
    while (s.layout.topLine() < s.layout.maxTopLine()) {
        s.press(Command::PageDown);
        EXPECT_GT(s.layout.topLine(), previousTop);
        previousTop = s.layout.topLine();
        EXPECT_TRUE(s.layout.caretBox(s.cursor.caret()).has_value());
        // Every line above the new first line has been shown whole.
        for (std::size_t line = 0; line < s.layout.topLine(); ++line) {
            EXPECT_TRUE(shownWhole.count(line)) << "line " << line << " was skipped";
        }
        noteShown();
    }
    EXPECT_EQ(shownWhole.size(), s.layout.lineCount());

    shownWhole.clear();
    noteShown();
    while (s.layout.topLine() > 0) {
        s.press(Command::PageUp);
        EXPECT_LT(s.layout.topLine(), previousTop);
        previousTop = s.layout.topLine();
        noteShown();
        EXPECT_TRUE(s.layout.caretBox(s.cursor.caret()).has_value());
    }
    EXPECT_EQ(shownWhole.size(), s.layout.lineCount());
}

TEST(SourceCursor, PageDownMovesTheCaretByTheRowsShown)
{
    Session s(std::string(200, 'x'), 40, 5);
    s.at(0).press(Command::PageDown);
    EXPECT_EQ(s.line(), 5U);
    s.press(Command::PageDown, true);
    EXPECT_EQ(s.line(), 10U);
    EXPECT_EQ(s.cursor.anchor(), s.layout.lineStart(5));
    s.press(Command::PageUp, false, 3);
    EXPECT_EQ(s.line(), 0U);
}

TEST(SourceCursor, SelectAllLeavesTheViewWhereItIs)
{
    Session s(std::string(1000, 'x'), 40, 5);
    s.at(s.layout.lineStart(500));
    s.layout.ensureVisible(s.cursor.caret());
    const std::size_t top = s.layout.topLine();
    s.press(Command::SelectAll);
    EXPECT_EQ(s.layout.topLine(), top);
    EXPECT_EQ(s.cursor.selectionStart(), 0U);
    EXPECT_EQ(s.cursor.selectionEnd(), s.layout.text().size());
}

TEST(SourceCursor, ShiftMovesExtendAndPlainMovesCollapse)
{
    Session s(kAB, 40, 20);
    s.at(3).press(Command::CharRight, true, 2);
    EXPECT_EQ(s.cursor.selectionStart(), 3U);
    EXPECT_EQ(s.cursor.selectionEnd(), 5U);
    s.press(Command::CharLeft);
    EXPECT_EQ(s.offset(), 3U);
    EXPECT_FALSE(s.cursor.hasSelection());
    s.press(Command::CharRight, true, 2).press(Command::CharRight);
    EXPECT_EQ(s.offset(), 5U);
    EXPECT_FALSE(s.cursor.hasSelection());
}

TEST(SourceCursor, DragAndDoubleClickSelect)
{
    Session s(kAB, 40, 20);
    const int fifthRowY = kMargin + 4 * kRowHeight + 5; // "7<78<89<."
    s.cursor.doubleClick(s.layout, kMargin + 3 * kAdvance + 1, fifthRowY);
    EXPECT_EQ(s.layout.text().substr(s.cursor.selectionStart(),
                                     s.cursor.selectionEnd() - s.cursor.selectionStart()),
              "78");
    // A drag after the double-click extends by whole words and keeps the word selected.
    s.cursor.dragTo(s.layout, kMargin + 1, fifthRowY);
    EXPECT_EQ(s.cursor.selectionStart(), s.layout.lineStart(4));
    EXPECT_EQ(s.cursor.selectionEnd(), s.layout.lineStart(4) + 4);
    s.cursor.release();
    s.cursor.dragTo(s.layout, kMargin, kMargin);
    EXPECT_EQ(s.cursor.selectionStart(), s.layout.lineStart(4));

    // Past the bottom edge the view scrolls while the button is held, and stops on release.
    Session tall(std::string(100, 'x'), 40, 5);
    tall.cursor.press(tall.layout, kMargin, kMargin, false);
    EXPECT_TRUE(tall.cursor.autoScroll(tall.layout, kMargin, 200));
    EXPECT_GT(tall.layout.topLine(), 0U);
    tall.cursor.release();
    const std::size_t top = tall.layout.topLine();
    EXPECT_FALSE(tall.cursor.autoScroll(tall.layout, kMargin, 200));
    EXPECT_EQ(tall.layout.topLine(), top);
}

TEST(FormRules, ScalingCentringAndFailureText)
{
    using namespace durvanik::form;
    EXPECT_EQ(fontHeightAt(96), 11);
    EXPECT_EQ(fontHeightAt(120), 14);
    EXPECT_EQ(fontHeightAt(144), 17);
    EXPECT_EQ(scaled(Rect{8, 96, 297, 89}, 13), (Rect{8, 96, 297, 89}));
    EXPECT_EQ(scaled(Rect{8, 96, 297, 89}, 16), (Rect{10, 118, 366, 110}));
    EXPECT_EQ(scaled(kClientSize, 15), (Size{360, 222}));
    EXPECT_EQ(designBounds("ConvertButton"), (Rect{8, 64, 297, 25}));
    EXPECT_EQ(designBounds("Other"), Rect{});

    EXPECT_EQ(centredPosition({1024, 768}, {321, 221}), (Point{351, 273}));
    EXPECT_EQ(centredPosition({300, 100}, {321, 221}), (Point{0, 0}));

    EXPECT_EQ(failureText(std::u16string_view(u"Out of memory")), u"Out of memory.");
    EXPECT_EQ(failureText(std::wstring_view(L"Done.")), L"Done.");
    EXPECT_EQ(failureText(std::string_view("Stop!")), "Stop!");
    EXPECT_EQ(failureText(std::string_view("")), "");
}

TEST(FailureReport, AReportCannotFailNorNest)
{
    using namespace durvanik::form;
    int shown = 0;
    reportOnce([&] {
        ++shown;
        // A failure while the report is up is not reported again.
        reportOnce([&] { ++shown; });
        throw std::bad_alloc(); // and one in the report itself goes no further
    });
    EXPECT_EQ(shown, 1);
    reportOnce([&] { ++shown; });
    EXPECT_EQ(shown, 2);

    EXPECT_EQ(failureMessage(std::make_exception_ptr(std::bad_alloc())),
              "There is not enough memory to complete this command");
    EXPECT_EQ(failureMessage(std::make_exception_ptr(std::runtime_error("disk"))), "disk");
    EXPECT_EQ(failureMessage(std::make_exception_ptr(42)), "An unexpected error occurred");
}

} // namespace
