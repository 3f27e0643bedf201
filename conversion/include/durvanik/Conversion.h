#pragma once

// Turns plain text into DuRvAnIk source. The generated block is
//
//   {
//   0<.
//   (empty line)
//   one character line per input code
//   }
//
// Each character code is read as eight bit cells, cell 1 the most significant bit. The first
// character line names every cell with its value ("1<," for 0, "1<." for 1); every later line
// names only the cells whose bit differs from the character before ("3<3"). Every character line
// ends with "9<.". Codes are always unsigned: 128 to 255 have cell 1 set.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace durvanik {

// Every character a source's lines are made of; each line then ends with '\n'.
inline constexpr std::string_view kSourceCharacters = "{}0123456789<,.";

using CellBits = std::array<bool, 8>;

// Fills bits with the eight bits of code: bits[0] is cell 1 (weight 128), bits[7] is cell 8
// (weight 1).
constexpr void ByteToBits(std::uint8_t code, CellBits &bits) noexcept
{
    for (std::size_t cell = bits.size(); cell-- > 0;) {
        bits[cell] = (code & 1U) != 0;
        code = static_cast<std::uint8_t>(code >> 1U);
    }
}

// Allocates as std::allocator does, but leaves an element made without a value as it is: a
// buffer sized for a text's codes is written once, by what encodes the text into it, not first
// with zeros (for a large text as slow as the encoding, in memory touched for the first time).
template <typename T>
struct UninitialisedAllocator : std::allocator<T>
{
    UninitialisedAllocator() noexcept = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U> &) noexcept
    {}
    template <typename U>
    void construct(U *at) noexcept
    {
        ::new (static_cast<void *>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U *at, Args &&...args)
    {
        std::construct_at(at, std::forward<Args>(args)...);
    }
};

// A text's character codes, as the conversion keeps them.
using Codes = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

// Views text as character codes without going through signed char.
inline std::span<const std::uint8_t> asCodes(std::string_view text) noexcept
{
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

// The result of one conversion. Every line is a function of the code it stands for and the
// code before it, so the result keeps only the codes and the start of every kLineStride-th
// line, and gives any line, any offset and any part of the text when asked: the text itself,
// about thirteen times the input's size, is never held. Each line is followed by '\n' in the
// text; offsets are into that text.
class SourceText
{
public:
    // No result at all: no line, no text (what an output box shows before its first result).
    SourceText() = default;

    // Number of lines: input length + 4.
    std::size_t lineCount() const noexcept { return m_lineCount; }
    // Line number line (below lineCount()), without its '\n'; a view of a constant table.
    std::string_view line(std::size_t line) const noexcept;
    // The size of the whole text; every line, the last included, ends with '\n'.
    std::size_t size() const noexcept { return m_size; }

    // Offset of the first character of line (0-based); lineStart(lineCount()) is size().
    std::size_t lineStart(std::size_t line) const noexcept;
    // The line that holds offset (up to size()); an offset at a '\n' belongs to the line it
    // ends, and the end of the text, after the last '\n', counts as line lineCount().
    std::size_t lineOfOffset(std::size_t offset) const noexcept;
    // The character at offset (below size()).
    char at(std::size_t offset) const noexcept;

    // Writes the text [start, end) to out, which has room for its end - start bytes (ends
    // beyond size() are taken as size()), and returns the number of bytes written.
    std::size_t write(std::size_t start, std::size_t end, char *out) const noexcept;
    // The text [start, end) as a string of its own.
    std::string text(std::size_t start = 0, std::size_t end = std::string::npos) const;

    // The lines whose starts are kept: every kLineStride-th.
    static constexpr std::size_t kLineStride = 64;

private:
    friend SourceText ConvertText(std::span<const std::uint8_t> codes);
    friend SourceText ConvertText(Codes codes);

    // Line number line with its '\n'.
    std::string_view lineWithBreak(std::size_t line) const noexcept;
    // The line that holds offset (below size()) and the offset where it starts.
    std::pair<std::size_t, std::size_t> locate(std::size_t offset) const noexcept;
    // Notes the start of every block of kLineStride lines, and the size of the text.
    void indexLines();

    Codes m_codes;
    std::size_t m_lineCount = 0;
    std::size_t m_size = 0;
    std::vector<std::size_t> m_lineStarts{0}; // start of lines 0, 64, 128, ...
};

// Converts the whole input in one call: the codes are kept and their lines indexed in one pass.
// Keeps no state between calls; throws std::bad_alloc when the codes and the index do not fit
// in memory. The second form keeps the caller's buffer itself, the first a copy of the codes
// (and is the second over that copy).
SourceText ConvertText(std::span<const std::uint8_t> codes);
SourceText ConvertText(Codes codes);
// A buffer of another kind is not kept: it would be copied, where the caller meant to hand it
// over.
SourceText ConvertText(std::vector<std::uint8_t> &&codes) = delete;

// Converts an input that arrives in pieces, such as a stream larger than memory. The cell
// state is carried from one piece to the next, so the concatenated output of convert() calls
// followed by finish() equals ConvertText over the whole input.
class StreamConverter
{
public:
    // A buffer of this size holds what convert() writes for any piece of codeCount codes, and
    // what finish() writes (bufferSize(0)). Throws std::bad_alloc where that size cannot be
    // addressed.
    static std::size_t bufferSize(std::size_t codeCount);

    // Writes the lines for codes to out (the block's opening lines before the first piece) and
    // returns the number of bytes written. The lines are copied in fixed-size pieces, so out
    // needs some room past the last line: roomFor(codes.size()) bytes in all, at most
    // bufferSize(codes.size()). Throws std::length_error, writing nothing, where out is smaller.
    std::size_t convert(std::span<const std::uint8_t> codes, std::span<char> out);
    // Writes the closing line (and the opening lines if no piece came) and returns the number
    // of bytes written; out needs roomFor(0) bytes. The converter is then ready for a new input.
    std::size_t finish(std::span<char> out);

    // The room the next convert() of codeCount codes needs; finish() needs roomFor(0).
    std::size_t roomFor(std::size_t codeCount) const;

private:
    char *start(char *out) noexcept;

    bool m_started = false;
    bool m_hasPrevious = false;
    std::uint8_t m_previous = 0;
};

} // namespace durvanik
