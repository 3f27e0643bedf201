#pragma once

// Work split into parts that run at the same time, one on the calling thread and the others on
// threads of their own: converting a large input and encoding a large text are each one pass
// over memory that one core cannot keep busy. The threads are the library's business: this
// header brings in none of their machinery.

#include <cstddef>

namespace durvanik {

// The most parts any work is split into.
inline constexpr std::size_t kMaxParts = 8;

// How many parts count items are split into: requested (1 to kMaxParts) where a caller asks
// for a number, else one per hardware thread, but none with fewer than minPerPart items, which
// would not repay starting a thread.
std::size_t partsFor(std::size_t count, std::size_t minPerPart, std::size_t requested = 0) noexcept;

// The work of every part, without its type: run(context, p) does part p.
struct PartWork
{
    const void *context;
    void (*run)(const void *context, std::size_t part);
};

template <typename Work>
PartWork partWork(const Work &work) noexcept
{
    return {&work, [](const void *context, std::size_t part) {
                (*static_cast<const Work *>(context))(part);
            }};
}

// Runs work(p) for every part p below parts (at most kMaxParts), part 0 on this thread and the
// others on threads of their own, and returns when all are done. A part whose thread cannot be
// started runs on this thread as well. A failure in any part reaches the caller, once every
// part has ended: the first one by part number is rethrown.
void runParts(std::size_t parts, PartWork work);

template <typename Work>
void runParts(std::size_t parts, const Work &work)
{
    runParts(parts, partWork(work));
}

} // namespace durvanik
