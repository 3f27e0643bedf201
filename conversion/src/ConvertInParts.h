#pragma once

// The conversion's parts as its own tests choose them: a given number of parts, run at the
// same time or one after another from the last, so that a part that wrote into its
// neighbour's share, or a failure that depended on the order, would show.

#include <cstddef>
#include <cstdint>
#include <span>

#include "durvanik/Conversion.h"
#include "durvanik/Parts.h"

namespace durvanik::detail {

struct ConvertPlan
{
    // Parts converted at the same time (at most kMaxParts); 0 lets the conversion choose from
    // the machine and the input's size, as ConvertText does.
    std::size_t parts = 0;
    // The parts run on the calling thread one after another, the last first.
    bool oneByOneFromLast = false;
};

SourceText convertInParts(std::span<const std::uint8_t> codes, const ConvertPlan &plan);

// runParts, with the parts run on the calling thread one after another, the last first.
void runPartsOneByOneFromLast(std::size_t parts, PartWork work);

} // namespace durvanik::detail
