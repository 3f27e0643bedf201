#include "durvanik/Conversion.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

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
    // Two codes a round: their slots are looked up before either is stored, so the stores
    // of one line do not wait for the lookup of the next.
    for (; end - code >= 2; code += 2) {
        // Read before the stores: the output is char, which may alias the input, so a read
        // after them would be made again.
        const std::uint8_t first = code[0];
        const std::uint8_t second = code[1];
        const Slot &a = kChangeLines[first ^ previous];
        const Slot &b = kChangeLines[second ^ first];
        const auto lengthA = static_cast<unsigned char>(a[kSlotSize - 1]);
        const auto lengthB = static_cast<unsigned char>(b[kSlotSize - 1]);
        std::memcpy(out, a.data(), kSlotSize);
        std::memcpy(out + lengthA, b.data(), kSlotSize);
        out += lengthA + lengthB;
        previous = second;
    }
    if (code != end) {
        const Slot &slot = kChangeLines[*code ^ previous];
        std::memcpy(out, slot.data(), kSlotSize);
        out += static_cast<unsigned char>(slot[kSlotSize - 1]);
    }
    return out;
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
    return convertUnchecked(codes, out.data());
}

std::size_t StreamConverter::finish(std::span<char> out)
{
    if (out.size() < roomFor(0)) {
        throw std::length_error("StreamConverter::finish: the output buffer is too small");
    }
    return finishUnchecked(out.data());
}

std::size_t StreamConverter::convertUnchecked(std::span<const std::uint8_t> codes,
                                              char *out) noexcept
{
    char *p = m_started ? out : start(out);
    const std::uint8_t *code = codes.data();
    const std::uint8_t *end = code + codes.size();
    if (code == end) {
        return static_cast<std::size_t>(p - out);
    }
    if (!m_hasPrevious) {
        p = writeFirstLine(*code, p);
        m_hasPrevious = true;
        m_previous = *code++;
    }
    p = writeLaterLines(code, end, m_previous, p);
    m_previous = end[-1];
    return static_cast<std::size_t>(p - out);
}

std::size_t StreamConverter::finishUnchecked(char *out) noexcept
{
    char *p = m_started ? out : start(out);
    p = writeText(p, kClosing);
    *this = StreamConverter();
    return static_cast<std::size_t>(p - out);
}

SourceText ConvertText(std::span<const std::uint8_t> codes)
{
    // Throws before anything is sized when the longest possible result could not be addressed.
    (void)StreamConverter::bufferSize(codes.size());

    // One cheap pass over the input gives the exact size, so the result is one block of
    // exactly the bytes it holds (plus the slack the slot copies write into).
    std::size_t size = kOpening.size() + kClosing.size();
    if (!codes.empty()) {
        size += kMaxLineSize + laterLinesSize(codes);
    }
    SourceText result;
    result.m_data = ResultBuffer(size + kSlotSize);
    char *buffer = result.m_data.data();
    result.m_lineCount = codes.size() + 4;
    result.m_lineStarts.reserve(result.m_lineCount / SourceText::kLineStride + 1);

    // Converted in runs that end where a noted line begins.
    constexpr std::size_t kOpeningLines = 3;
    StreamConverter converter;
    // The buffer is exactly as large as the result plus one slot, so each run is written
    // without the stream converter's general-purpose room check.
    std::size_t written = converter.convertUnchecked({}, buffer);
    for (std::size_t done = 0; done < codes.size();) {
        const std::size_t nextLine = kOpeningLines + done;
        const std::size_t run = std::min(
            codes.size() - done, SourceText::kLineStride - nextLine % SourceText::kLineStride);
        written += converter.convertUnchecked(codes.subspan(done, run), buffer + written);
        done += run;
        if ((kOpeningLines + done) % SourceText::kLineStride == 0) {
            result.m_lineStarts.push_back(written);
        }
    }
    written += converter.finishUnchecked(buffer + written);
    result.m_size = written;
    return result;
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
