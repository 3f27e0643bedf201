#pragma once

// The input box: Qt's plain-text box, except that a paste or a drop takes only plain text (one
// that brings none changes nothing), and that a paste, a drop or a copy too large for the
// memory left is refused, with the memory box, before Qt starts on it. Qt's text document does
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
};
