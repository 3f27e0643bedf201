#pragma once

// The input box: Qt's plain-text box, except that a paste or a drop takes only plain text (one
// that brings none changes nothing), and that a paste, a drop, a copy or a cut too large for
// the memory left is refused, with the memory box, before Qt starts on it. Qt's text document does
// not check its own allocations: running out of memory there ends the program inside Qt, where
// nothing can catch it.
//
// A text with a very long word in it (a minified file, an encoded blob: no break for megabytes)
// makes the box break its lines anywhere rather than only between words, for as long as the box
// holds that much text: Qt lays out a word by looking ahead to its end from every line, so a
// word of n characters costs n^2 on every edit and repaint of its paragraph.

#include <QPlainTextEdit>
#include <QTextOption>

class InputMemoEdit final : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit InputMemoEdit(QWidget *parent = nullptr);

protected:
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // Copies or cuts the selection where memory for the copy can be had. Qt's own copy would
    // put an empty clipboard in place of the one there, and its cut would then remove the text
    // it could not copy.
    void copyOrCut(bool cut);
    // Breaks lines anywhere where text holds a word too long to wrap at its ends.
    void wrapToFit(QStringView text);

    QTextOption::WrapMode m_wordWrap;
};
