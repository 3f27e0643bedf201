/*
 * Draws a large read-only Latin-1 text in a scroll area, with a caret, selection, clipboard and
 * screen-reader access. Positions are offsets into the text; the selection lies between m_anchor
 * and m_caret, which are equal when nothing is selected. forEachRow cuts lines into rows on
 * demand, and painting, hit-testing and scrolling go through it, so they agree on where a
 * character stands. The scroll bar counts lines, not rows or pixels. Caret moves by key, mouse or
 * screen reader end in moveCaret, which scrolls, repaints and notifies. updateMetrics has to run
 * before any layout, because widths and line height come from it.
 */
#include "SourceView.h"

#include <algorithm>
#include <climits>
#include <utility>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QtMath>

namespace {

// The space around the text, as a plain-text box leaves it.
constexpr int kMargin = 4;

// One byte becomes one QChar, so an offset into the text is also an index into the string; a
// multi-byte decoding would break that match.
QString latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// Tests ASCII ranges only: a byte of 128 or more, such as an accented letter in Latin-1, counts as
// a non-word character.
bool isWordChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// The word around offset, as [start, end): a run of word characters, or the one other
// character there; empty at the end of the text.
std::pair<std::size_t, std::size_t> wordAt(std::string_view text, std::size_t offset)
{
    if (offset >= text.size()) {
        return {text.size(), text.size()};
    }
    if (!isWordChar(text[offset])) {
        return {offset, offset + 1};
    }
    std::size_t start = offset;
    std::size_t end = offset;
    while (start > 0 && isWordChar(text[start - 1])) {
        --start;
    }
    while (end < text.size() && isWordChar(text[end])) {
        ++end;
    }
    return {start, end};
}

// Qt's accessibility and scroll bar calls take int; an offset past INT_MAX is reported as INT_MAX
// rather than wrapping to a negative number.
int toInt(std::size_t offset)
{
    return int(std::min<std::size_t>(offset, INT_MAX));
}

// Screen readers reach the view as a read-only multi-line text. Every answer is computed from
// the offsets asked for; none walks or copies the whole text.
class SourceViewAccessible final : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit SourceViewAccessible(SourceView *view)
        : QAccessibleWidget(view, QAccessible::EditableText)
    {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface) {
            // The cast has to come before the conversion to void*, because the text interface is
            // the second base class and does not lie at the start of the object.
            return static_cast<QAccessibleTextInterface *>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    // Reports the ends in text order, whichever way the selection was made; an index other than 0,
    // or no selection, gives 0 and 0.
    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        if (index == 0 && view()->hasSelection()) {
            *start = toInt(std::min(view()->anchorPosition(), view()->cursorPosition()));
            *end = toInt(std::max(view()->anchorPosition(), view()->cursorPosition()));
        }
    }
    int selectionCount() const override { return view()->hasSelection() ? 1 : 0; }
    // The view holds a single selection, so adding one replaces the current one.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index == 0) {
            // Dropping the selection collapses it onto the caret, which stays where it is.
            view()->setSelection(view()->cursorPosition(), view()->cursorPosition());
        }
    }
    void setSelection(int index, int start, int end) override
    {
        if (index == 0) {
            view()->setSelection(clamp(start), clamp(end));
        }
    }
    int cursorPosition() const override { return toInt(view()->cursorPosition()); }
    void setCursorPosition(int position) override
    {
        view()->setSelection(clamp(position), clamp(position));
    }

    QString text(int start, int end) const override
    {
        const std::size_t s = clamp(start);
        // An end before start gives an empty string: for 8 and 5 the length is 5 - 5 = 0, where a
        // plain subtraction of the unsigned offsets would wrap.
        return latin1(view()->text().substr(s, clamp(end) - std::min(s, clamp(end))));
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *start,
                             int *end) const override
    {
        // The unit before is the one that holds s - 1, the last character ahead of the current
        // unit. When the current unit starts at 0 there is none, and -1 for both ends says so.
        const auto [s, e] = unitAt(clamp(offset), type);
        if (s == 0) {
            *start = *end = -1;
            return {};
        }
        return unitText(unitAt(s - 1, type), start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *start,
                            int *end) const override
    {
        const auto [s, e] = unitAt(clamp(offset), type);
        // Unit ends are exclusive, so e is already the first offset of the next unit, unless the
        // text stops there.
        if (e >= view()->text().size()) {
            *start = *end = -1;
            return {};
        }
        return unitText(unitAt(e, type), start, end);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *start,
                         int *end) const override
    {
        return unitText(unitAt(clamp(offset), type), start, end);
    }
    int characterCount() const override { return toInt(view()->text().size()); }

    QRect characterRect(int offset) const override
    {
        const QRect r = view()->characterRect(clamp(offset));
        // The view answers in viewport coordinates, while the accessibility interface works in
        // screen coordinates. An empty rectangle means the character is not on display and is
        // passed on unshifted.
        return r.isEmpty() ? r : r.translated(view()->viewport()->mapToGlobal(QPoint(0, 0)));
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return toInt(view()->offsetAt(view()->viewport()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int start, int) override { view()->ensureVisible(clamp(start)); }
    QString attributes(int, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        // The whole text is reported as one run without attributes, so a reader need not ask again
        // further on.
        return {};
    }

private:
    SourceView *view() const { return static_cast<SourceView *>(widget()); }

    std::size_t clamp(int offset) const
    {
        // Negative offsets are raised to 0 before the conversion, since -1 as std::size_t would be
        // the largest value and land at the end of the text. The text's size itself is allowed, as
        // the position after the last character.
        return std::min(std::size_t(std::max(offset, 0)), view()->text().size());
    }

    // The unit of text (character, word, line) that holds offset, as [start, end).
    std::pair<std::size_t, std::size_t> unitAt(std::size_t offset,
                                               QAccessible::TextBoundaryType type) const
    {
        const std::string_view text = view()->text();
        switch (type) {
        case QAccessible::CharBoundary:
            // At the end of the text this is the empty unit [size, size).
            return {offset, std::min(offset + 1, text.size())};
        case QAccessible::WordBoundary:
            return wordAt(text, offset);
        case QAccessible::NoBoundary:
            return {0, text.size()};
        default: {
            // Sentences and paragraphs are lines here; a line's unit includes its '\n'.
            const std::size_t s = text.rfind('\n', offset == 0 ? 0 : offset - 1);
            // The search runs back from offset - 1, so a '\n' at offset belongs to the line it
            // ends. In "ab\ncd", offset 2 gives [0, 3) and offset 4 gives [3, 5). Offset 0 is
            // tested separately because rfind would still look at position 0, and a '\n' there
            // would put the start after it.
            const std::size_t start = (offset == 0 || s == std::string_view::npos) ? 0 : s + 1;
            const std::size_t newline = text.find('\n', start);
            return {start, newline == std::string_view::npos ? text.size() : newline + 1};
        }
        }
    }

    QString unitText(std::pair<std::size_t, std::size_t> unit, int *start, int *end) const
    {
        *start = toInt(unit.first);
        *end = toInt(unit.second);
        return latin1(view()->text().substr(unit.first, unit.second - unit.first));
    }
};

// Qt calls the installed factories for an object that needs an interface; nullptr leaves objects
// of other classes to the rest of them. Qt's accessibility cache takes ownership of the returned
// interface.
QAccessibleInterface *accessibleSourceView(const QString &className, QObject *object)
{
    if (className == QLatin1String("SourceView")) {
        if (auto *view = qobject_cast<SourceView *>(object)) {
            return new SourceViewAccessible(view);
        }
    }
    return nullptr;
}

} // namespace

SourceView::SourceView(QWidget *parent) : QAbstractScrollArea(parent)
{
    // The initialiser of the static runs once however many views are built, so the factory is
    // installed a single time.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleSourceView);
        return true;
    }();
    (void)factoryInstalled;

    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // A bar that came and went would change the viewport's width, and with it the wrapping that
    // decides whether a bar is needed. Keeping it on breaks that circle. Rows wrap at the
    // viewport's width, so no horizontal bar is needed.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    viewport()->setCursor(Qt::IBeamCursor);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // Fills the width table and the line height, by which updateScrollBar divides.
    updateMetrics();
}

