#include "InputMemoEdit.h"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>

#include <malloc.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLatin1String>
#include <QMenu>
#include <QMimeData>
#include <QString>
#include <QStringView>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextCursor>

#include "TApplication.h"

namespace {

// What inserting or copying a text takes at its peak, per character, with room to spare: a
// text of 4 Mi characters in lines of ten took 160 MB more address space to paste (the text, a
// document built from it, a block and its layout for every line, and the undo record); a copy
// builds such a document of the selection too.
constexpr std::size_t kBytesPerInsertedCharacter = 64;

// The longest word the box wraps at its ends. Laid out again on every edit, a word without a
// break took Qt 1.2 s at 64 Ki characters, 13 s at 256 Ki and minutes at 1 Mi; broken anywhere,
// 0.9 s a paragraph of 1 Mi characters, the cost of any paragraph that long.
constexpr qsizetype kLongestWrappedWord = 16 * 1024;

// Whether text has more than kLongestWrappedWord characters in a row without a space. Each
// step looks at the characters that could start such a run, from the last of them back to a
// space, and goes on after it: a text of words reads a few characters for each step of
// kLongestWrappedWord, and no text has a character read twice.
bool hasLongWord(QStringView text)
{
    qsizetype start = 0;
    while (start + kLongestWrappedWord < text.size()) {
        qsizetype at = start + kLongestWrappedWord;
        while (at >= start && !text[at].isSpace()) {
            --at;
        }
        if (at < start) {
            return true;
        }
        start = at + 1;
    }
    return false;
}

// Whether memory for an edit of that many characters can be had now: taken and given back at
// once, before anything changes. Where it cannot, the memory box says so.
bool memoryForEdit(std::size_t characters)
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

// The room an insertion was found to have, held by the allocator until the insertion is done.
// Qt does not survive an allocation that fails halfway through an edit (it goes on with the
// null it got), so what the edit takes is had before Qt starts on it: from the main heap, which
// is grown by that much and kept grown, and then serves Qt's allocations without asking the
// system again, whatever limit is set on the program meanwhile. Given back afterwards.
class HeldRoom
{
public:
    explicit HeldRoom(std::size_t characters)
    {
        mallopt(M_MMAP_MAX, 0);        // every allocation from the heap,
        mallopt(M_TRIM_THRESHOLD, -1); // which keeps what is freed
        m_held = memoryForEdit(characters);
    }
    ~HeldRoom()
    {
        mallopt(M_MMAP_MAX, kDefaultMmapMax);
        mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold);
        malloc_trim(0);
    }
    HeldRoom(const HeldRoom &) = delete;
    HeldRoom &operator=(const HeldRoom &) = delete;

    bool held() const { return m_held; }

private:
    // glibc's defaults.
    static constexpr int kDefaultMmapMax = 65536;
    static constexpr int kDefaultTrimThreshold = 128 * 1024;
    bool m_held = false;
};

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// Qt's Wayland client reads another program's text with a second's patience for every piece:
// where a piece does not come in time (the other program is busy or has stopped), it warns,
// drops what it had and hands over a null text, as it does for an empty text. The warning,
// watched for while the text is read, tells the two apart; it goes on to the handler before.
class WaylandReadWatch
{
public:
    WaylandReadWatch()
    {
        s_failed = false;
        s_before = qInstallMessageHandler(&WaylandReadWatch::note);
    }
    ~WaylandReadWatch() { qInstallMessageHandler(s_before); }
    WaylandReadWatch(const WaylandReadWatch &) = delete;
    WaylandReadWatch &operator=(const WaylandReadWatch &) = delete;

    static bool failed() { return s_failed; }

private:
    static void note(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtWarningMsg && (message.startsWith(QLatin1String("QWaylandDataOffer: ")) ||
                                     message.startsWith(QLatin1String("QWaylandMimeData: ")))) {
            s_failed = true;
        }
        s_before(type, context, message);
    }

    static inline QtMessageHandler s_before = nullptr;
    static inline bool s_failed = false;
};

