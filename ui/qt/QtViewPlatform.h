#pragma once

// What the shared output view needs of Qt, over one scroll area: the painter, the scroll bar,
// the blinking caret, the auto-scroll timer, the clipboard and the X11 primary selection, the
// popup menu and the accessibility events.

#include <optional>

#include <QDeadlineTimer>
#include <QTimer>

#include "durvanik/view/SourceView.h"
#include "durvanik/view/SourceViewPlatform.h"

class QAbstractScrollArea;
class QPainter;

class QtViewPlatform final : public durvanik::view::SourceViewPlatform
{
public:
    explicit QtViewPlatform(QAbstractScrollArea &area);
    // The view this platform serves, for the timer's ticks; set once both exist.
    void serve(durvanik::view::SourceView &view) { m_view = &view; }

    // The font's ascent, where a row's text has its baseline.
    void setAscent(int ascent) { m_ascent = ascent; }
    // The view's rows, then the caret while it blinks on.
    void paint(QPainter &painter) const;
    // Whether a scroll bar change came from the view itself.
    bool settingScrollBar() const { return m_settingScrollBar; }

    void invalidate() override;
    void setScrollBar(const durvanik::view::ScrollBar &bar) override;
    void showCaret(const std::optional<durvanik::view::Box> &caret) override;
    void startAutoScrollTimer(int milliseconds) override;
    void stopAutoScrollTimer() override;
    void captureMouse(bool) override {} // Qt grabs the mouse for a pressed button by itself
    void putOnClipboard(durvanik::view::ClipboardKind kind,
                        durvanik::view::SourceSpan span) override;
    std::optional<durvanik::view::MenuCommand>
    showMenu(std::span<const durvanik::view::MenuItem> items, double x, int y) override;
    void tellAssistiveTechnology(durvanik::view::ViewChange change) override;

private:
    QAbstractScrollArea &m_area;
    durvanik::view::SourceView *m_view = nullptr;
    int m_ascent = 0;
    std::optional<durvanik::view::Box> m_caret;
    bool m_caretShown = false;
    bool m_settingScrollBar = false;
    QTimer m_blink;
    // When the caret stops blinking and rests, shown.
    QDeadlineTimer m_blinkRests;
    QTimer m_autoScroll;
};