SourceView::~SourceView() = default;

// Caret and anchor go back to 0 because the old offsets could lie past the end of the new text,
// and a drag in progress ends so that further mouse moves do not select in it. The scroll range is
// computed from the new text before the view returns to the top.
void SourceView::setSource(durvanik::SourceText source)
{
    m_source = std::move(source);
    m_caret = m_anchor = 0;
    m_dragging = false;
    updateScrollBar();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    notifyAccessibility(true);
}

void SourceView::clear()
{
    setSource(durvanik::SourceText());
}

QString SourceView::toPlainText() const
{
    return latin1(text());
}

// The anchor is clamped here because moveCaret, told to keep it, clamps only the caret. Either end
// may come first in the text.
void SourceView::setSelection(std::size_t anchor, std::size_t caret)
{
    m_anchor = std::min(anchor, text().size());
    moveCaret(caret, true);
}

QString SourceView::selectedText() const
{
    const std::size_t start = std::min(m_anchor, m_caret);
    return latin1(text().substr(start, std::max(m_anchor, m_caret) - start));
}

void SourceView::copy() const
{
    // Qt's clipboard writes the platform's line breaks (CR LF on Windows) for "\n".
    if (hasSelection()) {
        QApplication::clipboard()->setText(selectedText());
    }
}

