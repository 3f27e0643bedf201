/*
 * Splits the text into lines, checks the fixed ones, then decodes each line between them into one
 * character code. Character lines after the first hold only changes, so the eight cell bits carry
 * over from line to line and the lines must be decoded in order. The first broken rule stops the
 * work with an error, leaving the codes read so far in place.
 */
#include "SourceDecoder.h"

#include <array>

namespace durvanik::testing {
namespace {

std::vector<std::string_view> splitLines(std::string_view text, std::string &error)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        if (end == std::string_view::npos) {
            error = "last line has no line break";
            return lines;
        }
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Parses one character line into the cell bits it describes, given the bits of the character
// before it (for a later line) or nothing (for the first line).
bool decodeLine(std::string_view line, bool first, std::array<int, 8> &cells, std::string &error)
{
    if (line.size() < 3 || line.size() % 3 != 0 || line.substr(line.size() - 3) != "9<.") {
        error = "does not end in the closing item";
        return false;
    }
    // The closing item is not counted; a later line with no other items repeats the previous
    // character.
    const std::size_t items = line.size() / 3 - 1;
    if (first && items != 8) {
        error = "first character line does not name all eight cells";
        return false;
    }
    int lastCell = 0;
    for (std::size_t i = 0; i < items; ++i) {
        const std::string_view item = line.substr(i * 3, 3);
        const int cell = item[0] - '0';
        // Strictly rising cell numbers rule out duplicates, so eight items on the first line set
        // every cell exactly once.
        if (cell < 1 || cell > 8 || item[1] != '<' || cell <= lastCell) {
            error = "bad or unordered item '" + std::string(item) + "'";
            return false;
        }
        lastCell = cell;
        if (first) {
            if (item[2] != '.' && item[2] != ',') {
                error = "bad value item '" + std::string(item) + "'";
                return false;
            }
            cells[cell - 1] = item[2] == '.' ? 1 : 0;
        } else {
            if (item[2] != item[0]) {
                error = "bad change item '" + std::string(item) + "'";
                return false;
            }
            // After "A" (01000001), "7<78<89<." flips cells 7 and 8, giving 01000010, "B".
            cells[cell - 1] ^= 1;
        }
    }
    return true;
}

} // namespace

DecodedSource decodeSource(std::string_view text)
{
    DecodedSource result;
    const auto lines = splitLines(text, result.error);
    if (!result.ok()) {
        return result;
    }
    if (lines.size() < 4 || lines[0] != "{" || lines[1] != "0<." || !lines[2].empty() ||
        lines.back() != "}") {
        result.error = "fixed lines of the block are missing or wrong";
        return result;
    }
    std::array<int, 8> cells{};
    // Starts after the three opening lines and stops before the closing "}"; a block of just those
    // four lines gives no codes.
    for (std::size_t i = 3; i + 1 < lines.size(); ++i) {
        if (!decodeLine(lines[i], i == 3, cells, result.error)) {
            result.error = "line " + std::to_string(i + 1) + ": " + result.error;
            return result;
        }
        int code = 0;
        for (int bit : cells) {
            // Cell 1 is the highest bit: cells 2 and 8 set make 64 + 1 = 65.
            code = code * 2 + bit;
        }
        result.codes.push_back(static_cast<std::uint8_t>(code));
    }
    return result;
}

} // namespace durvanik::testing
