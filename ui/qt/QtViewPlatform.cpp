#include "QtViewPlatform.h"

#include <algorithm>
#include <climits>
#include <utility>

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QtMath>

#include "QtText.h"
#include "SelectionServer.h"
#include "SourceMimeData.h"
#include "TApplication.h"

namespace view = durvanik::view;

namespace {

using qttext::latin1;
using qttext::toInt;

QPalette::ColorRole roleOf(view::Colour colour)
{
    switch (colour) {
    case view::Colour::Background:
        return QPalette::Base;
    case view::Colour::Highlight:
        return QPalette::Highlight;
    case view::Colour::HighlightedText:
        return QPalette::HighlightedText;
    case view::Colour::Text:
        break;
    }
    return QPalette::Text;
}

QRectF toQRectF(const view::Box &box)
{
    // Braces refuse an implicit conversion from int to a floating type, hence the casts of y and
    // height.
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
        m_painter.fillRect(toQRectF(area), m_palette.brush(roleOf(colour)));
    }
    void drawText(double x, int y, std::string_view text, view::Colour colour) override
    {
        m_painter.setPen(m_palette.color(roleOf(colour)));
        // y is the top of the text, while QPainter wants the baseline: with y 40 and an ascent of
        // 12 the text is drawn at 52.
        m_painter.drawText(QPointF(x, y + m_ascent), latin1(text));
    }

private:
    QPainter &m_painter;
    const QPalette &m_palette;
    int m_ascent;
};

} // namespace

QtViewPlatform::QtViewPlatform(QAbstractScrollArea &area) : m_area(area)
{
    QObject::connect(&m_blink, &QTimer::timeout, &area, [this] {
        m_caretShown = !m_caretShown || m_blinkRests.hasExpired();
        if (m_blinkRests.hasExpired()) {
            m_blink.stop();
        }
        invalidate();
    });
    QObject::connect(&m_autoScroll, &QTimer::timeout, &area, [this] { m_view->autoScrollTick(); });
}

void QtViewPlatform::paint(QPainter &painter) const
{
    PainterSurface surface(painter, m_area.palette(), m_ascent);
    m_view->paint(surface);
    if (m_caret && m_caretShown) {
        const int width = m_area.style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, &m_area);
        surface.fill({m_caret->x, m_caret->y, double(width), m_caret->height}, view::Colour::Text);
    }
}

void QtViewPlatform::invalidate()
{
    m_area.viewport()->update();
}

void QtViewPlatform::setScrollBar(const view::ScrollBar &bar)
{
    // Changing the range or the value can make the scroll area report a scroll before these calls
    // return; the flag lets the receiver tell that from the user's scrolling. The range goes first
    // because setValue clamps to it: position 500 under an old maximum of 300 would end at 300.
    m_settingScrollBar = true;
    QScrollBar *scrollBar = m_area.verticalScrollBar();
    scrollBar->setRange(0, toInt(bar.maximum));
    scrollBar->setPageStep(toInt(bar.page));
    scrollBar->setValue(toInt(bar.position));
    m_settingScrollBar = false;
}

void QtViewPlatform::showCaret(const std::optional<view::Box> &caret)
{
    // Every change shows the caret at once, as a text box does, and the blinking starts anew.
    m_caret = caret;
    m_caretShown = true;
    const int flash = QApplication::cursorFlashTime();
    if (caret && flash > 0) {
        m_blink.start(flash / 2);
        m_blinkRests.setRemainingTime(durvanik::view::kCaretBlinksForMilliseconds);
    } else {
        m_blink.stop();
    }
}

void QtViewPlatform::startAutoScrollTimer(int milliseconds)
{
    m_autoScroll.start(milliseconds);
}

void QtViewPlatform::stopAutoScrollTimer()
{
    m_autoScroll.stop();
}

// Served by the program's own selection server where the display has one; by the toolkit's
// clipboard where it has not.
void QtViewPlatform::putOnClipboard(view::ClipboardKind kind, view::SourceSpan span)
{
    const bool primary = kind == view::ClipboardKind::Primary;
    if (selection::Server *server = TApplication::selectionServer();
        server != nullptr &&
        server->offer(primary ? selection::Kind::Primary : selection::Kind::Clipboard,
                      {span.source, span.start, span.end})) {
        return;
    }
    QClipboard *clipboard = QApplication::clipboard();
    if (!primary || clipboard->supportsSelection()) {
        clipboard->setMimeData(new SourceMimeData(std::move(span.source), span.start, span.end),
                               primary ? QClipboard::Selection : QClipboard::Clipboard);
    }
}

std::optional<view::MenuCommand> QtViewPlatform::showMenu(std::span<const view::MenuItem> items,
                                                          double x, int y)
{
    QMenu menu(&m_area);
    std::optional<view::MenuCommand> chosen;
    for (const view::MenuItem &item : items) {
        if (item.separatorBefore) {
            menu.addSeparator();
        }
        QAction *action = menu.addAction(latin1(item.label));
        action->setShortcut(QKeySequence(latin1(item.shortcut)));
        action->setEnabled(item.enabled);
        QObject::connect(action, &QAction::triggered, &menu,
                         [&chosen, command = item.command] { chosen = command; });
    }
    // exec returns only once the menu has closed, so the actions' reference to chosen stays valid;
    // closing without a choice leaves it empty.
    menu.exec(m_area.viewport()->mapToGlobal(QPoint(qFloor(x), y)));
    return chosen;
}

void QtViewPlatform::tellAssistiveTechnology(view::ViewChange change)
{
    if (!QAccessible::isActive()) {
        return;
    }
    const view::SourceCursor &cursor = m_view->cursor();
    QAccessibleTextCursorEvent caretEvent(&m_area, toInt(cursor.caret().offset));
    QAccessible::updateAccessibility(&caretEvent);
    if (change != view::ViewChange::Caret) {
        QAccessibleTextSelectionEvent selection(&m_area, toInt(cursor.selectionStart()),
                                                toInt(cursor.selectionEnd()));
        QAccessible::updateAccessibility(&selection);
    }
}