void SourceView::selectAll()
{
    m_anchor = 0;
    moveCaret(text().size(), true);
    // A mouse selection is published on button release; this one has no release, so it is
    // published here.
    setPrimarySelection();
}

// --- layout -----------------------------------------------------------------------------

void SourceView::updateMetrics()
{
    QFont f = font();
    // Without kerning, a row's width is the sum of its characters' advances, so selection,
    // caret and hit-testing agree with what is drawn.
    f.setKerning(false);
    // A painter opened on the viewport starts with the viewport's font, so this must be the same
    // font that is measured below.
    viewport()->setFont(f);
    const QFontMetricsF metrics(f);
    for (std::size_t c = 0; c < m_advance.size(); ++c) {
        // With one width kept per character code, laying out a row takes table lookups instead of
        // font calls. The index can serve as the Unicode code because Latin-1 codes equal the
        // first 256 code points.
        m_advance[c] = metrics.horizontalAdvance(QChar(char16_t(c)));
    }
    // Rounded up so that neighbouring rows do not overlap, and at least 1 because the page size is
    // found by dividing by it.
    m_lineHeight = std::max(1, qCeil(metrics.lineSpacing()));
    m_ascent = qCeil(metrics.ascent());
    updateScrollBar();
    viewport()->update();
}

qreal SourceView::widthOf(std::string_view s) const
{
    qreal width = 0;
    for (char c : s) {
        width += advance(c);
    }
    return width;
}

int SourceView::textWidth() const
{
    // The margin is taken off on both sides; the floor of 1 keeps the width positive in a viewport
    // narrower than the margins.
    return std::max(1, viewport()->width() - 2 * kMargin);
}

// Calls visit for the rows of one line, top to bottom, as half-open ranges of offsets into the
// whole text. The rows join without gaps, and the '\n' is in none of them. Breaks fall between any
// two characters, not at words: with 80 pixels available and characters 8 wide, a line of 25 gives
// rows of 10, 10 and 5. Visiting cannot be cut short, so a visitor that wants one row has to
// ignore the others itself.
template <typename Visit>
void SourceView::forEachRow(std::size_t line, Visit visit) const
{
    const std::size_t start = lineStart(line);
    const std::string_view content = lineText(line);
    const qreal available = textWidth();
    if (widthOf(content) <= available) {
        visit(Row{start, start + content.size()});
        return;
    }
    // Wrapped where the row is full; a row takes at least one character.
    std::size_t rowStart = 0;
    qreal x = 0;
    for (std::size_t i = 0; i < content.size(); ++i) {
        const qreal w = advance(content[i]);
        if (x + w > available && i > rowStart) {
            visit(Row{start + rowStart, start + i});
            rowStart = i;
            x = 0;
        }
        x += w;
    }
    visit(Row{start + rowStart, start + content.size()});
}

