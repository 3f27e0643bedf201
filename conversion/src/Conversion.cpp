#include "durvanik/Conversion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace durvanik {
namespace {

// The block's three opening lines, each with its '\n'; code i is on line 3 + i.
constexpr std::array<std::string_view, 3> kOpeningLines = {"{\n", "0<.\n", "\n"};
constexpr std::size_t kFirstCharacterLine = kOpeningLines.size();
constexpr std::size_t kOpeningSize =
    kOpeningLines[0].size() + kOpeningLines[1].size() + kOpeningLines[2].size();
constexpr std::string_view kClosing = "}\n";
constexpr std::string_view kClosingItem = "9<.";
constexpr std::size_t kCellCount = std::tuple_size_v<CellBits>;

// The longest character line: eight items of three signs, the closing item and '\n'.
constexpr std::size_t kMaxLineSize = 3 * kCellCount + kClosingItem.size() + 1;
// Every line is at least this long.
constexpr std::size_t kMinLineSize = kClosingItem.size() + 1;

// Every character line is one of 512: the first line of each code, and the later line of each
// pattern of bits that differ from the code before. Both tables hold each line with its '\n'
// in a slot of its own, the length of both in the slot's last byte. A slot is copied whole
// when the lines are written out (a fixed-size copy the compiler turns into two vector
// stores), and the output pointer then advances by the line's length; the bytes past the line
// are overwritten by the next one.
constexpr std::size_t kSlotSize = 32;
static_assert(kMaxLineSize < kSlotSize);

using Slot = std::array<char, kSlotSize>;

constexpr char cellDigit(std::size_t cell) noexcept
{
    return static_cast<char>('1' + cell);
}

// Ends the line of n signs in slot with the closing item and '\n', and notes its length.
constexpr Slot closedLine(Slot slot, std::size_t n) noexcept
{
    for (char c : kClosingItem) {
        slot[n++] = c;
    }
    slot[n++] = '\n';
    slot[kSlotSize - 1] = static_cast<char>(n);
    return slot;
}

using Item = std::array<char, 3>;

// The line for the bits of byte: for every cell, the item of three signs that item(cell, bit)
// gives, where it gives one, then the closing item.
template <typename ItemOf>
constexpr Slot lineOf(std::uint8_t byte, ItemOf item) noexcept
{
    CellBits bits{};
    ByteToBits(byte, bits);
    Slot slot{};
    std::size_t n = 0;
    for (std::size_t cell = 0; cell < kCellCount; ++cell) {
        if (const std::optional<Item> signs = item(cell, bits[cell])) {
            for (char c : *signs) {
                slot[n++] = c;
            }
        }
    }
    return closedLine(slot, n);
}

// The line of a code after a code that differs from it in the bits of diff: an item that
// flips each cell whose bit changed.
constexpr Slot changeLine(std::uint8_t diff) noexcept
{
    return lineOf(diff, [](std::size_t cell, bool changed) {
        return changed ? std::optional(Item{cellDigit(cell), '<', cellDigit(cell)}) : std::nullopt;
    });
}

// The line of the first code: an item that sets every cell to its value.
constexpr Slot firstLine(std::uint8_t code) noexcept
{
    return lineOf(code, [](std::size_t cell, bool set) {
        return std::optional(Item{cellDigit(cell), '<', set ? '.' : ','});
    });
}

template <Slot (*Make)(std::uint8_t)>
constexpr std::array<Slot, 256> makeLines() noexcept
{
    std::array<Slot, 256> lines{};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        lines[i] = Make(static_cast<std::uint8_t>(i));
    }
    return lines;
}

constexpr std::array<Slot, 256> kChangeLines = makeLines<changeLine>();
constexpr std::array<Slot, 256> kFirstLines = makeLines<firstLine>();

// A slot's line with its '\n'.
constexpr std::string_view slotText(const Slot &slot) noexcept
{
    return {slot.data(), static_cast<unsigned char>(slot[kSlotSize - 1])};
}

// Bits set in x, counted without a call into the run-time library: the default x86-64 target
// has no popcount instruction, and std::popcount, which then calls the library, made the
// whole conversion about 30% slower.
constexpr std::size_t bitCount(std::uint64_t x) noexcept
{
    x -= (x >> 1U) & 0x5555555555555555ULL;
    x = (x & 0x3333333333333333ULL) + ((x >> 2U) & 0x3333333333333333ULL);
    x = (x + (x >> 4U)) & 0x0f0f0f0f0f0f0f0fULL;
    return static_cast<std::size_t>((x * 0x0101010101010101ULL) >> 56U);
}

