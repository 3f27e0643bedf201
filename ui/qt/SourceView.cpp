/*
 * Shows a source text in a scroll area as read-only text with a caret, a selection, copying and a
 * context menu. m_layout holds the text, the font's measures and the top row, while m_cursor holds
 * the caret, the anchor and the state of a drag; the event handlers turn keys, mouse and timer
 * ticks into calls on these two. Cursor commands run inside changeCursor, which afterwards brings
 * the scroll bar, the blinking, the screen and assistive technology up to date. Painting only
 * reads this state. The layout needs its metrics before it can place anything, so the constructor
 * ends by measuring the font.
 */
#include "SourceView.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <utility>

#include <QAccessible>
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

#include "SourceMimeData.h"
#include "SourceViewAccessible.h"

namespace view = durvanik::view;

namespace {

QString latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

int toInt(std::size_t n)
{
    // Clamps rather than wraps: 3,000,000,000 becomes INT_MAX, 2,147,483,647, where a plain cast
    // would give a negative number.
    return int(std::min<std::size_t>(n, INT_MAX));
}

// The view's command for a key press; none for keys that go on to the window (Tab, Escape,
// typing, access keys).
std::optional<view::KeyCommand> commandFor(const QKeyEvent &event)
{
    // Keys of the numeric keypad carry an extra modifier, dropped here so that its arrows work
    // like the others. Any modifier left besides Ctrl and Shift, such as Alt in Alt+Left, means
    // the key is not for this view.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (modifiers & ~(Qt::ControlModifier | Qt::ShiftModifier)) {
        return std::nullopt;
    }
    view::Key key{};
    switch (event.key()) {
    case Qt::Key_Left:
        key = view::Key::Left;
        break;
    case Qt::Key_Right:
        key = view::Key::Right;
        break;
    case Qt::Key_Up:
        key = view::Key::Up;
        break;
    case Qt::Key_Down:
        key = view::Key::Down;
        break;
    case Qt::Key_PageUp:
        key = view::Key::PageUp;
        break;
    case Qt::Key_PageDown:
        key = view::Key::PageDown;
        break;
    case Qt::Key_Home:
        key = view::Key::Home;
        break;
    case Qt::Key_End:
        key = view::Key::End;
        break;
    case Qt::Key_A:
        key = view::Key::A;
        break;
    case Qt::Key_C:
        key = view::Key::C;
        break;
    case Qt::Key_Insert:
        key = view::Key::Insert;
        break;
    // The dedicated Copy key is a command by itself, so Ctrl and Shift make no difference to it.
    case Qt::Key_Copy:
        return view::KeyCommand{view::Command::Copy};
    default:
        return std::nullopt;
    }
    return view::commandForKey(key, modifiers & Qt::ControlModifier, modifiers & Qt::ShiftModifier);
}

} // namespace

// Runs change once, between a reading of the old caret and anchor and the updates that depend on
// the new ones. Assistive technology hears of it only if one of the two moved. A selection from 4
// to 10 that collapses to a caret at 11 moves the anchor from 4 to 11, so the selection event is
// sent although nothing is selected any more.
template <typename Change>
void SourceView::changeCursor(Change change)
{
    const std::size_t oldCaret = cursorPosition();
    const std::size_t oldAnchor = anchorPosition();
    change();
    syncScrollBar();
    restartBlink();
    viewport()->update();
    if (cursorPosition() != oldCaret || anchorPosition() != oldAnchor) {
        notifyAccessibility(anchorPosition() != oldAnchor || hasSelection());
    }
}

SourceView::SourceView(QWidget *parent) : QAbstractScrollArea(parent)
{
    // The initialiser of a local static runs once per process, so further views do not install the
    // factory again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleSourceView);
        return true;
    }();
    (void)factoryInstalled;

    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // With the bar always there, the viewport's width does not depend on the length of the text.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    viewport()->setCursor(Qt::IBeamCursor);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    updateMetrics();
}

SourceView::~SourceView() = default;

