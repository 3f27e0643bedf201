/*
 * Feeds Qt's events to the shared output view and gives it the measures it lays text out with. Key
 * presses go through viewKey() twice, first when Qt asks whether a shortcut should yield and again
 * when the press is delivered, so both steps judge a key by one table. updateMetrics() hands the
 * font's ascent to the platform and its advances and line spacing to the view, at construction and
 * on a font change. Scrolling runs both ways between bar and view, and settingScrollBar() keeps
 * one from echoing the other.
 */
#include "QtSourceView.h"

#include <algorithm>
#include <optional>

#include <QAccessible>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QWheelEvent>
#include <QtMath>

#include "QtSourceViewAccessible.h"

namespace view = durvanik::view;

namespace {

// A key press cut down to what the view decides by; a press with further modifiers held never
// becomes one.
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
    // Qt::Key_Copy has no entry, so event() and keyPressEvent() test for it themselves.
    static constexpr std::pair<int, view::Key> kKeys[] = {
        {Qt::Key_Left, view::Key::Left},     {Qt::Key_Right, view::Key::Right},
        {Qt::Key_Up, view::Key::Up},         {Qt::Key_Down, view::Key::Down},
        {Qt::Key_PageUp, view::Key::PageUp}, {Qt::Key_PageDown, view::Key::PageDown},
        {Qt::Key_Home, view::Key::Home},     {Qt::Key_End, view::Key::End},
        {Qt::Key_A, view::Key::A},           {Qt::Key_C, view::Key::C},
        {Qt::Key_Insert, view::Key::Insert},
    };
    // Qt marks keys of the number pad with a modifier of their own; left in, it would make the
    // test below turn away the pad's arrows, Home and End.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const auto found = std::find_if(std::begin(kKeys), std::end(kKeys),
                                    [&](const auto &entry) { return entry.first == event.key(); });
    // Alt or Meta held leaves the key to the window: Ctrl+Shift+End becomes {End, true, true},
    // while Alt+Left gives none.
    if (found == std::end(kKeys) || (modifiers & ~(Qt::ControlModifier | Qt::ShiftModifier))) {
        return std::nullopt;
    }
    return ViewKey{found->second, bool(modifiers & Qt::ControlModifier),
                   bool(modifiers & Qt::ShiftModifier)};
}

} // namespace

QtSourceView::QtSourceView(QWidget *parent)
    : QAbstractScrollArea(parent),
      m_clicks(QGuiApplication::styleHints()->mouseDoubleClickInterval(),
               QGuiApplication::styleHints()->mouseDoubleClickDistance())
{
    // A function's static is initialised once, so the factory is installed by the first view made
    // and not again by later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleSourceView);
        return true;
    }();
    (void)factoryInstalled;

    // Comes before updateMetrics(), the first call here that reaches into the view.
    m_platform.serve(m_view);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    viewport()->setCursor(Qt::IBeamCursor);
    // One step of the bar is one unit of scrollTo(), which is given the bar's value unchanged.
    verticalScrollBar()->setSingleStep(1);
    updateMetrics();
}

QRect QtSourceView::characterRect(std::size_t offset) const
{
    const std::optional<view::Box> box = m_view.layout().characterBox(offset);
    if (!box) {
        return {};
    }
    // Rounded outwards to whole pixels: x 12.6 and width 7.2 give 12 and 8. The width is at least
    // 1 because an empty rectangle means "not shown" to callers, and a character without an
    // advance must not look like that.
    return {qFloor(box->x), box->y, std::max(1, qCeil(box->width)), box->height};
}