// Bits that differ between each of codes[1..count) and the code before it; the index of a
// large result is this count over the whole input, so it is counted many pairs at a time: the
// bit count of a word is the sum of the bit counts of its bytes.
std::size_t changedBits(const std::uint8_t *codes, std::size_t count) noexcept
{
    std::size_t bits = 0;
    std::size_t i = 1;
#if defined(__SSE2__)
    // Sixteen pairs a round, with instructions every x86-64 processor has; the bytes' counts of
    // four rounds (at most 32 each) are summed by one psadbw.
    const __m128i ones = _mm_set1_epi8(0x55);
    const __m128i pairs = _mm_set1_epi8(0x33);
    const __m128i nibbles = _mm_set1_epi8(0x0f);
    const auto round = [&](std::size_t at) {
        __m128i x =
            _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(codes + at)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i *>(codes + at - 1)));
        x = _mm_sub_epi8(x, _mm_and_si128(_mm_srli_epi64(x, 1), ones));
        x = _mm_add_epi8(_mm_and_si128(x, pairs), _mm_and_si128(_mm_srli_epi64(x, 2), pairs));
        return _mm_and_si128(_mm_add_epi8(x, _mm_srli_epi64(x, 4)), nibbles);
    };
    __m128i sums = _mm_setzero_si128();
    for (; i + 4 * sizeof(__m128i) <= count; i += 4 * sizeof(__m128i)) {
        const __m128i bytes = _mm_add_epi8(_mm_add_epi8(round(i), round(i + 16)),
                                           _mm_add_epi8(round(i + 32), round(i + 48)));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(bytes, _mm_setzero_si128()));
    }
    for (; i + sizeof(__m128i) <= count; i += sizeof(__m128i)) {
        sums = _mm_add_epi64(sums, _mm_sad_epu8(round(i), _mm_setzero_si128()));
    }
    bits += std::size_t(_mm_cvtsi128_si64(sums)) +
            std::size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
    for (; i + sizeof(std::uint64_t) <= count; i += sizeof(std::uint64_t)) {
        std::uint64_t current = 0;
        std::uint64_t previous = 0;
        std::memcpy(&current, codes + i, sizeof current);
        std::memcpy(&previous, codes + i - 1, sizeof previous);
        bits += bitCount(current ^ previous);
    }
    for (; i < count; ++i) {
        bits += bitCount(static_cast<std::uint64_t>(codes[i] ^ codes[i - 1]));
    }
    return bits;
}

char *writeFirstLine(std::uint8_t code, char *out) noexcept
{
    const std::string_view line = slotText(kFirstLines[code]);
    std::memcpy(out, line.data(), line.size());
    return out + line.size();
}

// Needs kSlotSize - kMaxLineSize bytes of room past the last line.
char *writeLaterLines(const std::uint8_t *code, const std::uint8_t *end, std::uint8_t previous,
                      char *out) noexcept
{
    if constexpr (std::endian::native == std::endian::little) {
        // Eight codes a round from one load: the differences of all eight neighbouring pairs
        // come from one shift and one xor, and the eight slot lookups wait on no store. (The
        // output is char, which may alias the input, so codes read between the stores would be
        // read again after each one.)
        for (; end - code >= 8; code += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, code, sizeof word);
            const std::uint64_t diffs = word ^ ((word << 8U) | previous);
            previous = static_cast<std::uint8_t>(word >> 56U);
            for (unsigned shift = 0; shift < 64; shift += 8) {
                const Slot &slot = kChangeLines[(diffs >> shift) & 0xffU];
                std::memcpy(out, slot.data(), kSlotSize);
                out += static_cast<unsigned char>(slot[kSlotSize - 1]);
            }
        }
    }
    for (; code != end; ++code) {
        const Slot &slot = kChangeLines[*code ^ previous];
        std::memcpy(out, slot.data(), kSlotSize);
        out += static_cast<unsigned char>(slot[kSlotSize - 1]);
        previous = *code;
    }
    return out;
}

