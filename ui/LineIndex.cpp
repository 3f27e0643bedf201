/*
 * One pass over the text records the line count, the longest line and the checkpoints; each later
 * lookup jumps to a checkpoint and walks on from there with memchr.
 */
#include "LineIndex.h"

#include <algorithm>
#include <cstring>

LineIndex::LineIndex(std::string_view text) : m_text(text)
{
    const char *begin = text.data();
    const char *end = begin + text.size();
    std::size_t line = 0;
    const char *p = begin;
    while (p < end) {
        const auto *newline = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p)));
        if (newline == nullptr) {
            break;
        }
        m_maxLineLength = std::max(m_maxLineLength, std::size_t(newline - p));
        ++line;
        p = newline + 1;
        if (line % kStride == 0) {
            m_checkpoints.push_back(std::size_t(p - begin));
        }
    }
    m_maxLineLength = std::max(m_maxLineLength, std::size_t(end - p));
    m_lineCount = line + 1;
}

// count must not exceed the line breaks left after start, because the memchr result is used
// unchecked; lineStart clamps its line, and line() asks only where a next line exists.
std::size_t LineIndex::skipLines(std::size_t start, std::size_t count) const
{
    for (; count > 0; --count) {
        const auto *newline = static_cast<const char *>(
            std::memchr(m_text.data() + start, '\n', m_text.size() - start));
        start = std::size_t(newline - m_text.data()) + 1;
    }
    return start;
}

std::size_t LineIndex::lineStart(std::size_t line) const
{
    line = std::min(line, m_lineCount - 1);
    return skipLines(m_checkpoints[line / kStride], line % kStride);
}

std::string_view LineIndex::line(std::size_t line) const
{
    const std::size_t start = lineStart(line);
    const std::size_t end = line + 1 < m_lineCount ? skipLines(start, 1) - 1 : m_text.size();
    return m_text.substr(start, end - start);
}

std::size_t LineIndex::lineOfOffset(std::size_t offset) const
{
    offset = std::min(offset, m_text.size());
    const auto after = std::upper_bound(m_checkpoints.begin(), m_checkpoints.end(), offset);
    // The first checkpoint is 0, so upper_bound cannot return begin() and the subtraction cannot
    // wrap.
    const auto checkpoint = std::size_t(after - m_checkpoints.begin()) - 1;
    std::size_t line = checkpoint * kStride;
    const char *p = m_text.data() + m_checkpoints[checkpoint];
    const char *end = m_text.data() + offset;
    // The scan stops short of offset, so a '\n' at offset itself is not counted.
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
