#pragma once

// Finds lines in one large text without an entry per line: the start of every 64th line is
// kept, and the rest is found by scanning at most 63 short lines from there.

#include <cstddef>
#include <string_view>
#include <vector>

class LineIndex
{
public:
    LineIndex() = default;
    // The text must outlive the index. Its lines are split at '\n'; a text that ends with
    // '\n' has an empty last line after it, where a caret can stand.
    explicit LineIndex(std::string_view text);

    std::string_view text() const { return m_text; }
    std::size_t lineCount() const { return m_lineCount; }
    // Length of the longest line, '\n' not counted.
    std::size_t maxLineLength() const { return m_maxLineLength; }

    std::size_t lineStart(std::size_t line) const;
    // The line's text without its '\n'.
    std::string_view line(std::size_t line) const;
    // The line that holds offset (0 to text().size()); an offset at a '\n' belongs to the line
    // the '\n' ends.
    std::size_t lineOfOffset(std::size_t offset) const;

private:
    static constexpr std::size_t kStride = 64;

    // From a line start, the start of the line `count` lines further down.
    std::size_t skipLines(std::size_t start, std::size_t count) const;

    std::string_view m_text;
    std::size_t m_lineCount = 1;
    std::size_t m_maxLineLength = 0;
    std::vector<std::size_t> m_checkpoints{0}; // start of lines 0, kStride, 2 * kStride, ...
};
