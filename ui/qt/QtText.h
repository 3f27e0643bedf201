#pragma once

// The few conversions between the shared core's texts and numbers and Qt's, written once.

#include <QString>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <string_view>

namespace qttext {

// The core's texts (the generated source, captions, names, menu labels) are ASCII, which
// Latin-1 reads as it is.
inline QString latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// An offset or a count as Qt's int, the largest int where it is larger.
inline int toInt(std::size_t n)
{
    return int(std::min<std::size_t>(n, INT_MAX));
}

} // namespace qttext
