#pragma once

// The output view on Qt: the shared SourceView over a scroll area. This class only turns Qt's
// events into the view's calls and gives the view what is Qt's: the painter, the scroll bar,
// the timers, the clipboard, the menu and the accessibility events. The caret blinks as Qt's
// text boxes blink it.

#include <cstddef>
#include <optional>
#include <string_view>

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QRect>
#include <QString>

#include "durvanik/Conversion.h"
#include "durvanik/view/SourceView.h"

class QtSourceView final : public QAbstractScrollArea, private durvanik::view::SourceViewPlatform
{
    Q_OBJECT

public:
    explicit QtSourceView(QWidget *parent = nullptr);
    ~QtSourceView() override;

    const durvanik::view::SourceView &core() const { return m_view; }
    durvanik::view::SourceView &core() { return m_view; }

    void setSource(durvanik::SourceText source) { m_view.setSource(std::move(source)); }
    void clear() { setSource(durvanik::SourceText()); }
    std::string_view text() const { return m_view.text(); }
    // The whole text, as QPlainTextEdit gives it.
    QString toPlainText() const { return latin1(text()); }
    QString selectedText() const { return latin1(m_view.selectedText()); }
    // Offsets into text(): the caret and the anchor, the other end of the selection.
    std::size_t cursorPosition() const { return m_view.cursor().caret().offset; }
    std::size_t anchorPosition() const { return m_view.cursor().anchor(); }
    bool hasSelection() const { return m_view.cursor().hasSelection(); }
    void setSelection(std::size_t anchor, std::size_t caret) { m_view.setSelection(anchor, caret); }

    // Where the character at offset stands, in viewport coordinates; empty when it is not
    // shown whole.
    QRect characterRect(std::size_t offset) const;
    // Where the caret stands, in viewport coordinates; empty when it is off screen.
    QRect cursorRect() const;

    static QString latin1(std::string_view text)
    {
        return QString::fromLatin1(text.data(), qsizetype(text.size()));
    }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void invalidate() override;
    void setScrollBar(const durvanik::view::ScrollBar &bar) override;
    void showCaret(const std::optional<durvanik::view::Box> &caret) override;
    void startTimer(durvanik::view::ViewTimer timer, int milliseconds) override;
    void stopTimer(durvanik::view::ViewTimer timer) override;
    void captureMouse(bool) override {} // Qt grabs the mouse for a pressed button by itself
    void putOnClipboard(durvanik::view::ClipboardKind kind,
                        durvanik::view::SourceSpan span) override;
    std::optional<durvanik::view::MenuCommand>
    showMenu(std::span<const durvanik::view::MenuItem> items, double x, int y) override;
    void tellAssistiveTechnology(durvanik::view::ViewChange change) override;

    void updateMetrics();

    durvanik::view::SourceView m_view{*this};
    int m_ascent = 0;
    std::optional<durvanik::view::Box> m_caret;
    bool m_caretShown = false;
    bool m_syncingScrollBar = false;
    QBasicTimer m_blinkTimer;
    QBasicTimer m_autoScrollTimer;
};
