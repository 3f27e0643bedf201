#pragma once

// ConvertText with its parts chosen by the caller, for the conversion's own tests: a given
// number of parts, run at the same time or one after another from the last, so that a part
// that wrote into its neighbour's share would show.

#include <cstddef>
#include <cstdint>
#include <span>

#include "durvanik/Conversion.h"

namespace durvanik::detail {

struct ConvertPlan
{
    // Parts converted at the same time (at most kMaxParts); 0 lets the conversion choose from
    // the machine and the input's size, as ConvertText does.
    std::size_t parts = 0;
    // The parts run on the calling thread one after another, the last first (see runParts).
    bool oneByOneFromLast = false;
};

SourceText convertInParts(std::span<const std::uint8_t> codes, const ConvertPlan &plan);

} // namespace durvanik::detail