void QtSourceView::updateMetrics()
{
    QFont f = font();
    // Without kerning, a row's width is the sum of its characters' advances, so selection,
    // caret and hit-testing agree with what is drawn.
    f.setKerning(false);
    // Set on the viewport and not on this widget, whose own font change would send the FontChange
    // event that leads back here.
    viewport()->setFont(f);
    const QFontMetricsF metrics(f);
    view::SourceLayout::Advances advances{};
    for (std::size_t c = 0; c < advances.size(); ++c) {
        // The source is shown as Latin-1, whose codes equal the first Unicode values, so the index
        // serves as the character. Advances stay fractional; rounding them here would add up along
        // a row.
        advances[c] = metrics.horizontalAdvance(QChar(char16_t(c)));
    }
    m_platform.setAscent(qCeil(metrics.ascent()));
    // Rounded up, so that rows are a whole number of pixels high and not lower than the font asks:
    // 15.2 becomes 16.
    m_view.setMetrics(advances, qCeil(metrics.lineSpacing()));
}

bool QtSourceView::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // The view's keys are claimed before shortcuts of the window.
        const auto *key = static_cast<QKeyEvent *>(event);
        const std::optional<ViewKey> k = viewKey(*key);
        // Accepting the override makes Qt deliver the key as an ordinary press, which
        // keyPressEvent() then handles. takesKey() is asked with the key alone, and nothing is
        // carried out yet.
        if (key->key() == Qt::Key_Copy ||
            (k && view::SourceView::takesKey(k->key, k->control, k->shift))) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::FontChange) {
        updateMetrics();
    }
    return QAbstractScrollArea::event(event);
}

void QtSourceView::paintEvent(QPaintEvent *)
{
    // A scroll area's paint events are its viewport's, so the painter has to open there and not on
    // this widget.
    QPainter painter(viewport());
    m_platform.paint(painter);
}

void QtSourceView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The viewport's size, which leaves out the frame and the scroll bar, is the room the text
    // really has.
    m_view.resize(viewport()->width(), viewport()->height());
}

void QtSourceView::scrollContentsBy(int, int)
{
    // The scroll bar moved by the user; a move the view made itself needs nothing more.
    if (!m_platform.settingScrollBar()) {
        // A negative value would turn into a huge row number in the unsigned type.
        m_view.scrollTo(std::size_t(std::max(0, verticalScrollBar()->value())));
    }
}

void QtSourceView::keyPressEvent(QKeyEvent *event)
{
    const std::optional<ViewKey> k = viewKey(*event);
    if (event->key() == Qt::Key_Copy) {
        m_view.copy();
    } else if (!k || !m_view.key(k->key, k->control, k->shift)) {
        // Qt passes an ignored key on to the parent widget; that is how Tab and Escape get past
        // this box.
        event->ignore();
    }
}

void QtSourceView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    leftPress(*event);
}

void QtSourceView::leftPress(const QMouseEvent &event)
{
    const double x = event.position().x();
    const int y = event.position().toPoint().y();
    // Qt sends a double-click event in place of the second press, so both handlers come here and
    // the counter sees the whole run of presses. It is also told when Qt itself judged the press a
    // double click.
    m_view.mousePress(x, y, event.modifiers() & Qt::ShiftModifier,
                      m_clicks.press(double(event.timestamp()), x, y,
                                     event.type() == QEvent::MouseButtonDblClick));
}

void QtSourceView::mouseMoveEvent(QMouseEvent *event)
{
    // buttons() tells what is held down; button() names no button on a move.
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
        leftPress(*event);
    }
}

// The view's own rule with the desktop's lines a notch. The box wraps its lines: a sideways
// turn has nothing to scroll, and goes on to the window.
void QtSourceView::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore();
        return;
    }
    // The turn is passed on unscaled, 120 for a notch of a common wheel, so smaller turns of finer
    // devices reach the view too. The line count is kept from going negative before it becomes
    // unsigned.
    m_view.wheel(delta, unsigned(std::max(0, QGuiApplication::styleHints()->wheelScrollLines())));
    event->accept();
}

void QtSourceView::contextMenuEvent(QContextMenuEvent *event)
{
    // A menu called up by key has no pointer position to open at, so the view is given none and
    // places it itself.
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
