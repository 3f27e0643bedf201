#include "durvanik/Conversion.h"

#include "ConvertInParts.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "durvanik/Parts.h"

namespace durvanik {
namespace {

constexpr std::string_view kOpening = "{\n0<.\n\n";
constexpr std::string_view kClosing = "}\n";
constexpr std::string_view kClosingItem = "9<.";
constexpr std::size_t kCellCount = std::tuple_size_v<CellBits>;

// The longest character line: eight items of three signs, the closing item and '\n'.
constexpr std::size_t kMaxLineSize = 3 * kCellCount + kClosingItem.size() + 1;

// A later character line depends only on which bits differ from the character before, so the
// 256 possible lines are built once. Each slot is copied whole (a fixed-size copy the compiler
// turns into two vector stores) and the output pointer then advances by the line's length,
// kept in the slot's last byte; the bytes past the line are overwritten by the next one.
constexpr std::size_t kSlotSize = 32;
static_assert(kMaxLineSize < kSlotSize);

using Slot = std::array<char, kSlotSize>;

constexpr char cellDigit(std::size_t cell) noexcept
{
    return static_cast<char>('1' + cell);
}

constexpr std::array<Slot, 256> makeChangeLines() noexcept
{
    std::array<Slot, 256> lines{};
    for (std::size_t diff = 0; diff < lines.size(); ++diff) {
        CellBits changed{};
        ByteToBits(static_cast<std::uint8_t>(diff), changed);
        Slot &slot = lines[diff];
        std::size_t n = 0;
        for (std::size_t cell = 0; cell < kCellCount; ++cell) {
            if (changed[cell]) {
                slot[n++] = cellDigit(cell);
                slot[n++] = '<';
                slot[n++] = cellDigit(cell);
            }
        }
        for (char c : kClosingItem) {
            slot[n++] = c;
        }
        slot[n++] = '\n';
        slot[kSlotSize - 1] = static_cast<char>(n);
    }
    return lines;
}

constexpr std::array<Slot, 256> kChangeLines = makeChangeLines();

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

// Size of the lines for codes[1..]: each is "9<.\n" plus three signs for every bit that differs
// from the code before. Eight neighbouring pairs are compared at once: the bit count of a word
// is the sum of the bit counts of its bytes.
std::size_t laterLinesSize(std::span<const std::uint8_t> codes) noexcept
{
    if (codes.size() < 2) {
        return 0;
    }
    const std::uint8_t *data = codes.data();
    const std::size_t n = codes.size();
    std::size_t changedBits = 0;
    std::size_t i = 1;
    for (; i + sizeof(std::uint64_t) <= n; i += sizeof(std::uint64_t)) {
        std::uint64_t current = 0;
        std::uint64_t previous = 0;
        std::memcpy(&current, data + i, sizeof current);
        std::memcpy(&previous, data + i - 1, sizeof previous);
        changedBits += bitCount(current ^ previous);
    }
    for (; i < n; ++i) {
        changedBits += bitCount(static_cast<std::uint64_t>(data[i] ^ data[i - 1]));
    }
    return (n - 1) * (kClosingItem.size() + 1) + 3 * changedBits;
}

char *writeFirstLine(std::uint8_t code, char *out) noexcept
{
    CellBits bits{};
    ByteToBits(code, bits);
    for (std::size_t cell = 0; cell < kCellCount; ++cell) {
        *out++ = cellDigit(cell);
        *out++ = '<';
        *out++ = bits[cell] ? '.' : ',';
    }
    std::memcpy(out, kClosingItem.data(), kClosingItem.size());
    out += kClosingItem.size();
    *out++ = '\n';
    return out;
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

// Every line is at least this long.
constexpr std::size_t kMinLineSize = kClosingItem.size() + 1;
// A slot copy reaches at most this many lines ahead: the lines of the last kExactTail codes of
// a piece whose neighbour is written at the same time are written without slot copies, and the
// slot copies of the lines before them end within them.
constexpr std::size_t kExactTail = (kSlotSize - kMinLineSize + kMinLineSize - 1) / kMinLineSize;

// The lines of at most kExactTail codes, writing no byte past the last one: they are built in a
// small buffer and copied from there.
char *writeLaterLinesExactly(const std::uint8_t *code, const std::uint8_t *end,
                             std::uint8_t previous, char *out) noexcept
{
    std::array<char, kExactTail * kMaxLineSize + kSlotSize> lines;
    const auto size =
        std::size_t(writeLaterLines(code, end, previous, lines.data()) - lines.data());
    std::memcpy(out, lines.data(), size);
    return out + size;
}

char *writeText(char *out, std::string_view text) noexcept
{
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

} // namespace

std::size_t StreamConverter::bufferSize(std::size_t codeCount)
{
    constexpr std::size_t fixed = kOpening.size() + kClosing.size() + kSlotSize;
    if (codeCount > (std::numeric_limits<std::size_t>::max() - fixed) / kMaxLineSize) {
        throw std::bad_alloc();
    }
    return fixed + codeCount * kMaxLineSize;
}

char *StreamConverter::start(char *out) noexcept
{
    m_started = true;
    return writeText(out, kOpening);
}

std::size_t StreamConverter::roomFor(std::size_t codeCount) const
{
    return bufferSize(codeCount) - kClosing.size() - (m_started ? kOpening.size() : 0);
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

namespace {

// The generated block starts with three lines before the first character line, so code i is
// on line 3 + i.
constexpr std::size_t kOpeningLines = 3;

// Codes each thread converts at the least when a conversion is spread over threads.
constexpr std::size_t kMinCodesPerPart = 256 * 1024;

// Where part p of parts begins: a code whose line starts a run of noted lines, so that each
// part notes the starts of its own lines only.
std::size_t partBegin(std::size_t codeCount, std::size_t parts, std::size_t p) noexcept
{
    if (p == 0) {
        return 0;
    }
    if (p >= parts) {
        return codeCount;
    }
    const std::size_t stride = SourceText::kLineStride;
    const std::size_t line = (codeCount / parts * p + kOpeningLines + stride - 1) / stride * stride;
    return std::min(codeCount, line - kOpeningLines);
}

// Size of the lines for codes[begin..end).
std::size_t linesSize(std::span<const std::uint8_t> codes, std::size_t begin,
                      std::size_t end) noexcept
{
    if (begin == end) {
        return 0;
    }
    if (begin == 0) {
        return kMaxLineSize + laterLinesSize(codes.first(end));
    }
    return laterLinesSize(codes.subspan(begin - 1, end - begin + 1));
}

// One part of a conversion: the codes [begin, end) and where their lines go in the result.
struct Part
{
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t offset = 0;
};

} // namespace

namespace detail {

// Builds a SourceText in place: one cheap pass over the input gives the exact size of every
// part's lines, so the result is one block of exactly the bytes it holds (plus the slack the
// slot copies write into), and every part knows where its lines go.
class SourceTextWriter
{
public:
    SourceTextWriter(std::span<const std::uint8_t> codes, const ConvertPlan &plan)
        : m_codes(codes), m_plan(plan),
          m_parts(partsFor(codes.size(), kMinCodesPerPart, plan.parts))
    {}

    SourceText convert()
    {
        const std::size_t total = placeParts();
        m_result.m_data = ResultBuffer(total + kSlotSize);
        m_result.m_lineCount = m_codes.size() + kOpeningLines + 1;
        m_result.m_lineStarts.resize((m_result.m_lineCount - 1) / SourceText::kLineStride + 1);
        runPlanned([this](std::size_t p) { writePart(p); });
        return std::move(m_result);
    }

private:
    template <typename Work>
    void runPlanned(const Work &work) const
    {
        if (m_plan.oneByOneFromLast) {
            runPartsOneByOneFromLast(m_parts, partWork(work));
        } else {
            runParts(m_parts, work);
        }
    }

    // Splits the input and places each part's lines; returns the size of the whole text.
    std::size_t placeParts()
    {
        const std::size_t n = m_codes.size();
        std::array<std::size_t, kMaxParts> size{};
        for (std::size_t p = 0; p < m_parts; ++p) {
            m_part[p].begin = partBegin(n, m_parts, p);
            m_part[p].end = partBegin(n, m_parts, p + 1);
        }
        runPlanned(
            [&](std::size_t p) { size[p] = linesSize(m_codes, m_part[p].begin, m_part[p].end); });
        std::size_t total = kOpening.size();
        for (std::size_t p = 0; p < m_parts; ++p) {
            m_part[p].offset = total;
            total += size[p];
        }
        return total + kClosing.size();
    }

    void noteLineStart(std::size_t line, const char *out)
    {
        if (line % SourceText::kLineStride == 0) {
            m_result.m_lineStarts[line / SourceText::kLineStride] =
                std::size_t(out - m_result.m_data.data());
        }
    }

    void writePart(std::size_t p)
    {
        const Part &mine = m_part[p];
        const bool last = p + 1 == m_parts;
        char *const buffer = m_result.m_data.data();
        char *out = buffer + mine.offset;
        std::size_t i = mine.begin;
        if (p == 0) {
            writeText(buffer, kOpening);
            if (!m_codes.empty()) {
                out = writeFirstLine(m_codes[0], out);
                i = 1;
            }
        }
        // The last part has the block's slack after it; the others end exactly where the next
        // part begins, so their last lines are written exactly.
        const std::size_t exactFrom =
            last ? mine.end : std::max(i, mine.end - std::min(mine.end, kExactTail));
        out = writeLines(i, mine.end, exactFrom, out);
        if (last) {
            noteLineStart(kOpeningLines + m_codes.size(), out);
            out = writeText(out, kClosing);
            m_result.m_size = std::size_t(out - buffer);
        }
    }

    // The lines of codes [i, end), in runs that end where a noted line begins; those from
    // exactFrom on without slot copies.
    char *writeLines(std::size_t i, std::size_t end, std::size_t exactFrom, char *out)
    {
        const std::uint8_t *codes = m_codes.data();
        while (i < end) {
            const std::size_t line = kOpeningLines + i;
            noteLineStart(line, out);
            const std::size_t runEnd =
                std::min(end, i + SourceText::kLineStride - line % SourceText::kLineStride);
            const std::size_t split = std::clamp(exactFrom, i, runEnd);
            out = writeLaterLines(codes + i, codes + split, codes[i - 1], out);
            if (split < runEnd) {
                out = writeLaterLinesExactly(codes + split, codes + runEnd, codes[split - 1], out);
            }
            i = runEnd;
        }
        return out;
    }

    std::span<const std::uint8_t> m_codes;
    const ConvertPlan &m_plan;
    std::size_t m_parts;
    std::array<Part, kMaxParts> m_part{};
    SourceText m_result;
};

SourceText convertInParts(std::span<const std::uint8_t> codes, const ConvertPlan &plan)
{
    // Throws before anything is sized when the longest possible result could not be addressed.
    (void)StreamConverter::bufferSize(codes.size());
    return SourceTextWriter(codes, plan).convert();
}

} // namespace detail

SourceText ConvertText(std::span<const std::uint8_t> codes)
{
    return detail::convertInParts(codes, {});
}

std::size_t SourceText::skipLines(std::size_t start, std::size_t count) const noexcept
{
    const char *data = m_data.data();
    for (; count > 0 && start < m_size; --count) {
        const auto *newline =
            static_cast<const char *>(std::memchr(data + start, '\n', m_size - start));
        start = newline == nullptr ? m_size : std::size_t(newline - data) + 1;
    }
    return start;
}

std::size_t SourceText::lineStart(std::size_t line) const noexcept
{
    if (line >= m_lineCount) {
        return m_size;
    }
    return skipLines(m_lineStarts[line / kLineStride], line % kLineStride);
}

std::string_view SourceText::line(std::size_t line) const noexcept
{
    const std::size_t start = lineStart(line);
    const std::size_t end = line < m_lineCount ? skipLines(start, 1) - 1 : start;
    return text().substr(start, end - start);
}

std::size_t SourceText::lineOfOffset(std::size_t offset) const noexcept
{
    if (offset >= m_size) {
        return m_lineCount;
    }
    const auto after = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), offset);
    const auto noted = std::size_t(after - m_lineStarts.begin()) - 1;
    std::size_t line = noted * kLineStride;
    const char *p = m_data.data() + m_lineStarts[noted];
    const char *end = m_data.data() + offset;
    while (p < end) {
        const auto *newline = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p)));
        if (newline == nullptr) {
            break;
        }
        ++line;
        p = newline + 1;
    }
    return line;
}

} // namespace durvanik
