#include "QtSourceView.h"

#include <algorithm>
#include <climits>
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

#include "QtSourceViewAccessible.h"
#include "SourceMimeData.h"

namespace view = durvanik::view;

namespace {

int toInt(std::size_t n)
{
    return int(std::min<std::size_t>(n, INT_MAX));
}

struct ViewKey
{
    view::Key key;
    bool control;
    bool shift;
};

// The view's name for a key press; none for keys it never takes (Tab, Escape, typing, access
// keys), which go on to the window.
std::optional<ViewKey> viewKey(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (modifiers & ~(Qt::ControlModifier | Qt::ShiftModifier)) {
        return std::nullopt;
    }
    static constexpr std::pair<int, view::Key> kKeys[] = {
        {Qt::Key_Left, view::Key::Left},     {Qt::Key_Right, view::Key::Right},
        {Qt::Key_Up, view::Key::Up},         {Qt::Key_Down, view::Key::Down},
        {Qt::Key_PageUp, view::Key::PageUp}, {Qt::Key_PageDown, view::Key::PageDown},
        {Qt::Key_Home, view::Key::Home},     {Qt::Key_End, view::Key::End},
        {Qt::Key_A, view::Key::A},           {Qt::Key_C, view::Key::C},
        {Qt::Key_Insert, view::Key::Insert},
    };
    for (const auto &[qtKey, key] : kKeys) {
        if (event.key() == qtKey) {
            return ViewKey{key, bool(modifiers & Qt::ControlModifier),
                           bool(modifiers & Qt::ShiftModifier)};
        }
    }
    return std::nullopt;
}

bool takes(const QKeyEvent &event)
{
    const std::optional<ViewKey> k = viewKey(event);
    return event.key() == Qt::Key_Copy ||
           (k && view::SourceView::takesKey(k->key, k->control, k->shift));
}

QRectF toQRectF(const view::Box &box)
{
    return {box.x, qreal(box.y), box.width, qreal(box.height)};
}

class PainterSurface final : public view::Surface
{
public:
    PainterSurface(QPainter &painter, const QPalette &palette, int ascent)
        : m_painter(painter), m_palette(palette), m_ascent(ascent)
    {}

    void fill(const view::Box &area, view::Colour colour) override
    {
        m_painter.fillRect(toQRectF(area), m_palette.brush(role(colour)));
    }
    void drawText(double x, int y, std::string_view text, view::Colour colour) override
    {
        m_painter.setPen(m_palette.color(role(colour)));
        m_painter.drawText(QPointF(x, y + m_ascent), QtSourceView::latin1(text));
    }

private:
    static QPalette::ColorRole role(view::Colour colour)
    {
        switch (colour) {
        case view::Colour::Background:
            return QPalette::Base;
        case view::Colour::Text:
            return QPalette::Text;
        case view::Colour::Highlight:
            return QPalette::Highlight;
        case view::Colour::HighlightedText:
            return QPalette::HighlightedText;
        }
        return QPalette::Text;
    }

    QPainter &m_painter;
    const QPalette &m_palette;
    int m_ascent;
};

} // namespace

QtSourceView::QtSourceView(QWidget *parent) : QAbstractScrollArea(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleSourceView);
        return true;
    }();
    (void)factoryInstalled;

    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    viewport()->setCursor(Qt::IBeamCursor);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    verticalScrollBar()->setSingleStep(1);
    updateMetrics();
}

QtSourceView::~QtSourceView() = default;

QRect QtSourceView::characterRect(std::size_t offset) const
{
    const std::optional<view::Box> box = m_view.layout().characterBox(offset);
    if (!box) {
        return {};
    }
    return {qFloor(box->x), box->y, std::max(1, qCeil(box->width)), box->height};
}

QRect QtSourceView::cursorRect() const
{
    const std::optional<view::Box> box = m_view.layout().caretBox(m_view.cursor().caret());
    if (!box) {
        return {};
    }
    const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    return {qFloor(box->x), box->y, width, box->height};
}

void QtSourceView::updateMetrics()
{
    QFont f = font();
    // Without kerning, a row's width is the sum of its characters' advances, so selection,
    // caret and hit-testing agree with what is drawn.
    f.setKerning(false);
    viewport()->setFont(f);
    const QFontMetricsF metrics(f);
    view::SourceLayout::Advances advances{};
    for (std::size_t c = 0; c < advances.size(); ++c) {
        advances[c] = metrics.horizontalAdvance(QChar(char16_t(c)));
    }
    m_ascent = qCeil(metrics.ascent());
    m_view.setMetrics(advances, qCeil(metrics.lineSpacing()));
}

void QtSourceView::invalidate()
{
    viewport()->update();
}

