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
#include <span>
#include <string_view>
#include <vector>

#include "durvanik/ResultBuffer.h"

namespace durvanik {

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

// Views text as character codes without going through signed char.
inline std::span<const std::uint8_t> asCodes(std::string_view text) noexcept
{
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

namespace detail {
class SourceTextWriter;
}

// The result of one conversion: the generated lines as one contiguous text, every line
// followed by '\n', so that a caller can show or write the whole result in one step.
class SourceText
{
public:
    SourceText() = default;

    // The whole text; every line, the last included, ends with '\n'.
    std::string_view text() const noexcept { return {m_data.data(), m_size}; }
    // Number of lines: input length + 4.
    std::size_t lineCount() const noexcept { return m_lineCount; }

    // Random access to the lines. The start of every 64th line is noted while converting, so
    // finding any line scans at most 63 short lines.
    //
    // Offset of the first character of line (0-based); lineStart(lineCount()) is the end of
    // the text.
    std::size_t lineStart(std::size_t line) const noexcept;
    // Line number line (below lineCount()), without its '\n'.
    std::string_view line(std::size_t line) const noexcept;
    // The line that holds offset (up to text().size()); an offset at a '\n' belongs to the
    // line it ends, and the end of the text, after the last '\n', counts as line lineCount().
    std::size_t lineOfOffset(std::size_t offset) const noexcept;

    // The lines whose starts are noted: every kLineStride-th.
    static constexpr std::size_t kLineStride = 64;

private:
    friend class detail::SourceTextWriter;

    // Offset of the line count lines below the line that starts at start.
    std::size_t skipLines(std::size_t start, std::size_t count) const noexcept;

    ResultBuffer m_data;
    std::size_t m_size = 0;
    std::size_t m_lineCount = 0;
    std::vector<std::size_t> m_lineStarts{0}; // start of lines 0, 64, 128, ...
};

// Converts the whole input in one call. Keeps no state between calls; throws std::bad_alloc
// when the result does not fit in memory. A large input is converted in parts at the same
// time, one on this thread and the others on threads of their own, each writing its lines
// into its own place in the one result block; a thread that cannot be started leaves its part
// to this one.
SourceText ConvertText(std::span<const std::uint8_t> codes);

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
