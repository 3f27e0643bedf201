#pragma once

// Reads generated DuRvAnIk source back into the character codes it was made from, checking
// every rule of the block's layout on the way. It is written independently of the converter
// so that the two can check each other.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace durvanik::testing {

struct DecodedSource
{
    std::vector<std::uint8_t> codes;
    // Empty when the text is a well-formed block; otherwise what is wrong and where.
    std::string error;

    bool ok() const { return error.empty(); }
};

// text: the whole generated source, every line ending in '\n'.
DecodedSource decodeSource(std::string_view text);

} // namespace durvanik::testing
