// The output view without any widget: rows and wrapping, points and offsets, every move at
// the edges, page moves over wrapped text, and the whole view over a fake platform (what is
// painted where, which timer runs, what reaches the clipboard and the menu). Every character is 6
// pixels wide and a row 10 pixels high, so the numbers can be worked out by hand.

#include "durvanik/form/FailureReport.h"
#include "durvanik/form/FormRules.h"
#include "durvanik/view/SourceCursor.h"
#include "durvanik/view/SourceLayout.h"
#include "durvanik/view/SourceView.h"

#include <gtest/gtest.h>

#include <new>
#include <ostream>
#include <stdexcept>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace {

using namespace durvanik::view;

constexpr int kAdvance = 6;
constexpr int kRowHeight = 10;

// A view showing `columns` characters a row and `rows` whole rows.
SourceLayout layoutOf(const std::string &input, int columns, int rows,
                      double unmeasuredAdvance = kAdvance)
{
    SourceLayout layout;
    SourceLayout::Advances advances{};
    advances.fill(unmeasuredAdvance);
    for (char c : SourceLayout::measuredCharacters()) {
        advances[static_cast<unsigned char>(c)] = kAdvance;
    }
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
    EXPECT_EQ(layout.rowsOfLine(6).front().start, layout.textSize());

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
    EXPECT_GT(checked, layout.textSize());
    // Above the first row is the first row; below the last, the end of the text.
    EXPECT_EQ(layout.positionAt(kMargin, -20).offset, 0U);
    EXPECT_EQ(layout.positionAt(kMargin, 1000).offset, layout.textSize());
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

// A front-end may measure the layout's characters alone: with every other advance absurd, the
// rows, carets, character boxes and selections of a text of every code stand where they do
// with every advance measured.
TEST(SourceLayout, ReadsOnlyTheAdvancesOfItsMeasuredCharacters)
{
    std::string input;
    for (int code = 0; code < 256; ++code) {
        input.push_back(static_cast<char>(code));
    }
    const SourceLayout measured = layoutOf(input, 12, 1000);
    const SourceLayout rest = layoutOf(input, 12, 1000, 1e6);
    const auto shapes = [](const SourceLayout &layout) {
        std::vector<double> out;
        layout.forEachVisibleRow([&](const PlacedRow &placed) {
            const Row &row = placed.row;
            const auto band = layout.selectionInRow(row, 0, layout.textSize());
            out.insert(out.end(), {double(placed.y), double(row.start), double(row.end),
                                   band ? band->right : -1});
            for (std::size_t offset = row.start; offset <= row.end; ++offset) {
                const auto box = layout.characterBox(offset);
                out.push_back(box ? box->x + box->width : -1);
            }
        });
        return out;
    };
    const std::vector<double> expected = shapes(measured);
    EXPECT_GT(expected.size(), measured.textSize()); // every row was on screen
    EXPECT_EQ(shapes(rest), expected);
}

TEST(SourceLayout, ScrollRangeAndEnsureVisible)
{
    SourceLayout layout = layoutOf(std::string(100, 'x'), 40, 5);
    // 105 lines; the last five rows are lines 100 to 104.
    EXPECT_EQ(layout.maxTopLine(), 100U);
    layout.ensureVisible({layout.textSize(), false});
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
    const std::size_t end = s.layout.textSize();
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
    EXPECT_EQ(s.cursor.selectionEnd(), s.layout.textSize());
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
    EXPECT_EQ(s.layout.source().text(s.cursor.selectionStart(), s.cursor.selectionEnd()), "78");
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

TEST(SourceCursor, TripleClickSelectsTheLineAndADragGoesByLines)
{
    Session s(kAB, 40, 20);
    const auto selected = [&] {
        return std::string(
            s.layout.source().text(s.cursor.selectionStart(), s.cursor.selectionEnd()));
    };
    const auto rowY = [](int row) { return kMargin + row * kRowHeight + 5; };
    s.cursor.tripleClick(s.layout, kMargin + 3 * kAdvance + 1, rowY(4));
    EXPECT_EQ(selected(), "7<78<89<.\n");
    s.cursor.dragTo(s.layout, kMargin + 1, rowY(5));
    EXPECT_EQ(selected(), "7<78<89<.\n}\n");
    s.cursor.dragTo(s.layout, kMargin + 1, rowY(2));
    EXPECT_EQ(selected(), "\n1<,2<.3<,4<,5<,6<,7<,8<.9<.\n7<78<89<.\n");
    EXPECT_EQ(s.cursor.caret().offset, s.cursor.selectionStart());
    s.cursor.release();

    // A wrapped line is selected whole from any of its rows; below the last line, nothing.
    Session wrapped(kAB, 10, 20);
    wrapped.cursor.tripleClick(wrapped.layout, kMargin + 1, rowY(4));
    EXPECT_EQ(std::string(wrapped.layout.source().text(wrapped.cursor.selectionStart(),
                                                       wrapped.cursor.selectionEnd())),
              "1<,2<.3<,4<,5<,6<,7<,8<.9<.\n");
    wrapped.cursor.tripleClick(wrapped.layout, kMargin + 1, rowY(15));
    EXPECT_FALSE(wrapped.cursor.hasSelection());
    EXPECT_EQ(wrapped.cursor.caret().offset, wrapped.layout.textSize());
}

TEST(ClickCounter, CountsPressesCloseInTimeAndPlace)
{
    struct Press
    {
        double time;
        double x;
        int y;
        bool platformDoubleClick;
        int clicks;
    };
    // 500 ms and 4 pixels, as the page has them.
    ClickCounter counter(500, 4);
    const Press presses[] = {
        {1000, 10, 10, false, 1}, // a first press
        {1100, 12, 10, false, 2}, // soon after and near: a double click
        {1200, 12, 14, false, 3}, // and a triple click
        {1300, 12, 14, false, 3}, // a fourth press keeps the line
        {1801, 12, 14, false, 1}, // too late
        {1900, 17, 14, false, 1}, // too far to the side
        {2000, 17, 19, false, 1}, // too far down
        {2100, 17, 19, false, 2}, // near enough again
        {2050, 17, 19, false, 1}, // the clock went back
        {3000, 40, 40, true, 2},  // the platform's own double click
        {3100, 40, 40, false, 3}, // and a press after it
    };
    for (const Press &p : presses) {
        EXPECT_EQ(counter.press(p.time, p.x, p.y, p.platformDoubleClick), p.clicks)
            << "at " << p.time;
    }
}

// A platform that records what the view asked of it.
struct FakePlatform final : SourceViewPlatform
{
    struct Fill
    {
        Box area;
        Colour colour;
    };
    struct Text
    {
        double x;
        int y;
        std::string text;
        Colour colour;
    };
    using Painted = std::variant<Fill, Text>;

    struct RecordingSurface final : Surface
    {
        std::vector<Painted> painted;
        void fill(const Box &area, Colour colour) override
        {
            painted.push_back(Fill{area, colour});
        }
        void drawText(double x, int y, std::string_view text, Colour colour) override
        {
            painted.push_back(Text{x, y, std::string(text), colour});
        }
    };

    void invalidate() override { ++invalidated; }
    void setScrollBar(const ScrollBar &bar) override { scrollBar = bar; }
    void showCaret(const std::optional<Box> &box) override { caret = box; }
    void startAutoScrollTimer(int milliseconds) override
    {
        timerInterval = milliseconds;
        ++timerStarts;
    }
    void stopAutoScrollTimer() override { timerInterval = 0; }
    void captureMouse(bool capture) override { captured = capture; }
    void putOnClipboard(ClipboardKind kind, SourceSpan span) override
    {
        if (kind == ClipboardKind::Primary) {
            ++primaryPuts;
        }
        (kind == ClipboardKind::Clipboard ? clipboard : primary) = std::move(span);
    }
    std::optional<MenuCommand> showMenu(std::span<const MenuItem> items, double x, int y) override
    {
        menu.assign(items.begin(), items.end());
        menuAt = {x, y};
        return menuChoice;
    }
    void tellAssistiveTechnology(ViewChange change) override { changes.push_back(change); }

    int invalidated = 0;
    ScrollBar scrollBar;
    std::optional<Box> caret;
    int timerInterval = 0; // 0 while stopped
    int timerStarts = 0;
    bool captured = false;
    std::optional<SourceSpan> clipboard;
    std::optional<SourceSpan> primary;
    int primaryPuts = 0;
    std::vector<MenuItem> menu;
    std::pair<double, int> menuAt;
    std::optional<MenuCommand> menuChoice;
    std::vector<ViewChange> changes;
};

// The whole view at `columns` characters a row and `rows` whole rows.
struct ViewSession
{
    FakePlatform platform;
    SourceView view{platform};

    ViewSession(const std::string &input, int columns, int rows)
    {
        SourceLayout::Advances advances{};
        advances.fill(kAdvance);
        view.setMetrics(advances, kRowHeight);
        view.resize(2 * kMargin + columns * kAdvance, kMargin + rows * kRowHeight);
        view.setSource(durvanik::ConvertText(durvanik::asCodes(input)));
    }
    std::vector<FakePlatform::Painted> paint() const
    {
        FakePlatform::RecordingSurface surface;
        view.paint(surface);
        return surface.painted;
    }
    static int rowY(int row) { return kMargin + row * kRowHeight; }
};

TEST(SourceView, PaintsTheRowsOnScreenAndTheSelectionOnlyWithTheFocus)
{
    ViewSession s(kAB, 40, 3);
    using Fill = FakePlatform::Fill;
    using Text = FakePlatform::Text;
    const auto texts = [](const std::vector<FakePlatform::Painted> &painted) {
        std::vector<std::string> out;
        for (const auto &p : painted) {
            if (const auto *t = std::get_if<Text>(&p)) {
                out.push_back(std::to_string(int(t->x)) + "," + std::to_string(t->y) + " " +
                              t->text);
            }
        }
        return out;
    };
    std::vector<FakePlatform::Painted> painted = s.paint();
    ASSERT_FALSE(painted.empty());
    const auto &background = std::get<Fill>(painted.front());
    EXPECT_EQ(background.colour, Colour::Background);
    EXPECT_EQ(background.area.width, 2 * kMargin + 40 * kAdvance);
    // The three rows that fit, at the margin; nothing below.
    EXPECT_EQ(texts(painted), (std::vector<std::string>{"4,4 {", "4,14 0<.", "4,24 "}));

    // "0<" selected: no band without the focus, then one band on the second row.
    s.view.setSelection(2, 4);
    EXPECT_EQ(s.paint().size(), painted.size());
    EXPECT_FALSE(s.platform.caret.has_value());
    s.view.focusIn();
    EXPECT_EQ(s.platform.caret->y, ViewSession::rowY(1));
    EXPECT_EQ(s.platform.caret->x, kMargin + 2 * kAdvance);
    painted = s.paint();
    ASSERT_EQ(painted.size(), 6U);
    const auto &band = std::get<Fill>(painted[3]);
    EXPECT_EQ(band.colour, Colour::Highlight);
    EXPECT_EQ(band.area.x, kMargin);
    EXPECT_EQ(band.area.y, ViewSession::rowY(1));
    EXPECT_EQ(band.area.width, 2 * kAdvance);
    EXPECT_EQ(band.area.height, kRowHeight);
    const auto &selected = std::get<Text>(painted[4]);
    EXPECT_EQ(selected.text, "0<");
    EXPECT_EQ(selected.colour, Colour::HighlightedText);
    s.view.focusOut();
    EXPECT_FALSE(s.platform.caret.has_value());
    EXPECT_EQ(s.paint().size(), 4U);
}

TEST(SourceView, KeysScrollBarAndWhatAssistiveTechnologyIsTold)
{
    ViewSession s(std::string(100, 'x'), 40, 5);
    EXPECT_EQ(s.platform.scrollBar, (ScrollBar{100, 5, 0}));
    EXPECT_EQ(s.platform.changes, std::vector<ViewChange>{ViewChange::Text});
    s.platform.changes.clear();

    EXPECT_FALSE(s.view.key(Key::A, false, false)); // typing is the window's
    // A move of the anchor is a change of the (empty) selection; a move of the caret alone
    // is not.
    EXPECT_TRUE(s.view.key(Key::Down, false, false));
    EXPECT_TRUE(s.view.key(Key::Down, false, true));
    EXPECT_TRUE(s.view.key(Key::Up, false, false)); // back to the anchor
    EXPECT_TRUE(s.view.key(Key::Home, true, false));
    EXPECT_TRUE(s.view.key(Key::Home, true, false)); // nothing moves: nothing to tell
    EXPECT_EQ(s.platform.changes,
              (std::vector<ViewChange>{ViewChange::Selection, ViewChange::Selection,
                                       ViewChange::Caret, ViewChange::Selection}));
    EXPECT_TRUE(s.view.key(Key::End, true, false));
    EXPECT_EQ(s.platform.scrollBar, (ScrollBar{100, 5, 100}));

    // Scrolling leaves the caret where it is, and stops at both ends.
    const std::size_t caret = s.view.cursor().caret().offset;
    s.view.scroll(ScrollRequest::Top);
    EXPECT_EQ(s.platform.scrollBar.position, 0U);
    s.view.scrollLines(-3);
    EXPECT_EQ(s.platform.scrollBar.position, 0U);
    s.view.scroll(ScrollRequest::PageDown);
    EXPECT_EQ(s.platform.scrollBar.position, 5U);
    s.view.scroll(ScrollRequest::LineUp);
    s.view.scrollLines(2);
    EXPECT_EQ(s.platform.scrollBar.position, 6U);
    s.view.scrollTo(1000);
    EXPECT_EQ(s.platform.scrollBar.position, 100U);
    EXPECT_EQ(s.view.cursor().caret().offset, caret);
}

TEST(SourceView, TheWheelAddsUpSmallTurnsAndScrollsByTheSetting)
{
    constexpr unsigned kPage = SourceView::kWheelPage;
    const struct
    {
        std::vector<int> deltas;
        unsigned linesPerNotch;
        std::size_t top; // from 50, in a view of 5 rows
    } cases[] = {
        {{120}, 3, 47},
        {{40, 40, 40}, 3, 47}, // a touchpad's thirds of a notch
        {{10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, 3, 47},
        {{40, 40}, 3, 48},
        {{-120}, 3, 53},
        {{-20, -20, -20}, 3, 51}, // the rest of 20 waits
        {{30, 30, -30}, 3, 49},   // a turn back drops what the other way left
        {{120}, 1, 49},
        {{120}, 0, 50},
        // A page a notch, as the view's own Page Up and Page Down go.
        {{120}, kPage, 46},
        {{60, 60}, kPage, 46},
        {{-240}, kPage, 60},
    };
    for (const auto &c : cases) {
        ViewSession s(std::string(100, 'x'), 40, 5);
        s.view.scrollTo(50);
        for (const int delta : c.deltas) {
            s.view.wheel(delta, c.linesPerNotch);
        }
        EXPECT_EQ(s.platform.scrollBar.position, c.top)
            << c.deltas.size() << " deltas of " << c.deltas.front() << ", " << c.linesPerNotch;
    }
}

TEST(SourceView, CopiesToTheClipboardAndSelectionsToThePrimary)
{
    ViewSession s(kAB, 40, 20);
    s.view.copy(); // nothing selected: the clipboard keeps what it had
    EXPECT_FALSE(s.platform.clipboard.has_value());
    s.view.setSelection(2, 5);
    EXPECT_TRUE(s.view.key(Key::C, true, false));
    ASSERT_TRUE(s.platform.clipboard.has_value());
    EXPECT_EQ(s.platform.clipboard->text(), "0<.");
    EXPECT_FALSE(s.platform.primary.has_value());

    EXPECT_TRUE(s.view.key(Key::A, true, false));
    EXPECT_EQ(s.platform.primary->text(), s.view.source().text());
    const std::string all(s.view.source().text());
    EXPECT_TRUE(s.view.key(Key::Insert, true, false));
    // What was copied outlives the view's text.
    s.view.setSource(durvanik::ConvertText(durvanik::asCodes("xyz")));
    EXPECT_EQ(s.platform.clipboard->text(), all);

    // A drag puts its selection on the primary when the button is let go.
    s.view.mousePress(kMargin, ViewSession::rowY(1) + 1, false);
    EXPECT_TRUE(s.platform.captured);
    s.view.mouseMove(kMargin + 2 * kAdvance, ViewSession::rowY(1) + 1);
    EXPECT_EQ(s.platform.primary->text(), all);
    s.view.mouseRelease();
    EXPECT_FALSE(s.platform.captured);
    EXPECT_EQ(s.platform.primary->text(), "0<");
}

// Every selection made from the keyboard reaches the primary, once for each change; a move
// that leaves the selection as it was, or that ends it, leaves the primary as it was.
TEST(SourceView, KeyboardSelectionsReachThePrimary)
{
    ViewSession s(kAB, 40, 20);
    s.view.key(Key::Down, false, true);
    s.view.key(Key::Down, false, true);
    ASSERT_TRUE(s.platform.primary.has_value());
    EXPECT_EQ(s.platform.primary->text(), "{\n0<.\n");
    EXPECT_EQ(s.platform.primaryPuts, 2);
    s.view.key(Key::Up, false, false);  // the selection ends; the primary keeps it
    s.view.key(Key::Home, false, true); // at the line's start already: nothing selected
    EXPECT_EQ(s.platform.primaryPuts, 2);
    EXPECT_EQ(s.platform.primary->text(), "{\n0<.\n");
    s.view.key(Key::End, false, true);
    EXPECT_EQ(s.platform.primary->text(), "0<.");
    s.view.key(Key::Right, true, true);
    EXPECT_EQ(s.platform.primaryPuts, 4);
}

TEST(SourceView, AutoScrollRunsOnlyWhileADragIsHeldPastAnEdge)
{
    ViewSession s(std::string(100, 'x'), 40, 5);
    s.view.mousePress(kMargin, kMargin, false);
    s.view.mouseMove(kMargin, 20);
    EXPECT_EQ(s.platform.timerStarts, 0);
    s.view.mouseMove(kMargin, 200);
    s.view.mouseMove(kMargin, 210); // already running: not restarted
    EXPECT_EQ(s.platform.timerInterval, SourceView::kAutoScrollInterval);
    EXPECT_EQ(s.platform.timerStarts, 1);
    const std::size_t dragged = s.platform.scrollBar.position;
    s.view.autoScrollTick();
    s.view.autoScrollTick();
    EXPECT_GT(s.platform.scrollBar.position, dragged);
    EXPECT_GT(s.view.cursor().selectionEnd(), s.view.layout().lineStart(dragged + 5));
    s.view.mouseMove(kMargin, 20); // back inside
    EXPECT_EQ(s.platform.timerInterval, 0);

    s.view.mouseMove(kMargin, -5);
    EXPECT_EQ(s.platform.timerStarts, 2);
    s.view.mouseRelease();
    EXPECT_EQ(s.platform.timerInterval, 0);
    const std::size_t top = s.platform.scrollBar.position;
    s.view.autoScrollTick(); // a tick already queued changes nothing
    EXPECT_EQ(s.platform.scrollBar.position, top);

    // A new result during a drag ends the drag, its timer and its capture.
    s.view.mousePress(kMargin, kMargin, false);
    s.view.mouseMove(kMargin, 200);
    s.view.setSource(durvanik::ConvertText(durvanik::asCodes(std::string(100, 'y'))));
    EXPECT_EQ(s.platform.timerInterval, 0);
    EXPECT_FALSE(s.platform.captured);
    EXPECT_FALSE(s.view.cursor().dragging());
    s.view.mouseMove(kMargin, 200);
    EXPECT_EQ(s.platform.scrollBar.position, 0U);
    EXPECT_FALSE(s.view.cursor().hasSelection());
}

TEST(SourceView, ContextMenuOffersCopyAndSelectAll)
{
    ViewSession s(kAB, 40, 20);
    s.platform.menuChoice = MenuCommand::SelectAll;
    s.view.contextMenu(std::pair{10.0, 12});
    ASSERT_EQ(s.platform.menu.size(), 2U);
    EXPECT_EQ(s.platform.menu[0].label, "&Copy");
    EXPECT_EQ(s.platform.menu[0].shortcut, "Ctrl+C");
    EXPECT_FALSE(s.platform.menu[0].enabled);
    EXPECT_EQ(s.platform.menu[1].label, "Select &All");
    EXPECT_TRUE(s.platform.menu[1].enabled);
    EXPECT_TRUE(s.platform.menu[1].separatorBefore);
    EXPECT_EQ(s.platform.menuAt, (std::pair{10.0, 12}));
    EXPECT_EQ(s.view.selectedText(), s.view.source().text());

    // From the keyboard, the menu opens below the caret; Copy is offered and copies.
    s.platform.menuChoice = MenuCommand::Copy;
    s.view.setSelection(2, 5);
    s.view.contextMenu(std::nullopt);
    EXPECT_TRUE(s.platform.menu[0].enabled);
    EXPECT_EQ(s.platform.menuAt, (std::pair{double(kMargin + 3 * kAdvance), ViewSession::rowY(2)}));
    EXPECT_EQ(s.platform.clipboard->text(), "0<.");

    // An empty view offers neither.
    s.view.setSource(durvanik::SourceText());
    s.platform.menuChoice.reset();
    s.view.contextMenu(std::nullopt);
    EXPECT_FALSE(s.platform.menu[0].enabled);
    EXPECT_FALSE(s.platform.menu[1].enabled);
}

TEST(SourceView, ATouchHeldSelectsTheWordOrKeepsTheSelectionAndOffersTheMenu)
{
    ViewSession s(kAB, 40, 20);
    s.platform.menuChoice = MenuCommand::Copy;
    const double x = kMargin + 3 * kAdvance + 1; // on "78" in "7<78<89<."
    s.view.touchHold(x, ViewSession::rowY(4) + 5);
    EXPECT_EQ(s.platform.menuAt, (std::pair{x, ViewSession::rowY(4) + 5}));
    EXPECT_TRUE(s.platform.menu[0].enabled);
    ASSERT_TRUE(s.platform.clipboard);
    EXPECT_EQ(s.platform.clipboard->text(), "78");
    // No drag is left running: a move after it changes nothing.
    s.view.mouseMove(kMargin, ViewSession::rowY(1));
    EXPECT_EQ(s.view.selectedText(), "78");

    // Inside a selection, a hold keeps it and offers the menu on it: what the menu's Select
    // All chose is copied whole. Outside it, the word there is selected.
    s.platform.menuChoice = MenuCommand::SelectAll;
    s.view.touchHold(x, ViewSession::rowY(4) + 5);
    s.platform.menuChoice = MenuCommand::Copy;
    s.view.touchHold(kMargin + 1, ViewSession::rowY(1) + 5);
    EXPECT_EQ(s.platform.clipboard->text(),
              "{\n0<.\n\n1<,2<.3<,4<,5<,6<,7<,8<.9<.\n7<78<89<.\n}\n");
    s.view.setSelection(0, 4); // "{\n0<"
    s.view.touchHold(x, ViewSession::rowY(4) + 5);
    EXPECT_EQ(s.platform.clipboard->text(), "78");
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
    const Placement placed = placeForm(16);
    EXPECT_EQ(placed.controls[kOutputMemo], (Rect{10, 118, 366, 110}));
    EXPECT_EQ(placed.controls[kConvertButton], (Rect{10, 79, 366, 31}));
    EXPECT_EQ(placed.client, (Size{384, 236}));
    EXPECT_EQ(placeForm(13).controls[kInputMemo], (Rect{8, 8, 297, 49}));

    // On a phone's screen, 390 wide and 700 high, with a "0" 19 pixels high: the scaled
    // margins, the button a finger high, the output box down to the bottom margin.
    const Placement phone = placeFormFilling(19, {390, 700});
    EXPECT_EQ(phone.controls[kInputMemo], (Rect{12, 12, 366, 72}));
    EXPECT_EQ(phone.controls[kConvertButton], (Rect{12, 94, 366, 44}));
    EXPECT_EQ(phone.controls[kOutputMemo], (Rect{12, 148, 366, 540}));
    EXPECT_EQ(phone.client, (Size{390, 700}));
    // A screen too low for the output box's own height: the form grows past it.
    EXPECT_EQ(placeFormFilling(19, {390, 200}).controls[kOutputMemo], (Rect{12, 148, 366, 130}));

    EXPECT_EQ(centredPosition({1024, 768}, {321, 221}), (Point{351, 273}));
    EXPECT_EQ(centredPosition({300, 100}, {321, 221}), (Point{0, 0}));

    EXPECT_EQ(failureText(std::u16string_view(u"Out of memory")), u"Out of memory.");
    EXPECT_EQ(failureText(std::wstring_view(L"Done.")), L"Done.");
    EXPECT_EQ(failureText(std::string_view("Stop!")), "Stop!");
    EXPECT_EQ(failureText(std::string_view("")), "");
}

TEST(FormRules, AccessKeys)
{
    using namespace durvanik::form;
    const std::string_view caption = kControls[kConvertButton].caption;
    EXPECT_EQ(accessKey(caption), 'c');
    EXPECT_EQ(accessKey("Fish && &Chips"), 'c');
    EXPECT_EQ(accessKey("No key && none"), std::nullopt);
    EXPECT_EQ(accessKey("Trailing &"), std::nullopt);

    // What a control shows: every mark taken out, the first marked letter underlined.
    const struct
    {
        std::string_view caption;
        ShownCaption shown;
    } shownCases[] = {
        {caption, {"Convert Text to DuRvAnIk Source", 0}},
        {"Fish && &Chips", {"Fish & Chips", 7}},
        {"No key && none", {"No key & none", std::nullopt}},
        {"Trailing &", {"Trailing &", std::nullopt}},
        {"&One &Two", {"One Two", 0}},
        {"", {"", std::nullopt}},
    };
    for (const auto &c : shownCases) {
        EXPECT_EQ(shownCaption(c.caption), c.shown) << c.caption;
    }

    const struct
    {
        char letter;
        bool alt, control, focused, presses;
    } cases[] = {
        {'c', true, false, false, true},   // Alt+C anywhere
        {'C', true, false, false, true},   // Alt+Shift+C
        {'c', false, false, true, true},   // C on the button
        {'C', false, false, true, true},   // Shift+C on the button
        {'c', false, false, false, false}, // C typed in a box
        {'c', false, true, true, false},   // Ctrl+C is never an access key
        {'c', true, true, false, false},   {'x', true, false, true, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(pressesAccessKey(caption, c.letter, c.alt, c.control, c.focused), c.presses)
            << c.letter << c.alt << c.control << c.focused;
    }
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