void QtSourceView::setScrollBar(const view::ScrollBar &bar)
{
    // Setting the range can move the value, which would come back through scrollContentsBy.
    m_syncingScrollBar = true;
    QScrollBar *scrollBar = verticalScrollBar();
    scrollBar->setRange(0, toInt(bar.maximum));
    scrollBar->setPageStep(toInt(bar.page));
    scrollBar->setValue(toInt(bar.position));
    m_syncingScrollBar = false;
}

void QtSourceView::scrollContentsBy(int, int)
{
    if (!m_syncingScrollBar) {
        m_view.scrollTo(std::size_t(std::max(0, verticalScrollBar()->value())));
    }
}

void QtSourceView::showCaret(const std::optional<view::Box> &caret)
{
    m_caret = caret;
    m_caretShown = true;
    const int flash = QApplication::cursorFlashTime();
    if (caret && flash > 0) {
        m_blinkTimer.start(flash / 2, this);
    } else {
        m_blinkTimer.stop();
    }
}

void QtSourceView::startTimer(view::ViewTimer, int milliseconds)
{
    m_autoScrollTimer.start(milliseconds, this);
}

void QtSourceView::stopTimer(view::ViewTimer)
{
    m_autoScrollTimer.stop();
}

void QtSourceView::putOnClipboard(view::ClipboardKind kind, view::SourceSpan span)
{
    QClipboard *clipboard = QApplication::clipboard();
    if (kind == view::ClipboardKind::Primary && !clipboard->supportsSelection()) {
        return;
    }
    clipboard->setMimeData(new SourceMimeData(std::move(span.source), span.start, span.end),
                           kind == view::ClipboardKind::Primary ? QClipboard::Selection
                                                                : QClipboard::Clipboard);
}

std::optional<view::MenuCommand> QtSourceView::showMenu(std::span<const view::MenuItem> items,
                                                        double x, int y)
{
    QMenu menu(this);
    std::optional<view::MenuCommand> chosen;
    for (const view::MenuItem &item : items) {
        if (item.separatorBefore) {
            menu.addSeparator();
        }
        QAction *action = menu.addAction(latin1(item.label));
        action->setShortcut(QKeySequence(latin1(item.shortcut)));
        action->setEnabled(item.enabled);
        connect(action, &QAction::triggered, this, [&chosen, &item] { chosen = item.command; });
    }
    menu.exec(viewport()->mapToGlobal(QPoint(qFloor(x), y)));
    return chosen;
}

void QtSourceView::tellAssistiveTechnology(view::ViewChange change)
{
    if (!QAccessible::isActive()) {
        return;
    }
    QAccessibleTextCursorEvent caretEvent(this, toInt(cursorPosition()));
    QAccessible::updateAccessibility(&caretEvent);
    if (change != view::ViewChange::Caret) {
        QAccessibleTextSelectionEvent selection(this, toInt(m_view.cursor().selectionStart()),
                                                toInt(m_view.cursor().selectionEnd()));
        QAccessible::updateAccessibility(&selection);
    }
}

void QtSourceView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    PainterSurface surface(painter, palette(), m_ascent);
    m_view.paint(surface);
    if (m_caret && m_caretShown) {
        QRectF caret = toQRectF(*m_caret);
        caret.setWidth(style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this));
        surface.fill({caret.x(), m_caret->y, caret.width(), m_caret->height}, view::Colour::Text);
    }
}

void QtSourceView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_view.resize(viewport()->width(), viewport()->height());
}

bool QtSourceView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // The view's keys are claimed before shortcuts of the window.
        if (takes(*static_cast<QKeyEvent *>(event))) {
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

void QtSourceView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Copy) {
        m_view.copy();
        return;
    }
    const std::optional<ViewKey> k = viewKey(*event);
    if (!k || !m_view.key(k->key, k->control, k->shift)) {
        event->ignore();
    }
}

void QtSourceView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_view.mousePress(event->position().x(), event->position().toPoint().y(),
                      event->modifiers() & Qt::ShiftModifier);
}

void QtSourceView::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton) {
        m_view.mouseMove(event->position().x(), event->position().toPoint().y());
    }
}

void QtSourceView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_view.mouseRelease();
    }
}

void QtSourceView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_view.mouseDoubleClick(event->position().x(), event->position().toPoint().y());
    }
}

void QtSourceView::contextMenuEvent(QContextMenuEvent *event)
{
    if (event->reason() == QContextMenuEvent::Keyboard) {
        m_view.contextMenu(std::nullopt);
    } else {
        m_view.contextMenu(std::pair{double(event->pos().x()), event->pos().y()});
    }
}

void QtSourceView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    m_view.focusIn();
}

void QtSourceView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_view.focusOut();
}

void QtSourceView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_blinkTimer.timerId()) {
        m_caretShown = !m_caretShown;
        viewport()->update();
    } else if (event->timerId() == m_autoScrollTimer.timerId()) {
        m_view.timerTick(view::ViewTimer::AutoScroll);
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}
