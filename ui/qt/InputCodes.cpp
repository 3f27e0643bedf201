#include "InputCodes.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <QStringEncoder>
#include <QTextCursor>
#include <QTextDocument>

#include "FreshMemory.h"
#include "durvanik/form/FailureReport.h"

namespace {

// The system's 8-bit encoding. Qt takes it to be UTF-8 on every Unix system, and its UTF-8
// encoder writes straight into the buffer, where the System one builds a copy of its own for
// every piece (about four times as slow): the codes are the same.
#if defined(Q_OS_UNIX)
constexpr auto kSystemEncoding = QStringConverter::Utf8;
#else
constexpr auto kSystemEncoding = QStringConverter::System;
#endif

// Room the codes of count characters may need in a piece: each separator is encoded as two
// bytes.
std::size_t roomFor(qsizetype count)
{
    const QStringEncoder encoder(kSystemEncoding, QStringConverter::Flag::Stateless);
    return std::size_t(encoder.requiredSpace(count) + 2 * count);
}

// Encodes text into out, which has roomFor(text.size()) bytes, and returns the end of the codes.
// The text is encoded in one call, and then each separator's three bytes (E2 80 A8 or E2 80 A9
// in UTF-8) become CR LF, the codes after it moving down by one.
char *encodeLines(QStringView text, char *out)
{
    // Stateless: a lone surrogate at the end of a piece is encoded there, as toLocal8Bit()
    // encodes it, instead of waiting for a partner that never comes.
    QStringEncoder encoder(kSystemEncoding, QStringConverter::Flag::Stateless);
    char *const end = encoder.appendToBuffer(out, text);
    char *write = out;
    const char *read = out;
    while (true) {
        const auto *lead =
            static_cast<const char *>(std::memchr(read, '\xe2', std::size_t(end - read)));
        if (lead == nullptr || end - lead < 3) {
            break;
        }
        if (lead[1] == '\x80' && (lead[2] == '\xa8' || lead[2] == '\xa9')) {
            std::memmove(write, read, std::size_t(lead - read));
            write += lead - read;
            *write++ = '\r';
            *write++ = '\n';
        } else {
            std::memmove(write, read, std::size_t(lead + 3 - read));
            write += lead + 3 - read;
        }
        read = lead + 3;
    }
    std::memmove(write, read, std::size_t(end - read));
    return write + (end - read);
}

// The memory the UTF-8 codes of count characters take, exactly where they have no surrogates
// (each half of a pair is given three bytes, where the pair takes four), and a separator
// taking the two of CR LF; in another system encoding, a first size that the codes outgrow
// where they must. Counted without branches, which the compiler makes a vector loop.
std::size_t codeRoom(const char16_t *units, std::size_t count)
{
    std::size_t room = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char16_t unit = units[i];
        room += 1 + std::size_t(unit >= 0x80) + std::size_t(unit >= 0x800) -
                std::size_t(unit == QChar::LineSeparator || unit == QChar::ParagraphSeparator);
    }
    return room;
}

// Memory for room bytes of codes, made ready before they are written: given, where it suits
// them (it holds them, and a result keeping it keeps little more than it needs), or new, once
// given has gone. Memory grown as the codes come would copy them into memory touched for the
// first time, which made a program's first Convert of a large text almost twice as slow as the
// next; and new memory is made ready in huge pages first: a first Convert of 16 MiB spent 55
// of its 73 ms encoding into small fresh pages.
std::vector<std::uint8_t> codeMemory(std::size_t room, std::vector<std::uint8_t> given = {})
{
    given.clear();
    if (given.capacity() >= room && given.capacity() - room <= room / 16 + 4096) {
        return given;
    }
    given = {};
    std::vector<std::uint8_t> codes;
    codes.reserve(room);
    askForHugePages(codes.data(), room);
    mapPages(codes.data(), room);
    return codes;
}

// Encodes text into memory of room bytes, which the codes fill where room is their size: the
// memory given where it suits them, or new memory.
std::vector<std::uint8_t> encodeText(QStringView text, std::size_t room,
                                     std::vector<std::uint8_t> given = {})
{
    constexpr qsizetype kPiece = 16 * 1024;
    std::vector<char> piece(roomFor(kPiece + 1));
    std::vector<std::uint8_t> codes = codeMemory(room, std::move(given));
    for (qsizetype at = 0; at < text.size();) {
        qsizetype size = std::min(kPiece, text.size() - at);
        if (at + size < text.size() && text[at + size - 1].isHighSurrogate() &&
            text[at + size].isLowSurrogate()) {
            ++size;
        }
        char *const end = encodeLines(text.sliced(at, size), piece.data());
        codes.insert(codes.end(), reinterpret_cast<const std::uint8_t *>(piece.data()),
                     reinterpret_cast<const std::uint8_t *>(end));
        at += size;
    }
    return codes;
}

} // namespace

// The input box holds Unicode; the conversion takes the text as the system's 8-bit encoding
// stores it (as toLocal8Bit() gives it), with every hard line break as CR LF. The document's
// raw text is taken rather than toPlainText(), which would turn no-break spaces into plain
// spaces; its block and line separators become CR LF. The text is encoded a piece at a time,
// never between the halves of a surrogate pair, and each piece's codes are added to the end:
// the codes take as much memory as they fill, not the room the longest encoding could need.
std::vector<std::uint8_t> inputCodes(QStringView text)
{
    return encodeText(text, codeRoom(text.utf16(), std::size_t(text.size())));
}

