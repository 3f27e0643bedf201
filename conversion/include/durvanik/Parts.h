#pragma once

// Work split into parts that run at the same time, one on the calling thread and the others on
// threads of their own: converting a large input and encoding a large text are each one pass
// over memory that one core cannot keep busy.

#include <algorithm>
#include <array>
#include <cstddef>
#include <exception>
#include <optional>
#include <thread>

namespace durvanik {

// The most parts any work is split into.
inline constexpr std::size_t kMaxParts = 8;

// How many parts count items are split into: requested (1 to kMaxParts) where a caller asks
// for a number, else one per hardware thread, but none with fewer than minPerPart items, which
// would not repay starting a thread.
inline std::size_t partsFor(std::size_t count, std::size_t minPerPart,
                            std::size_t requested = 0) noexcept
{
    if (requested != 0) {
        return std::clamp(requested, std::size_t(1), kMaxParts);
    }
    const std::size_t threads = std::max(1U, std::thread::hardware_concurrency());
    return std::clamp(count / std::max(minPerPart, std::size_t(1)), std::size_t(1),
                      std::min(threads, kMaxParts));
}

// Runs work(p) for every part p below parts (at most kMaxParts), part 0 on this thread and the
// others on threads of their own, and returns when all are done. A part whose thread cannot be
// started runs on this thread as well. A failure in any part reaches the caller, once every
// part has ended: the first one by part number is rethrown. oneByOneFromLast, for tests, runs
// them all on this thread one after another, the last first, so that a part that wrote into
// its neighbour's share would show.
template <typename Work>
void runParts(std::size_t parts, bool oneByOneFromLast, const Work &work)
{
    parts = std::min(parts, kMaxParts);
    std::array<std::exception_ptr, kMaxParts> failures;
    const auto runPart = [&work, &failures](std::size_t p) noexcept {
        try {
            work(p);
        } catch (...) {
            failures[p] = std::current_exception();
        }
    };
    {
        std::array<std::optional<std::jthread>, kMaxParts> threads;
        std::array<bool, kMaxParts> started{};
        if (!oneByOneFromLast) {
            for (std::size_t p = 1; p < parts; ++p) {
                try {
                    threads[p].emplace(runPart, p);
                    started[p] = true;
                } catch (...) { // std::system_error or std::bad_alloc: the part runs here instead
                }
            }
        }
        for (std::size_t p = parts; p-- > 0;) {
            if (!started[p]) {
                runPart(p);
            }
        }
        // The threads are joined as they go out of scope.
    }
    for (const std::exception_ptr &failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

} // namespace durvanik