// At least 1: an empty line still yields one empty row, and so takes up height and can hold the
// caret.
std::size_t SourceView::rowCount(std::size_t line) const
{
    std::size_t rows = 0;
    forEachRow(line, [&rows](Row) { ++rows; });
    return rows;
}

// The nearer edge wins: on a character 8 pixels wide at the row's start, x = 3 gives column 0 and
// x = 4 gives column 1. A negative x gives 0, and an x past the last character gives the row's
// size.
std::size_t SourceView::columnAt(std::string_view row, qreal x) const
{
    qreal left = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const qreal w = advance(row[i]);
        if (x < left + w / 2) {
            return i;
        }
        left += w;
    }
    return row.size();
}

void SourceView::updateScrollBar()
{
    const int pageRows = std::max(1, (viewport()->height() - kMargin) / m_lineHeight);
    // The last lines that fill a page decide how far the view scrolls.
    std::size_t rows = 0;
    std::size_t first = lineCount();
    while (first > 0) {
        const std::size_t r = rowCount(first - 1);
        if (rows + r > std::size_t(pageRows)) {
            break;
        }
        rows += r;
        --first;
    }
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, toInt(first));
    bar->setSingleStep(1);
    bar->setPageStep(pageRows);
}

// Returns viewport coordinates, or an empty rectangle when the offset lies above the top line or
// its row does not fit above the viewport's lower edge.
QRect SourceView::characterRect(std::size_t offset) const
{
    const std::size_t line = lineOfOffset(offset);
    std::size_t top = std::size_t(verticalScrollBar()->value());
    if (line < top) {
        return {};
    }
    int y = kMargin;
    // Stopping at the viewport's height saves measuring every line down to a distant offset; y is
    // then already too low, and the check at the end rejects the rectangle.
    for (; top < line && y < viewport()->height(); ++top) {
        y += int(rowCount(top)) * m_lineHeight;
    }
    QRect rect;
    const std::size_t lineEnd = lineStart(line) + lineText(line).size();
    forEachRow(line, [&](Row row) {
        if (rect.isNull() && rowHolds(row, offset, lineEnd)) {
            const qreal x = kMargin + widthOf(text().substr(row.start, offset - row.start));
            // At a row's end there is no character to measure, so the width of a space stands in
            // for it.
            const qreal w = offset < row.end ? advance(text()[offset]) : advance(' ');
            rect = QRect(qFloor(x), y, std::max(1, qCeil(w)), m_lineHeight);
        }
        y += m_lineHeight;
    });
    return rect.bottom() < viewport()->height() ? rect : QRect();
}

// Gives the caret position nearest to a point in the viewport. A point above the first row counts
// as on that row, and one below the last row of the text gives the end of the text. A point below
// the viewport still works, since the walk goes on past its edge; dragging relies on this.
std::size_t SourceView::offsetAt(QPoint point) const
{
    std::size_t line = std::size_t(verticalScrollBar()->value());
    int y = kMargin;
    const int targetY = std::max(point.y(), kMargin);
    for (; line < lineCount(); ++line) {
        // SIZE_MAX means not found yet. It keeps the rows after the hit from overwriting the
        // result, since each of them lies below the target too.
        std::size_t found = SIZE_MAX;
        forEachRow(line, [&](Row row) {
            if (found == SIZE_MAX && targetY < y + m_lineHeight) {
                const std::string_view content = text().substr(row.start, row.end - row.start);
                found = row.start + columnAt(content, point.x() - kMargin);
            }
            y += m_lineHeight;
        });
        if (found != SIZE_MAX) {
            return found;
        }
    }
    return text().size();
}

