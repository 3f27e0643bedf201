#pragma once

// A read-only view of generated source that shows a million lines as quickly as a hundred:
// it keeps the conversion's result as it came, one buffer of ASCII text, finds lines through a
// sparse index noted while converting, and lays out and paints only the lines on screen. It offers
// what a read-only text box offers: the focus, a caret, selection by mouse and keyboard, copying,
// scrolling, word wrap and an accessible text interface.

#include <array>
#include <cstddef>
#include <string_view>

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPoint>
#include <QString>

#include "durvanik/Conversion.h"

class SourceView final : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit SourceView(QWidget *parent = nullptr);
    ~SourceView() override;

    // Shows source in place of what the view held; the view keeps the buffer, no copy is made.
    void setSource(durvanik::SourceText source);
    void clear();

    std::string_view text() const { return m_source.text(); }
    // The whole text, as QPlainTextEdit gives it.
    QString toPlainText() const;

    // Offsets into text(): the caret and the anchor, the other end of the selection.
    std::size_t cursorPosition() const { return m_caret; }
    std::size_t anchorPosition() const { return m_anchor; }
    void setSelection(std::size_t anchor, std::size_t caret);
    bool hasSelection() const { return m_anchor != m_caret; }
    QString selectedText() const;

    void copy() const;
    void selectAll();

    // Where the character at offset stands, in viewport coordinates; empty when it is not laid
    // out on screen.
    QRect characterRect(std::size_t offset) const;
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
    struct Row
    {
        std::size_t start; // offset of the row's first character
        std::size_t end;   // offset past its last character
    };

    // The view's lines: the source's lines and, after the last line break, an empty line
    // where the caret can stand at the end of the text.
    std::size_t lineCount() const { return m_source.lineCount() + 1; }
    std::size_t lineStart(std::size_t line) const { return m_source.lineStart(line); }
    std::string_view lineText(std::size_t line) const
    {
        return line < m_source.lineCount() ? m_source.line(line) : std::string_view();
    }
    std::size_t lineOfOffset(std::size_t offset) const { return m_source.lineOfOffset(offset); }

    // Whether a caret at offset stands in row: a row's end belongs to the next row, except at
    // the end of the line.
    static bool rowHolds(Row row, std::size_t offset, std::size_t lineEnd)
    {
        return offset >= row.start &&
               (offset < row.end || (offset == row.end && row.end == lineEnd));
    }

    void updateMetrics();
    void updateScrollBar();
    qreal advance(char c) const { return m_advance[static_cast<unsigned char>(c)]; }
    qreal widthOf(std::string_view s) const;
    int textWidth() const;
    // Splits a line into the rows it takes at the current width (one, where it fits).
    template <typename Visit>
    void forEachRow(std::size_t line, Visit visit) const;
    std::size_t rowCount(std::size_t line) const;
    std::size_t columnAt(std::string_view row, qreal x) const;

    void moveCaret(std::size_t offset, bool keepAnchor);
    std::size_t wordStart(std::size_t offset) const;
    std::size_t wordEnd(std::size_t offset) const;
    void selectWordAt(std::size_t offset);
    void extendSelectionTo(QPoint point);
    void setPrimarySelection() const;
    void restartBlink();
    void notifyAccessibility(bool selectionChanged) const;

    durvanik::SourceText m_source;
    std::size_t m_caret = 0;
    std::size_t m_anchor = 0;
    // The word selected by a double-click, kept while the drag that may follow extends it.
    std::size_t m_wordAnchorStart = 0;
    std::size_t m_wordAnchorEnd = 0;
    bool m_selectingWords = false;
    bool m_dragging = false;
    QPoint m_lastDragPoint;

    std::array<qreal, 256> m_advance{};
    int m_lineHeight = 1;
    int m_ascent = 0;
    bool m_caretShown = false;
    QBasicTimer m_blinkTimer;
    QBasicTimer m_autoScrollTimer;
};
