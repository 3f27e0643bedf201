#pragma once

// A read-only view of generated source that shows a million lines as quickly as a hundred:
// it keeps the conversion's result as it came, one buffer of ASCII text, and paints only the
// rows on screen. Layout, caret and selection are the shared view core's; this class turns
// Qt's events into its commands and paints the rows it places, and owns what is Qt's: the
// scroll bar, the clipboard, the blinking caret and the timers.

#include <cstddef>
#include <string_view>

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPoint>
#include <QString>

#include "durvanik/Conversion.h"
#include "durvanik/view/SourceCursor.h"
#include "durvanik/view/SourceLayout.h"

class SourceView final : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit SourceView(QWidget *parent = nullptr);
    ~SourceView() override;

    // Shows source in place of what the view held; the view keeps the buffer, no copy is made.
    void setSource(durvanik::SourceText source);
    void clear();

    std::string_view text() const { return m_layout.text(); }
    // The whole text, as QPlainTextEdit gives it.
    QString toPlainText() const;

    // Offsets into text(): the caret and the anchor, the other end of the selection.
    std::size_t cursorPosition() const { return m_cursor.caret().offset; }
    std::size_t anchorPosition() const { return m_cursor.anchor(); }
    void setSelection(std::size_t anchor, std::size_t caret);
    bool hasSelection() const { return m_cursor.hasSelection(); }
    QString selectedText() const;

    void copy() const;
    void selectAll();

    // Where the character at offset stands, in viewport coordinates; empty when it is not
    // shown whole.
    QRect characterRect(std::size_t offset) const;
    // Where the caret stands, in viewport coordinates; empty when it is off screen.
    QRect cursorRect() const;
    // The caret position nearest to point, in viewport coordinates.
    std::size_t offsetAt(QPoint point) const;
    void ensureVisible(std::size_t offset);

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
    void updateMetrics();
    // Runs change, which may move the caret, the selection or the scroll position, then
    // shows the outcome and tells assistive technology what moved.
    template <typename Change>
    void changeCursor(Change change);
    void syncScrollBar();
    void setPrimarySelection() const;
    void restartBlink();
    void notifyAccessibility(bool selectionChanged) const;

    durvanik::view::SourceLayout m_layout;
    durvanik::view::SourceCursor m_cursor;
    QPoint m_lastDragPoint;
    int m_ascent = 0;
    bool m_caretShown = false;
    QBasicTimer m_blinkTimer;
    QBasicTimer m_autoScrollTimer;
};