void SourceView::ensureVisible(std::size_t offset)
{
    const std::size_t line = lineOfOffset(offset);
    QScrollBar *bar = verticalScrollBar();
    if (line < std::size_t(bar->value())) {
        bar->setValue(toInt(line));
        return;
    }
    // Lowest first line that still shows the whole of this line.
    const int pageRows = std::max(1, (viewport()->height() - kMargin) / m_lineHeight);
    std::size_t rows = rowCount(line);
    std::size_t first = line;
    // Stopping at the current top line means this branch can only scroll down.
    while (first > std::size_t(bar->value()) &&
           rows + rowCount(first - 1) <= std::size_t(pageRows)) {
        rows += rowCount(first - 1);
        --first;
    }
    if (first > std::size_t(bar->value())) {
        bar->setValue(toInt(first));
    }
}

// --- painting ---------------------------------------------------------------------------

void SourceView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const QPalette &pal = palette();
    const bool focused = hasFocus();
    const std::size_t selStart = std::min(m_anchor, m_caret);
    const std::size_t selEnd = std::max(m_anchor, m_caret);
    // The selection shows only while the view has the focus.
    const bool showSelection = focused && selStart != selEnd;
    const int caretWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);

    int y = kMargin;
    for (std::size_t line = std::size_t(verticalScrollBar()->value());
         line < lineCount() && y < viewport()->height(); ++line) {
        const std::size_t lineEnd = lineStart(line) + lineText(line).size();
        forEachRow(line, [&](Row row) {
            const std::string_view content = text().substr(row.start, row.end - row.start);
            const qreal baseline = y + m_ascent;
            painter.setPen(pal.color(QPalette::Text));
            // The whole row is drawn in the normal colour first; the selected part is then covered
            // by the highlight and drawn again on top.
            painter.drawText(QPointF(kMargin, baseline), latin1(content));

            // selStart may equal row.end, so that a selection starting right at a line's end still
            // gets the mark for its line break. For an empty line that mark is all there is to
            // show.
            if (showSelection && selStart <= row.end && selEnd > row.start) {
                const std::size_t s = std::max(selStart, row.start);
                const std::size_t e = std::min(selEnd, row.end);
                const qreal x0 = kMargin + widthOf(text().substr(row.start, s - row.start));
                qreal x1 = x0 + widthOf(text().substr(s, e - s));
                // A selected line break shows as a space-wide mark after the line.
                if (row.end == lineEnd && selEnd > lineEnd && lineEnd < text().size()) {
                    x1 += advance(' ');
                }
                const QRectF area(x0, y, x1 - x0, m_lineHeight);
                painter.fillRect(area, pal.brush(QPalette::Highlight));
                painter.setPen(pal.color(QPalette::HighlightedText));
                painter.drawText(QPointF(x0, baseline), latin1(text().substr(s, e - s)));
            }

            if (focused && m_caretShown && rowHolds(row, m_caret, lineEnd)) {
                const qreal x = kMargin + widthOf(text().substr(row.start, m_caret - row.start));
                painter.fillRect(QRectF(x, y, caretWidth, m_lineHeight), pal.brush(QPalette::Text));
            }
            y += m_lineHeight;
        });
    }
}

// The width decides the wrapping and the height the page size, so both feed into the scroll range.
void SourceView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBar();
}

void SourceView::scrollContentsBy(int, int)
{
    // The bar moves in lines, whose heights differ with their rows, so the contents are redrawn
    // rather than shifted by a pixel distance.
    viewport()->update();
}

// --- caret and selection ----------------------------------------------------------------

void SourceView::moveCaret(std::size_t offset, bool keepAnchor)
{
    // The old values are kept so that screen readers hear only of real changes. Without keepAnchor
    // the anchor follows the caret, which ends the selection; with it, the text between the two
    // becomes the selection.
    const std::size_t oldCaret = m_caret;
    const std::size_t oldAnchor = m_anchor;
    m_caret = std::min(offset, text().size());
    if (!keepAnchor) {
        m_anchor = m_caret;
    }
    ensureVisible(m_caret);
    // Restarting the blink shows the caret at once, so it does not vanish while it is being moved.
    restartBlink();
    viewport()->update();
    if (m_caret != oldCaret || m_anchor != oldAnchor) {
        notifyAccessibility(m_anchor != oldAnchor || keepAnchor);
    }
}

