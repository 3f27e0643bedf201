#pragma once

// The output view on Qt: the shared SourceView in a scroll area. This widget only turns Qt's
// events into the view's calls; QtViewPlatform gives the view what is Qt's.

#include <cstddef>
#include <string_view>
#include <utility>

#include <QAbstractScrollArea>
#include <QRect>
#include <QString>

#include "durvanik/Conversion.h"
#include "durvanik/view/SourceView.h"
#include "QtText.h"
#include "QtViewPlatform.h"

class QtSourceView final : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit QtSourceView(QWidget *parent = nullptr);

    durvanik::view::SourceView &core() { return m_view; }
    const durvanik::view::SourceView &core() const { return m_view; }

    // As QPlainTextEdit has them; offsets are into the source's text.
    void setSource(durvanik::SourceText source) { m_view.setSource(std::move(source)); }
    void clear() { setSource(durvanik::SourceText()); }
    const durvanik::SourceText &source() const { return m_view.source(); }
    QString toPlainText() const { return qttext::latin1(source().text()); }
    QString selectedText() const { return qttext::latin1(m_view.selectedText()); }
    std::size_t cursorPosition() const { return m_view.cursor().caret().offset; }
    std::size_t anchorPosition() const { return m_view.cursor().anchor(); }
    bool hasSelection() const { return m_view.cursor().hasSelection(); }
    void setSelection(std::size_t anchor, std::size_t caret) { m_view.setSelection(anchor, caret); }
    // Where the character at offset stands, in viewport coordinates; empty unless it is shown
    // whole.
    QRect characterRect(std::size_t offset) const;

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
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateMetrics();
    // A press or the second press of a double click, as Qt delivers them.
    void leftPress(const QMouseEvent &event);

    QtViewPlatform m_platform{*this};
    durvanik::view::SourceView m_view{m_platform};
    durvanik::view::ClickCounter m_clicks;
};
