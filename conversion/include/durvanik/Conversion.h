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

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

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

// The result of one conversion: the generated lines as one contiguous text, every line
// followed by '\n', so that a caller can show or write the whole result in one step.
class SourceText
{
public:
    class LineIterator;

    SourceText() = default;

    // The whole text; every line, the last included, ends with '\n'.
    std::string_view text() const noexcept { return {m_data.get(), m_size}; }
    // Number of lines: input length + 4.
    std::size_t lineCount() const noexcept { return m_lineCount; }

    LineIterator begin() const noexcept;
    LineIterator end() const noexcept;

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

private:
    friend SourceText ConvertText(std::span<const std::uint8_t> codes);

    struct FreeBuffer
    {
        void operator()(char *p) const noexcept { std::free(p); }
    };

    static constexpr std::size_t kLineStride = 64;

    // Offset of the line count lines below the line that starts at start.
    std::size_t skipLines(std::size_t start, std::size_t count) const noexcept;

    std::unique_ptr<char, FreeBuffer> m_data;
    std::size_t m_size = 0;
    std::size_t m_lineCount = 0;
    std::vector<std::size_t> m_lineStarts{0}; // start of lines 0, 64, 128, ...
};

// Walks the lines of a SourceText, each without its '\n'.
class SourceText::LineIterator
{
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string_view *;
    using reference = std::string_view;

    LineIterator() = default;
    explicit LineIterator(std::string_view rest) noexcept : m_rest(rest) {}

    std::string_view operator*() const noexcept { return m_rest.substr(0, m_rest.find('\n')); }
    LineIterator &operator++() noexcept
    {
        m_rest.remove_prefix(std::min(m_rest.size(), m_rest.find('\n') + 1));
        return *this;
    }
    LineIterator operator++(int) noexcept
    {
        LineIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const LineIterator &other) const noexcept
    {
        return m_rest.size() == other.m_rest.size();
    }

private:
    std::string_view m_rest;
};

inline SourceText::LineIterator SourceText::begin() const noexcept
{
    return LineIterator(text());
}

inline SourceText::LineIterator SourceText::end() const noexcept
{
    return LineIterator(text().substr(m_size));
}

// Converts the whole input in one call. Keeps no state between calls; throws std::bad_alloc
// when the result does not fit in memory.
SourceText ConvertText(std::span<const std::uint8_t> codes);

// Converts an input that arrives in pieces, such as a stream larger than memory. The cell
// state is carried from one piece to the next, so the concatenated output of convert() calls
// followed by finish() equals ConvertText over the whole input.
class StreamConverter
{
public:
    // Capacity of the buffer that convert() needs for a piece of codeCount codes; finish()
    // needs bufferSize(0).
    static std::size_t bufferSize(std::size_t codeCount);

    // Writes the lines for codes to out (the block's opening lines before the first piece) and
    // returns the number of bytes written.
    std::size_t convert(std::span<const std::uint8_t> codes, char *out) noexcept;
    // Writes the closing line (and the opening lines if no piece came) and returns the number
    // of bytes written. The converter is then ready for a new input.
    std::size_t finish(char *out) noexcept;

private:
    char *start(char *out) noexcept;

    bool m_started = false;
    bool m_hasPrevious = false;
    std::uint8_t m_previous = 0;
};

} // namespace durvanik