// Goes back over non-word characters first, then over the word before them. In "foo  bar", offset
// 5 passes the two spaces to 3 and ends at 0. Line breaks count as non-word characters, so the
// move crosses lines.
std::size_t SourceView::wordStart(std::size_t offset) const
{
    while (offset > 0 && !isWordChar(text()[offset - 1])) {
        --offset;
    }
    while (offset > 0 && isWordChar(text()[offset - 1])) {
        --offset;
    }
    return offset;
}

// The mirror of wordStart, ending after a word: in "foo  bar", offset 3 skips to 5 and ends at 8.
// Without a further word it ends at the text's end.
std::size_t SourceView::wordEnd(std::size_t offset) const
{
    const std::size_t size = text().size();
    while (offset < size && !isWordChar(text()[offset])) {
        ++offset;
    }
    while (offset < size && isWordChar(text()[offset])) {
        ++offset;
    }
    return offset;
}

void SourceView::selectWordAt(std::size_t offset)
{
    auto [start, end] = wordAt(text(), offset);
    if (end == start + 1 && text()[start] == '\n') {
        end = start; // a double-click past a line's end selects nothing
    }
    // These bounds outlast the double-click, because extendSelectionTo needs them for as long as
    // the drag goes on.
    m_wordAnchorStart = start;
    m_wordAnchorEnd = end;
    m_anchor = start;
    moveCaret(end, true);
}

void SourceView::extendSelectionTo(QPoint point)
{
    const std::size_t offset = offsetAt(point);
    if (!m_selectingWords) {
        moveCaret(offset, true);
        return;
    }
    // After a double-click the word stays selected while the drag extends the selection.
    if (offset < m_wordAnchorStart) {
        // The anchor switches to the word's far end so that the word stays inside. For a word at
        // [10, 14), dragging to 5 selects 5 to 14, dragging to 20 selects 10 to 20, and dragging
        // to 12 leaves 10 to 14.
        m_anchor = m_wordAnchorEnd;
        moveCaret(offset, true);
    } else {
        m_anchor = m_wordAnchorStart;
        moveCaret(std::max(m_wordAnchorEnd, offset), true);
    }
}

// Serves the select-and-middle-click clipboard of systems such as X11; where the platform has
// none, supportsSelection() is false and nothing happens.
void SourceView::setPrimarySelection() const
{
    QClipboard *clipboard = QApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection()) {
        clipboard->setText(selectedText(), QClipboard::Selection);
    }
}

void SourceView::restartBlink()
{
    m_caretShown = true;
    // The flash time covers a full on and off cycle, so the timer runs at half of it: 1000 ms
    // gives a toggle every 500 ms. A time of 0 or less means no blinking, and the caret then stays
    // shown.
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash > 0) {
        m_blinkTimer.start(flash / 2, this);
    } else {
        m_blinkTimer.stop();
    }
}

void SourceView::notifyAccessibility(bool selectionChanged) const
{
    // Leaves early when no assistive tool is listening, which spares each caret move the cost of
    // the events.
    if (!QAccessible::isActive()) {
        return;
    }
    // The events take a non-const object as their source, hence the cast in a const method.
    auto *self = const_cast<SourceView *>(this);
    QAccessibleTextCursorEvent caretEvent(self, toInt(m_caret));
    QAccessible::updateAccessibility(&caretEvent);
    if (selectionChanged) {
        QAccessibleTextSelectionEvent selection(self, toInt(std::min(m_anchor, m_caret)),
                                                toInt(std::max(m_anchor, m_caret)));
        QAccessible::updateAccessibility(&selection);
    }
}

// --- input ------------------------------------------------------------------------------