void SourceView::setSource(durvanik::SourceText source)
{
    m_layout.setSource(std::move(source));
    // A drag in progress belongs to the old text; its auto-scroll must not go on.
    m_cursor.reset();
    m_autoScrollTimer.stop();
    syncScrollBar();
    viewport()->update();
    // This does not go through changeCursor, which would stay silent if the caret was already
    // where the reset puts it; a new text is always announced.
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

void SourceView::setSelection(std::size_t anchor, std::size_t caret)
{
    // ensureVisible belongs inside the change: changeCursor sets the scroll bar from the layout
    // afterwards and so picks up the new top row.
    changeCursor([&] {
        m_cursor.setSelection(m_layout, anchor, caret);
        m_layout.ensureVisible(m_cursor.caret());
    });
}

QString SourceView::selectedText() const
{
    return latin1(text().substr(m_cursor.selectionStart(),
                                m_cursor.selectionEnd() - m_cursor.selectionStart()));
}

void SourceView::copy() const
{
    if (hasSelection()) {
        QApplication::clipboard()->setMimeData(new SourceMimeData(
            m_layout.sharedSource(), m_cursor.selectionStart(), m_cursor.selectionEnd()));
    }
}

void SourceView::selectAll()
{
    changeCursor([&] { m_cursor.execute({view::Command::SelectAll}, m_layout); });
    setPrimarySelection();
}

QRect SourceView::characterRect(std::size_t offset) const
{
    const std::optional<view::Box> box = m_layout.characterBox(offset);
    if (!box) {
        return {};
    }
    // Rounded to whole pixels: x 10.6 becomes 10 and width 7.2 becomes 8. A box without width
    // still gets one pixel, so that the result is not taken for the empty rectangle returned
    // above.
    return {qFloor(box->x), box->y, std::max(1, qCeil(box->width)), box->height};
}

QRect SourceView::cursorRect() const
{
    const std::optional<view::Box> box = m_layout.caretBox(m_cursor.caret());
    if (!box) {
        return {};
    }
    const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    return {qFloor(box->x), box->y, width, box->height};
}

std::size_t SourceView::offsetAt(QPoint point) const
{
    return m_layout.positionAt(point.x(), point.y()).offset;
}

void SourceView::ensureVisible(std::size_t offset)
{
    m_layout.ensureVisible({offset, false});
    syncScrollBar();
    viewport()->update();
}

void SourceView::updateMetrics()
{
    QFont f = font();
    // Without kerning, a row's width is the sum of its characters' advances, so selection,
    // caret and hit-testing agree with what is drawn.
    f.setKerning(false);
    // A painter opened on the viewport starts with the viewport's font, so paintEvent draws with
    // the very font measured here.
    viewport()->setFont(f);
    const QFontMetricsF metrics(f);
    view::SourceLayout::Advances advances{};
    for (std::size_t c = 0; c < advances.size(); ++c) {
        // Latin-1 codes equal the first Unicode code points, so the table's index is the
        // character's byte in the text.
        advances[c] = metrics.horizontalAdvance(QChar(char16_t(c)));
    }
    // Rounding up keeps rows on whole pixels without overlap: a spacing of 16.3 gives rows 17
    // pixels high.
    m_layout.setMetrics(advances, qCeil(metrics.lineSpacing()));
    m_ascent = qCeil(metrics.ascent());
    syncScrollBar();
    viewport()->update();
}

void SourceView::syncScrollBar()
{
    QScrollBar *bar = verticalScrollBar();
    // The bar counts rows, not pixels: one step is one row, and its value is the number of the top
    // row.
    bar->setRange(0, toInt(m_layout.maxTopLine()));
    bar->setSingleStep(1);
    bar->setPageStep(toInt(m_layout.pageRows()));
    bar->setValue(toInt(m_layout.topLine()));
}

void SourceView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const QPalette &pal = palette();
    const bool focused = hasFocus();
    const std::size_t selStart = m_cursor.selectionStart();
    const std::size_t selEnd = m_cursor.selectionEnd();
    // The selection shows only while the view has the focus.
    const bool showSelection = focused && selStart != selEnd;
    const bool showCaret = focused && m_caretShown;
    const int caretWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    const int lineHeight = m_layout.lineHeight();
    const std::string_view all = text();

    m_layout.forEachVisibleRow([&](const view::PlacedRow &placed) {
        const view::Row &row = placed.row;
        const qreal baseline = placed.y + m_ascent;
        // Set anew for each row, since a selected part in the row before leaves the pen in the
        // highlighted text's colour.
        painter.setPen(pal.color(QPalette::Text));
        painter.drawText(QPointF(view::kMargin, baseline),
                         latin1(all.substr(row.start, row.end - row.start)));

        // The row is already drawn in full; its selected part is painted over it, background first
        // and then the same characters again. They land on the same spot because, without kerning,
        // a character's place does not depend on how the text is split.
        if (const auto part = m_layout.selectionInRow(row, selStart, selEnd);
            showSelection && part) {
            painter.fillRect(QRectF(part->left, placed.y, part->right - part->left, lineHeight),
                             pal.brush(QPalette::Highlight));
            painter.setPen(pal.color(QPalette::HighlightedText));
            painter.drawText(QPointF(part->left, baseline),
                             latin1(all.substr(part->start, part->end - part->start)));
        }

        // Drawn last, so that the highlight does not cover the caret. xInRow counts from the start
        // of the row and needs the margin added, whereas part->left is used as it is.
        if (showCaret && view::SourceLayout::rowHolds(row, m_cursor.caret())) {
            const qreal x = view::kMargin + m_layout.xInRow(row, m_cursor.caret().offset);
            painter.fillRect(QRectF(x, placed.y, caretWidth, lineHeight),
                             pal.brush(QPalette::Text));
        }
    });
}

void SourceView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_layout.setViewSize(viewport()->width(), viewport()->height());
    syncScrollBar();
}

void SourceView::scrollContentsBy(int, int)
{
    // The distances passed in are ignored: the bar already has its new value, which is the
    // absolute top row. The lower bound keeps a negative value from turning into a huge unsigned
    // one.
    m_layout.setTopLine(std::size_t(std::max(0, verticalScrollBar()->value())));
    viewport()->update();
}

