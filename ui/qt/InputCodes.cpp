#include "InputCodes.h"

#include <algorithm>
#include <cstring>

#include <QStringEncoder>

namespace {

// The system's 8-bit encoding, which Qt takes to be UTF-8 on every Unix system. Its UTF-8
// encoder writes straight into the buffer, where the System one builds a copy of its own for
// every piece (about four times as slow): the codes are the same.
constexpr auto kSystemEncoding = QStringConverter::Utf8;

// Room the codes of count characters may need in a piece: each separator is encoded as two
// bytes.
std::size_t pieceRoom(qsizetype count)
{
    const QStringEncoder encoder(kSystemEncoding, QStringConverter::Flag::Stateless);
    return std::size_t(encoder.requiredSpace(count) + 2 * count);
}

// Encodes text into out, which has pieceRoom(text.size()) bytes, and returns the end of the
// codes. The text is encoded in one call, and then each separator's three bytes (E2 80 A8 or
// E2 80 A9 in UTF-8) become CR LF, the codes after it moving down by one.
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

} // namespace

// The input box holds Unicode; the conversion takes the text as the system's 8-bit encoding
// stores it (as toLocal8Bit() gives it), with every hard line break as CR LF. The document's
// raw text is taken rather than toPlainText(), which would turn no-break spaces into plain
// spaces; its block and line separators become CR LF. The text is encoded a piece at a time,
// never between the halves of a surrogate pair, and each piece's codes are added to the end:
// the codes take as much memory as they fill, not the room the longest encoding could need.
durvanik::Codes inputCodes(QStringView text)
{
    constexpr qsizetype kPiece = 16 * 1024;
    std::vector<char> piece(pieceRoom(kPiece + 1));
    durvanik::Codes codes;
    codes.reserve(codeRoom(text.utf16(), std::size_t(text.size())));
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