namespace {

// The standard keys the view acts on; they are claimed before shortcuts of the window.
constexpr QKeySequence::StandardKey kHandledKeys[] = {
    QKeySequence::Copy,
    QKeySequence::SelectAll,
    QKeySequence::MoveToNextChar,
    QKeySequence::MoveToPreviousChar,
    QKeySequence::MoveToNextWord,
    QKeySequence::MoveToPreviousWord,
    QKeySequence::MoveToNextLine,
    QKeySequence::MoveToPreviousLine,
    QKeySequence::MoveToNextPage,
    QKeySequence::MoveToPreviousPage,
    QKeySequence::MoveToStartOfLine,
    QKeySequence::MoveToEndOfLine,
    QKeySequence::MoveToStartOfDocument,
    QKeySequence::MoveToEndOfDocument,
    QKeySequence::SelectNextChar,
    QKeySequence::SelectPreviousChar,
    QKeySequence::SelectNextWord,
    QKeySequence::SelectPreviousWord,
    QKeySequence::SelectNextLine,
    QKeySequence::SelectPreviousLine,
    QKeySequence::SelectNextPage,
    QKeySequence::SelectPreviousPage,
    QKeySequence::SelectStartOfLine,
    QKeySequence::SelectEndOfLine,
    QKeySequence::SelectStartOfDocument,
    QKeySequence::SelectEndOfDocument,
};

} // namespace

// Accepting ShortcutOverride makes Qt send the key on as an ordinary key press, so keyPressEvent
// gets it even if the window has a shortcut on the same keys. A font change has to refresh the
// measurements, or rows would be laid out with the old widths.
bool SourceView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        auto *key = static_cast<QKeyEvent *>(event);
        for (auto standard : kHandledKeys) {
            if (key->matches(standard)) {
                event->accept();
                return true;
            }
        }
        break;
    }
    case QEvent::FontChange:
        updateMetrics();
        break;
    default:
        break;
    }
    return QAbstractScrollArea::event(event);
}

void SourceView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }

    // Up, Down and the page keys work on whole lines, not on wrapped rows, and the column is
    // counted from the line's start.
    const std::size_t line = lineOfOffset(m_caret);
    const std::size_t column = m_caret - lineStart(line);
    const auto atColumn = [this](std::size_t target, std::size_t col) {
        // A shorter target line puts the caret at its end: column 20 on a line of 5 characters
        // becomes column 5.
        return lineStart(target) + std::min(col, lineText(target).size());
    };
    const std::size_t lastLine = lineCount() - 1;
    const std::size_t page = std::size_t(std::max(1, verticalScrollBar()->pageStep()));
    const std::size_t selStart = std::min(m_anchor, m_caret);
    const std::size_t selEnd = std::max(m_anchor, m_caret);

    struct Move
    {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        std::size_t target;
        // Without Shift, a selection collapses to this end instead of moving from the caret.
        std::size_t collapsed;
    };
    // Every target is worked out before the key is known, so each must be valid for any caret
    // position. The minimums and the tests against 0 and lastLine keep them inside the text and
    // stop unsigned values from wrapping. SIZE_MAX in the last column means the key moves from the
    // caret even when text is selected.
    const Move moves[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar,
         std::min(m_caret + 1, text().size()), selEnd},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar,
         m_caret == 0 ? 0 : m_caret - 1, selStart},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, wordEnd(m_caret), SIZE_MAX},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, wordStart(m_caret),
         SIZE_MAX},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine,
         line < lastLine ? atColumn(line + 1, column) : m_caret, SIZE_MAX},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine,
         line > 0 ? atColumn(line - 1, column) : m_caret, SIZE_MAX},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage,
         atColumn(std::min(line + page, lastLine), column), SIZE_MAX},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage,
         atColumn(line > page ? line - page : 0, column), SIZE_MAX},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, lineStart(line),
         SIZE_MAX},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine,
         lineStart(line) + lineText(line).size(), SIZE_MAX},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, 0, SIZE_MAX},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, text().size(),
         SIZE_MAX},
    };
    for (const Move &m : moves) {
        if (event->matches(m.select)) {
            moveCaret(m.target, true);
            return;
        }
        if (event->matches(m.move)) {
            // With 2 to 5 selected, Right puts the caret at 5 and Left at 2; neither steps a
            // character further.
            const bool collapse = m.collapsed != SIZE_MAX && hasSelection();
            if (m.move == QKeySequence::MoveToNextPage ||
                m.move == QKeySequence::MoveToPreviousPage) {
                // The view is moved by a page along with the caret, before moveCaret runs; its
                // ensureVisible then corrects the position only if the caret's line is still out
                // of view. The bar limits the value to its range.
                QScrollBar *bar = verticalScrollBar();
                bar->setValue(m.move == QKeySequence::MoveToNextPage ? bar->value() + int(page)
                                                                     : bar->value() - int(page));
            }
            moveCaret(collapse ? m.collapsed : m.target, false);
            return;
        }
    }
    // Everything else (Tab, Escape, typing) is not this view's: it goes on to the window.
    event->ignore();
}

