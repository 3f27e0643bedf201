#include "InputMemoEdit.h"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>

#include <QMimeData>
#include <QString>
#include <QTextCursor>

#include "TApplication.h"

namespace {

// What inserting or copying a text takes at its peak, per character, with room to spare: a
// text of 4 Mi characters in lines of ten took 160 MB more address space to paste (the text, a
// document built from it, a block and its layout for every line, and the undo record); a copy
// builds such a document of the selection too.
constexpr std::size_t kBytesPerInsertedCharacter = 64;

// Whether memory for an edit of that many characters can be had now: taken and given back at
// once, before anything changes. Where it cannot, the memory box says so.
bool roomFor(std::size_t characters)
{
    void *room = characters <= SIZE_MAX / kBytesPerInsertedCharacter
                     ? std::malloc(characters * kBytesPerInsertedCharacter)
                     : nullptr;
    std::free(room);
    if (room == nullptr) {
        TApplication::reportFailure(std::make_exception_ptr(std::bad_alloc()));
    }
    return room != nullptr;
}

} // namespace

void InputMemoEdit::insertFromMimeData(const QMimeData *source)
{
    // Only plain text is ever handed to Qt, in a source of this box's own: a paste with no text
    // changes nothing. Qt 6.4 reads the first of a source's formats without checking that it
    // has one, so the source of an empty clipboard, or of one whose owner has gone, would end
    // the program there.
    if (source == nullptr || !source->hasText()) {
        return;
    }
    try {
        // Read once: a clipboard another program owns sends the text anew for every read.
        QMimeData text;
        text.setText(source->text());
        if (!text.text().isEmpty() && roomFor(std::size_t(text.text().size()))) {
            QPlainTextEdit::insertFromMimeData(&text);
        }
    } catch (...) {
        // Reported here: the exception must not unwind through Qt's own frames.
        TApplication::reportFailure(std::current_exception());
    }
}

QMimeData *InputMemoEdit::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    if (!roomFor(std::size_t(cursor.selectionEnd() - cursor.selectionStart()))) {
        return nullptr;
    }
    return QPlainTextEdit::createMimeDataFromSelection();
}