// Whether source offered text that could not be had, and why. On X11, Qt hands over a null text
// where it could not hold what another program sent, for want of memory, and an empty one for
// an empty text offered; a clipboard with no text offers none. On Wayland a null text is also
// an empty one, unless the read was given up.
std::exception_ptr offeredButNotHad(const QMimeData *source, const QString &text)
{
    if (!source->hasText() || !text.isNull()) {
        return nullptr;
    }
    if (!onWayland()) {
        return std::make_exception_ptr(std::bad_alloc());
    }
    if (WaylandReadWatch::failed()) {
        return std::make_exception_ptr(
            std::runtime_error("The program that holds the pasted text did not send it in time, "
                               "and nothing was pasted"));
    }
    return nullptr;
}

} // namespace

InputMemoEdit::InputMemoEdit(QWidget *parent) : QPlainTextEdit(parent), m_wordWrap(wordWrapMode())
{
    // Told of every change (typing, a paste, a drop, undo and redo) before the document lays
    // the changed paragraphs out: each paragraph the change touched is looked at.
    //
    // A long paragraph keeps its layout's working data (its characters' properties and glyphs,
    // some 30 bytes a character): Qt otherwise works them out anew for the whole paragraph
    // whenever the caret blinks or is drawn, 0.25 s each time at 1 Mi characters. One that now
    // holds a word too long to wrap makes the box break its lines anywhere, however the word
    // was made: typed, pasted in short pieces, two runs joined, brought back by redo.
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
        for (QTextBlock block = document()->findBlock(position);
             block.isValid() && block.position() <= position + added; block = block.next()) {
            if (block.length() > kLongestWrappedWord) {
                block.layout()->setCacheEnabled(true);
                // The paragraph is copied to be looked at only while it could still change
                // anything.
                if (wordWrapMode() == m_wordWrap) {
                    wrapToFit(block.text());
                }
            }
        }
    });
    // Back to breaking between words once the box holds no more than such a word.
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        if (wordWrapMode() != m_wordWrap && document()->characterCount() <= kLongestWrappedWord) {
            setWordWrapMode(m_wordWrap);
        }
    });
}

void InputMemoEdit::wrapToFit(QStringView text)
{
    if (wordWrapMode() == m_wordWrap && hasLongWord(text)) {
        setWordWrapMode(QTextOption::WrapAnywhere);
    }
}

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
        {
            const WaylandReadWatch watch;
            text.setText(source->text());
        }
        if (const std::exception_ptr failure = offeredButNotHad(source, text.text())) {
            TApplication::reportFailure(failure);
            return;
        }
        if (text.text().isEmpty()) {
            return;
        }
        const HeldRoom room(std::size_t(text.text().size()));
        if (room.held()) {
            // Before the text is laid out for the first time.
            wrapToFit(text.text());
            QPlainTextEdit::insertFromMimeData(&text);
        }
    } catch (...) {
        // Reported here: the exception must not unwind through Qt's own frames.
        TApplication::reportFailure(std::current_exception());
    }
}

// Every other path that takes the selection (the primary selection, a drag) gets no data at all
// where its memory cannot be had.
QMimeData *InputMemoEdit::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    if (!memoryForEdit(std::size_t(cursor.selectionEnd() - cursor.selectionStart()))) {
        return nullptr;
    }
    return QPlainTextEdit::createMimeDataFromSelection();
}

void InputMemoEdit::copyOrCut(bool cut)
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection() ||
        !memoryForEdit(std::size_t(cursor.selectionEnd() - cursor.selectionStart()))) {
        return;
    }
    if (cut) {
        QPlainTextEdit::cut();
    } else {
        QPlainTextEdit::copy();
    }
}

void InputMemoEdit::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Copy || event == QKeySequence::Cut) {
        copyOrCut(event == QKeySequence::Cut);
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void InputMemoEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction *action : menu->actions()) {
        const bool cut = action->objectName() == QLatin1String("edit-cut");
        if (cut || action->objectName() == QLatin1String("edit-copy")) {
            QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, [this, cut] { copyOrCut(cut); });
        }
    }
    menu->popup(event->globalPos());
}