void SourceView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // A plain press ends word-wise selection; otherwise a drag after an earlier double-click would
    // still hold on to that word.
    m_selectingWords = false;
    m_dragging = true;
    m_lastDragPoint = event->position().toPoint();
    // With Shift the anchor stays, so the click extends the selection to the point; without it,
    // the press sets a new anchor for the drag.
    moveCaret(offsetAt(m_lastDragPoint), event->modifiers() & Qt::ShiftModifier);
}

void SourceView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    m_lastDragPoint = event->position().toPoint();
    extendSelectionTo(m_lastDragPoint);
    // Past the top or bottom edge, the view scrolls on by itself while the button is held.
    const bool outside = m_lastDragPoint.y() < 0 || m_lastDragPoint.y() >= viewport()->height();
    if (outside && !m_autoScrollTimer.isActive()) {
        // The check for a running timer matters: restarting it on every mouse move would keep
        // putting off the next tick.
        m_autoScrollTimer.start(50, this);
    } else if (!outside) {
        m_autoScrollTimer.stop();
    }
}

void SourceView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        m_autoScrollTimer.stop();
        // Published once, at the end of the drag, because each call copies the selected text.
        setPrimarySelection();
    }
}

void SourceView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // The release of the first click has already cleared m_dragging, so it is set again to let a
    // drag extend the word selection.
    m_dragging = true;
    m_selectingWords = true;
    selectWordAt(offsetAt(event->position().toPoint()));
}

// Both entries are enabled from the state at the time of opening, which is why the menu is built
// anew each time. The shortcuts set here show the keys beside the entries; the key presses
// themselves are handled in keyPressEvent.
void SourceView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copyAction = menu.addAction(tr("&Copy"), this, &SourceView::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    menu.addSeparator();
    QAction *selectAllAction = menu.addAction(tr("Select All"), this, &SourceView::selectAll);
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    selectAllAction->setEnabled(!text().empty());
    menu.exec(event->globalPos());
}

void SourceView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Starts the blinking again, which focusOutEvent stopped; the repaint brings back the
    // selection as well.
    restartBlink();
    viewport()->update();
}

void SourceView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // Stopping the timer saves repaints of a view that shows no caret, and the final update
    // removes both caret and selection from the screen.
    m_blinkTimer.stop();
    m_caretShown = false;
    viewport()->update();
}

// Tells the two timers apart by their ids; a timer that belongs to neither goes to the base class,
// which may have its own.
void SourceView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_blinkTimer.timerId()) {
        m_caretShown = !m_caretShown;
        viewport()->update();
    } else if (event->timerId() == m_autoScrollTimer.timerId()) {
        QScrollBar *bar = verticalScrollBar();
        bar->setValue(bar->value() + (m_lastDragPoint.y() < 0 ? -1 : 1));
        // A mouse held still outside the view sends no move events, so each tick scrolls a line up
        // or down and then selects up to the last known point again, which now lies over other
        // text.
        extendSelectionTo(m_lastDragPoint);
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}
