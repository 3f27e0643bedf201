#pragma once

// The toolkits count offsets and sizes in int; the view counts them in std::size_t.

#include <algorithm>
#include <climits>
#include <cstddef>

namespace durvanik::view {

// An offset or a count as a toolkit's int, the largest int where it is larger.
inline int toInt(std::size_t n)
{
    return int(std::min<std::size_t>(n, INT_MAX));
}

} // namespace durvanik::view
