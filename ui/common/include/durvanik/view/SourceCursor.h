#pragma once

// The caret and the selection of the output view, and every command that moves them: keys,
// mouse presses, drags, double and triple clicks. Every front-end translates its events into
// these calls and paints what SourceLayout places; the rules of a native read-only text box
// live here once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "durvanik/view/SourceLayout.h"

namespace durvanik::view {

enum class Command : std::uint8_t
{
    CharLeft,
    CharRight,
    WordLeft,
    WordRight,
    RowUp,
    RowDown,
    PageUp,
    PageDown,
    LineStart,
    LineEnd,
    TextStart,
    TextEnd,
    SelectAll,
    Copy, // carried out by the view, which hands the text to the platform's clipboard
};

struct KeyCommand
{
    Command command;
    bool extend = false; // Shift held: the anchor stays and the selection grows or shrinks

    friend bool operator==(const KeyCommand &, const KeyCommand &) = default;
};

// The keys the view acts on, as each front-end names them.
enum class Key : std::uint8_t
{
    Left,
    Right,
    Up,
    Down,
    PageUp,
    PageDown,
    Home,
    End,
    A,
    C,
    Insert
};

// The command a key gives, with Control and Shift as held; none for keys that are not the
// view's (they go on to the window).
std::optional<KeyCommand> commandForKey(Key key, bool control, bool shift);

bool isWordChar(char c);
// The word around offset, as [start, end): a run of word characters, or the one other
// character there; empty at the end of the text.
std::pair<std::size_t, std::size_t> wordAt(const SourceText &text, std::size_t offset);
// The line around offset with its line break, as [start, end): a triple click's unit, and a
// sentence's and a paragraph's for assistive technology. Empty at the end of the text.
std::pair<std::size_t, std::size_t> lineAt(const SourceText &text, std::size_t offset);

// Counts the presses of a double or triple click as a text box does: a press within the
// platform's double-click time of the one before, and within its distance, adds one, up to
// three (further presses go on selecting the line); any other press counts one. Each
// front-end hands over its platform's time and distance and the time of each press; where
// the platform itself reports a press as the second of a double click, that is what it is.
class ClickCounter
{
public:
    ClickCounter(double intervalMs, double distance) : m_interval(intervalMs), m_distance(distance)
    {}
    int press(double timeMs, double x, int y, bool platformDoubleClick = false);

private:
    struct Press
    {
        double time = 0;
        double x = 0;
        int y = 0;
    };

    double m_interval;
    double m_distance;
    Press m_last;
    int m_count = 0;
};

class SourceCursor
{
public:
    Position caret() const { return m_caret; }
    std::size_t anchor() const { return m_anchor; }
    std::size_t selectionStart() const { return std::min(m_anchor, m_caret.offset); }
    std::size_t selectionEnd() const { return std::max(m_anchor, m_caret.offset); }
    bool hasSelection() const { return m_anchor != m_caret.offset; }
    bool dragging() const { return m_dragging; }

    // Back to the start of a new text, with no selection and no drag.
    void reset() { *this = SourceCursor(); }
    // Offsets beyond the text are taken as its end.
    void setSelection(const SourceLayout &layout, std::size_t anchor, std::size_t caret);

    // Carries out a command and scrolls the caret into view; Select All leaves the view where
    // it is, and Copy changes nothing here.
    void execute(const KeyCommand &command, SourceLayout &layout);

    // The left button pressed at a view point; with extend (Shift), the selection grows to it.
    void press(SourceLayout &layout, double x, int y, bool extend);
    // Selects the word at a view point; a drag that follows keeps the word selected.
    void doubleClick(SourceLayout &layout, double x, int y);
    // Selects the line at a view point with its line break; a drag that follows extends the
    // selection by whole lines.
    void tripleClick(SourceLayout &layout, double x, int y);
    // The button held and moved to a view point (possibly past the view's edges).
    void dragTo(SourceLayout &layout, double x, int y);
    void release() { m_dragging = false; }
    // While the button is held past the top or bottom edge, the view scrolls a line at a time
    // and the selection follows. Returns false once there is no drag to follow.
    bool autoScroll(SourceLayout &layout, double x, int y);

private:
    enum class Unit : std::uint8_t
    {
        Character,
        Word,
        Line
    };

    void moveTo(Position position, bool extend);
    // Where a move along the text (not up or down) puts the caret.
    Position targetOf(const KeyCommand &command, const SourceLayout &layout) const;
    void moveVertically(const KeyCommand &command, SourceLayout &layout);
    void moveRows(SourceLayout &layout, std::size_t count, bool down, bool extend);

    Position m_caret;
    std::size_t m_anchor = 0;
    // The x a run of moves up and down keeps to, as a native text box remembers it.
    std::optional<double> m_goalX;
    void selectUnit(SourceLayout &layout, std::size_t start, std::size_t end, Unit unit);

    // The word or line a double or triple click selected, kept while the drag that follows
    // extends from it.
    std::size_t m_unitStart = 0;
    std::size_t m_unitEnd = 0;
    Unit m_unit = Unit::Character;
    bool m_dragging = false;
};

} // namespace durvanik::view