// A slot copy reaches at most this many lines ahead (its reach past its own line, kSlotSize -
// kMinLineSize, in lines of the shortest size, rounded up): the lines of the last kExactTail
// codes of a run that must end exactly are written without slot copies, and the slot copies of
// the lines before them end within them.
constexpr std::size_t kExactTail = (kSlotSize - 1) / kMinLineSize;

// The lines of at most kExactTail codes, writing no byte past the last one: they are built in a
// small buffer and copied from there.
char *writeTailThroughBuffer(const std::uint8_t *code, const std::uint8_t *end,
                             std::uint8_t previous, char *out) noexcept
{
    std::array<char, kExactTail * kMaxLineSize + kSlotSize> lines;
    const auto size =
        std::size_t(writeLaterLines(code, end, previous, lines.data()) - lines.data());
    std::memcpy(out, lines.data(), size);
    return out + size;
}

// The lines of codes [code, end), writing no byte past the last one: slot copies up to the
// last kExactTail codes, whose lines go through a small buffer.
char *writeLaterLinesExactly(const std::uint8_t *code, const std::uint8_t *end,
                             std::uint8_t previous, char *out) noexcept
{
    if (std::size_t(end - code) > kExactTail) {
        const std::uint8_t *tail = end - kExactTail;
        out = writeLaterLines(code, tail, previous, out);
        previous = tail[-1];
        code = tail;
    }
    return writeTailThroughBuffer(code, end, previous, out);
}

char *writeText(char *out, std::string_view text) noexcept
{
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// The room the lines of codeCount codes may need, with the opening and closing lines and the
// slack of a slot copy.
constexpr std::size_t kFixedRoom = kOpeningSize + kClosing.size() + kSlotSize;

// Throws std::bad_alloc where the text of codeCount codes could not be addressed: its size
// would not fit in a std::size_t.
void requireAddressable(std::size_t codeCount)
{
    if (codeCount > (std::numeric_limits<std::size_t>::max() - kFixedRoom) / kMaxLineSize) {
        throw std::bad_alloc();
    }
}

} // namespace

std::size_t StreamConverter::bufferSize(std::size_t codeCount)
{
    requireAddressable(codeCount);
    return kFixedRoom + codeCount * kMaxLineSize;
}

char *StreamConverter::start(char *out) noexcept
{
    m_started = true;
    for (const std::string_view line : kOpeningLines) {
        out = writeText(out, line);
    }
    return out;
}

std::size_t StreamConverter::roomFor(std::size_t codeCount) const
{
    return bufferSize(codeCount) - kClosing.size() - (m_started ? kOpeningSize : 0);
}

std::size_t StreamConverter::convert(std::span<const std::uint8_t> codes, std::span<char> out)
{
    if (out.size() < roomFor(codes.size())) {
        throw std::length_error("StreamConverter::convert: the output buffer is too small");
    }
    char *const begin = out.data();
    char *p = m_started ? begin : start(begin);
    const std::uint8_t *code = codes.data();
    const std::uint8_t *end = code + codes.size();
    if (code == end) {
        return static_cast<std::size_t>(p - begin);
    }
    if (!m_hasPrevious) {
        p = writeFirstLine(*code, p);
        m_hasPrevious = true;
        m_previous = *code++;
    }
    p = writeLaterLines(code, end, m_previous, p);
    m_previous = end[-1];
    return static_cast<std::size_t>(p - begin);
}

std::size_t StreamConverter::finish(std::span<char> out)
{
    if (out.size() < roomFor(0)) {
        throw std::length_error("StreamConverter::finish: the output buffer is too small");
    }
    char *const begin = out.data();
    char *p = m_started ? begin : start(begin);
    p = writeText(p, kClosing);
    *this = StreamConverter();
    return static_cast<std::size_t>(p - begin);
}

SourceText ConvertText(std::span<const std::uint8_t> codes)
{
    requireAddressable(codes.size());
    return ConvertText(Codes(codes.begin(), codes.end()));
}

SourceText ConvertText(Codes codes)
{
    // Throws before anything is taken when the size of the text could not be addressed.
    requireAddressable(codes.size());
    SourceText result;
    result.m_lineCount = codes.size() + kFirstCharacterLine + 1;
    result.m_lineStarts.resize((result.m_lineCount - 1) / SourceText::kLineStride + 1);
    result.m_codes = std::move(codes);
    result.indexLines();
    return result;
}