InputMirror::InputMirror(QTextDocument *document) : QObject(document), m_document(document)
{
    readAnew();
    connect(document, &QTextDocument::contentsChange, this, &InputMirror::change);
}

QStringView InputMirror::text()
{
    if (!current()) {
        readAnew();
    }
    moveGap(length());
    return {m_buffer.data(), qsizetype(length()) - 1};
}

std::vector<std::uint8_t> InputMirror::codes()
{
    const QStringView whole = text();
    // Without the closing separator's two bytes.
    return encodeText(whole, m_codeRoom - 2, std::exchange(m_readyCodes, {}));
}

void InputMirror::readyCodes()
{
    if (!current()) {
        readAnew();
    }
    m_readyCodes = codeMemory(m_codeRoom - 2, std::move(m_readyCodes));
}

bool InputMirror::current() const
{
    return !m_stale && m_failuresSeen == durvanik::form::failuresSoFar() &&
           qsizetype(length()) == m_document->characterCount();
}

// The copy is replaced only once the new one is whole.
void InputMirror::readAnew()
{
    m_stale = true;
    const std::size_t failures = durvanik::form::failuresSoFar();
    const QString text = m_document->toRawText();
    std::vector<char16_t> buffer;
    buffer.reserve(std::size_t(text.size()) + 1);
    buffer.assign(text.utf16(), text.utf16() + text.size());
    buffer.push_back(QChar::ParagraphSeparator);
    m_codeRoom = codeRoom(buffer.data(), buffer.size());
    m_buffer = std::move(buffer);
    m_gapStart = m_gapEnd = m_buffer.size();
    m_failuresSeen = failures;
    m_stale = false;
}

void InputMirror::moveGap(std::size_t position) noexcept
{
    char16_t *const data = m_buffer.data();
    if (position < m_gapStart) {
        const std::size_t count = m_gapStart - position;
        std::memmove(data + m_gapEnd - count, data + position, count * sizeof(char16_t));
        m_gapStart -= count;
        m_gapEnd -= count;
    } else if (position > m_gapStart) {
        const std::size_t count = position - m_gapStart;
        std::memmove(data + m_gapStart, data + m_gapEnd, count * sizeof(char16_t));
        m_gapStart += count;
        m_gapEnd += count;
    }
}

// Widens the gap to at least count characters, with room to spare for the edits after.
void InputMirror::makeRoom(std::size_t count)
{
    if (m_gapEnd - m_gapStart >= count) {
        return;
    }
    const std::size_t after = m_buffer.size() - m_gapEnd;
    const std::size_t gap = count + std::max<std::size_t>(length() / 16, 4096);
    std::vector<char16_t> buffer(m_gapStart + gap + after);
    std::copy_n(m_buffer.data(), m_gapStart, buffer.data());
    std::copy_n(m_buffer.data() + m_gapEnd, after, buffer.data() + m_gapStart + gap);
    m_buffer = std::move(buffer);
    m_gapEnd = m_gapStart + gap;
}

// Called from the document's own code, which must not see an exception: a copy that cannot be
// brought up to date is marked stale, and read anew when it is next needed.
void InputMirror::change(int position, int removed, int added) noexcept
{
    if (m_stale) {
        return;
    }
    try {
        apply(position, removed, added);
    } catch (...) {
        m_stale = true;
    }
}

// position, removed and added are the document's own account of an edit: from position on,
// removed characters were replaced by added ones, which the document now holds. Everything
// that can fail comes before the copy changes.
void InputMirror::apply(int position, int removed, int added)
{
    const qsizetype count = m_document->characterCount();
    const auto before = qsizetype(length());
    if (position < 0 || removed < 0 || added < 0 || position + removed > before ||
        position + added > count || before - removed + added != count) {
        m_stale = true;
        return;
    }
    QString inserted;
    if (added > 0) {
        // The closing block separator cannot be selected; it is always U+2029.
        const qsizetype end = std::min(qsizetype(position) + added, count - 1);
        if (end > position) {
            QTextCursor cursor(m_document);
            cursor.setPosition(position);
            cursor.setPosition(int(end), QTextCursor::KeepAnchor);
            inserted = cursor.selectedText();
        }
        if (position + added == count) {
            inserted.append(QChar::ParagraphSeparator);
        }
        if (inserted.size() != added) {
            m_stale = true;
            return;
        }
    }
    moveGap(std::size_t(position));
    // The removed characters join the gap, so the gap needs only what they do not make room
    // for.
    makeRoom(std::size_t(std::max(added - removed, 0)));
    m_codeRoom -= codeRoom(m_buffer.data() + m_gapEnd, std::size_t(removed));
    m_gapEnd += std::size_t(removed);
    std::copy_n(inserted.utf16(), inserted.size(), m_buffer.data() + m_gapStart);
    m_gapStart += std::size_t(added);
    m_codeRoom +=
        codeRoom(reinterpret_cast<const char16_t *>(inserted.utf16()), std::size_t(added));
}
