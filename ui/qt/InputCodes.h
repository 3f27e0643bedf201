#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringView>

class QTextDocument;

// The input box's text as the conversion takes it: the codes the system's 8-bit encoding gives
// for text as the box's document holds it (as toRawText() gives it: blocks and lines separated
// by U+2029 and U+2028), as toLocal8Bit() gives them, every hard line break as CR LF. Throws
// std::bad_alloc where they do not fit.
std::vector<std::uint8_t> inputCodes(QStringView text);

// A document's text as toRawText() gives it, kept up to date on every change: reading a large
// document anew walks its pieces (a press reading it anew took 1.3 to 1.7 times as long from
// 1 KiB to 16 MiB; scripts/bench window measures it), while an edit changes only what it
// touches.
//
// The copy is a gap buffer: the room for the next edit sits where the last one was made, so
// that typing moves nothing; only an edit elsewhere, or taking the text, moves the characters
// in between.
//
// It is never half-updated: an update either completes or, where memory runs out, marks the
// copy stale, and nothing is thrown into the document's code that told of the change. A stale
// copy, a change that does not add up with the document's length, and any failure reported
// since the copy was last read (which may have left the document changed without a word) make
// the next text() read the document anew.
class InputMirror final : public QObject
{
public:
    explicit InputMirror(QTextDocument *document);

    // The document's whole text, as toRawText() gives it, valid until the next change. Throws
    // std::bad_alloc where the copy had to be read anew and could not be.
    QStringView text();
    // The codes of text(), as inputCodes() gives them, in memory sized by a count kept with
    // the copy (counting them at the press would be one more pass over the whole text).
    // Throws std::bad_alloc where they do not fit.
    std::vector<std::uint8_t> codes();
    // Readies the memory the next codes() writes, for the text as it now is, and holds it
    // until then: the first touch of fresh memory is slow, and a first press of 16 MiB spent
    // 6-21 ms more encoding than a later one. Throws std::bad_alloc where it cannot be had.
    void readyCodes();

private:
    void change(int position, int removed, int added) noexcept;
    void apply(int position, int removed, int added);
    void readAnew();
    bool current() const;
    std::size_t length() const noexcept { return m_buffer.size() - (m_gapEnd - m_gapStart); }
    void moveGap(std::size_t position) noexcept;
    void makeRoom(std::size_t count);

    QTextDocument *m_document;
    // The text and the document's closing block separator, characterCount() characters in
    // all, so that the positions of a change are positions in it; with the gap, unused
    // room, at [m_gapStart, m_gapEnd).
    std::vector<char16_t> m_buffer;
    std::size_t m_gapStart = 0;
    std::size_t m_gapEnd = 0;
    // The memory the codes of the copy take, as inputCodes() sizes it.
    std::size_t m_codeRoom = 0;
    bool m_stale = true;
    // The memory readyCodes() readied, or none.
    std::vector<std::uint8_t> m_readyCodes;
    // failuresSoFar() when the copy was last read whole.
    std::size_t m_failuresSeen = 0;
};
