#pragma once

// The input box: Qt's plain-text box, except that a paste or a drop takes only plain text (one
// that brings none changes nothing), and that a paste, a drop, a copy or a cut too large for
// the memory left is refused, with the memory box, before Qt starts on it. Qt's text document does
// not check its own allocations: running out of memory there ends the program inside Qt, where
// nothing can catch it.

#include <QPlainTextEdit>

class InputMemoEdit final : public QPlainTextEdit
{
    Q_OBJECT

public:
    using QPlainTextEdit::QPlainTextEdit;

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
};