void SourceView::setPrimarySelection() const
{
    QClipboard *clipboard = QApplication::clipboard();
    // An empty selection leaves the primary selection as it was, so a plain click does not take
    // away what was selected before.
    if (hasSelection() && clipboard->supportsSelection()) {
        clipboard->setMimeData(new SourceMimeData(m_layout.sharedSource(),
                                                  m_cursor.selectionStart(),
                                                  m_cursor.selectionEnd()),
                               QClipboard::Selection);
    }
}

void SourceView::restartBlink()
{
    m_caretShown = true;
    const int flash = QApplication::cursorFlashTime();
    // Starting a running timer begins its interval again, so the caret stays visible while keys
    // repeat. The flash time is a full cycle: 1000 ms gives a toggle every 500 ms.
    if (hasFocus() && flash > 0) {
        m_blinkTimer.start(flash / 2, this);
    } else {
        m_blinkTimer.stop();
    }
}

void SourceView::notifyAccessibility(bool selectionChanged) const
{
    if (!QAccessible::isActive()) {
        return;
    }
    // Qt's accessibility events take a non-const object, though sending them changes nothing in
    // the view's own state.
    auto *self = const_cast<SourceView *>(this);
    QAccessibleTextCursorEvent caretEvent(self, toInt(cursorPosition()));
    QAccessible::updateAccessibility(&caretEvent);
    if (selectionChanged) {
        QAccessibleTextSelectionEvent selection(self, toInt(m_cursor.selectionStart()),
                                                toInt(m_cursor.selectionEnd()));
        QAccessible::updateAccessibility(&selection);
    }
}

bool SourceView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // The view's keys are claimed before shortcuts of the window.
        if (commandFor(*static_cast<QKeyEvent *>(event))) {
            // Accepting the override makes Qt deliver the key as an ordinary press, which reaches
            // keyPressEvent, instead of triggering a shortcut such as the window's own Ctrl+C.
            event->accept();
            return true;
        }
        break;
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
    const std::optional<view::KeyCommand> command = commandFor(*event);
    if (!command) {
        // An ignored key press goes on to the parent widget.
        event->ignore();
        return;
    }
    // Copy moves no cursor and so stays out of changeCursor; SelectAll has its own method because
    // it also sets the primary selection.
    switch (command->command) {
    case view::Command::Copy:
        copy();
        return;
    case view::Command::SelectAll:
        selectAll();
        return;
    default: {
        changeCursor([&] { m_cursor.execute(*command, m_layout); });
        return;
    }
    }
}

void SourceView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    changeCursor([&] {
        m_lastDragPoint = event->position().toPoint();
        m_cursor.press(m_layout, event->position().x(), m_lastDragPoint.y(),
                       event->modifiers() & Qt::ShiftModifier);
    });
}

void SourceView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_cursor.dragging() || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    changeCursor([&] {
        m_lastDragPoint = event->position().toPoint();
        m_cursor.dragTo(m_layout, event->position().x(), m_lastDragPoint.y());
    });
    // Past the top or bottom edge, the view scrolls on by itself while the button is held.
    const bool outside = m_lastDragPoint.y() < 0 || m_lastDragPoint.y() >= viewport()->height();
    // A timer already running is left alone: moves arriving less than 50 ms apart would otherwise
    // keep putting off its tick. In a viewport 400 pixels high, y 399 is inside and y 400 outside.
    if (outside && !m_autoScrollTimer.isActive()) {
        m_autoScrollTimer.start(50, this);
    } else if (!outside) {
        m_autoScrollTimer.stop();
    }
}

void SourceView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_cursor.dragging()) {
        m_cursor.release();
        m_autoScrollTimer.stop();
        // Set once at the end of the drag rather than at each move, which would replace the
        // clipboard object over and over.
        setPrimarySelection();
    }
}

void SourceView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // Qt sends the second press of a double click here instead of to mousePressEvent.
    changeCursor([&] {
        m_cursor.doubleClick(m_layout, event->position().x(), event->position().toPoint().y());
    });
}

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
    // The menu lives on the stack and exec returns only when it has closed. Its shortcuts serve as
    // labels; the keys themselves are handled in keyPressEvent.
    menu.exec(event->globalPos());
}

void SourceView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Qt has already moved the focus when this event arrives, so hasFocus() is true in
    // restartBlink and the blinking starts.
    restartBlink();
    viewport()->update();
}

void SourceView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_blinkTimer.stop();
    // m_cursor is left alone, so the caret and selection reappear in place when the focus returns.
    m_caretShown = false;
    viewport()->update();
}

void SourceView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_blinkTimer.timerId()) {
        m_caretShown = !m_caretShown;
        viewport()->update();
    } else if (event->timerId() == m_autoScrollTimer.timerId()) {
        changeCursor([&] {
            // The last drag point lies outside the viewport, so each tick can carry the selection
            // on while the mouse rests. Once autoScroll returns false the ticks end; a later move
            // outside the edge starts them again.
            if (!m_cursor.autoScroll(m_layout, m_lastDragPoint.x(), m_lastDragPoint.y())) {
                m_autoScrollTimer.stop();
            }
        });
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}