// Notes the start of every kLineStride-th line. Within a run of later character lines the size of a
// block of lines is their least size plus three signs for every changed bit; lines of other kinds
// are taken one by one.
void SourceText::indexLines()
{
    const std::size_t lines = lineCount();
    const std::uint8_t *const codes = m_codes.data();
    std::size_t offset = 0;
    for (std::size_t block = 0; block < m_lineStarts.size(); ++block) {
        m_lineStarts[block] = offset;
        const std::size_t first = block * kLineStride;
        const std::size_t end = std::min(first + kLineStride, lines);
        if (first > kFirstCharacterLine && end < lines) {
            const std::size_t count = end - first;
            offset += count * kMinLineSize +
                      3 * changedBits(codes + (first - kFirstCharacterLine - 1), count + 1);
        } else {
            for (std::size_t line = first; line < end; ++line) {
                offset += lineWithBreak(line).size();
            }
        }
    }
    m_size = offset;
}

std::string_view SourceText::lineWithBreak(std::size_t line) const noexcept
{
    if (line >= lineCount()) {
        return {};
    }
    if (line < kFirstCharacterLine) {
        return kOpeningLines[line];
    }
    if (line + 1 == lineCount()) {
        return kClosing;
    }
    const std::size_t i = line - kFirstCharacterLine;
    return i == 0 ? slotText(kFirstLines[m_codes[0]])
                  : slotText(kChangeLines[m_codes[i] ^ m_codes[i - 1]]);
}

std::string_view SourceText::line(std::size_t line) const noexcept
{
    const std::string_view text = lineWithBreak(line);
    return text.substr(0, text.empty() ? 0 : text.size() - 1);
}

std::size_t SourceText::lineStart(std::size_t line) const noexcept
{
    if (line >= lineCount()) {
        return m_size;
    }
    std::size_t offset = m_lineStarts[line / kLineStride];
    for (std::size_t l = line - line % kLineStride; l < line; ++l) {
        offset += lineWithBreak(l).size();
    }
    return offset;
}

std::pair<std::size_t, std::size_t> SourceText::locate(std::size_t offset) const noexcept
{
    const auto after = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), offset);
    const auto block = std::size_t(after - m_lineStarts.begin()) - 1;
    std::size_t line = block * kLineStride;
    std::size_t start = m_lineStarts[block];
    for (std::size_t size = lineWithBreak(line).size(); start + size <= offset;
         size = lineWithBreak(line).size()) {
        start += size;
        ++line;
    }
    return {line, start};
}

std::size_t SourceText::lineOfOffset(std::size_t offset) const noexcept
{
    return offset >= m_size ? lineCount() : locate(offset).first;
}

char SourceText::at(std::size_t offset) const noexcept
{
    if (offset >= m_size) {
        return '\0';
    }
    const auto [line, start] = locate(offset);
    return lineWithBreak(line)[offset - start];
}

// Whole runs of later character lines go through the fast slot copies; the opening and closing
// lines, the first character line and a line cut by start or end are copied one by one.
std::size_t SourceText::write(std::size_t start, std::size_t end, char *out) const noexcept
{
    end = std::min(end, m_size);
    if (start >= end) {
        return 0;
    }
    // The lines before this one end at or before end.
    const std::size_t endLine = lineOfOffset(end);
    auto [line, lineBegin] = locate(start);
    std::size_t at = start;
    char *p = out;
    while (at < end) {
        const std::size_t wholeEnd = std::min(endLine, lineCount() - 1);
        if (at == lineBegin && line > kFirstCharacterLine && line < wholeEnd) {
            const std::uint8_t *code = m_codes.data() + (line - kFirstCharacterLine);
            char *const before = p;
            p = writeLaterLinesExactly(code, code + (wholeEnd - line), code[-1], p);
            at += std::size_t(p - before);
            lineBegin = at;
            line = wholeEnd;
            continue;
        }
        const std::string_view text = lineWithBreak(line);
        const std::size_t from = at - lineBegin;
        const std::size_t take = std::min(text.size() - from, end - at);
        std::memcpy(p, text.data() + from, take);
        p += take;
        at += take;
        lineBegin += text.size();
        ++line;
    }
    return std::size_t(p - out);
}

std::string SourceText::text(std::size_t start, std::size_t end) const
{
    end = std::min(end, m_size);
    std::string text(start < end ? end - start : 0, '\0');
    write(start, end, text.data());
    return text;
}

} // namespace durvanik
