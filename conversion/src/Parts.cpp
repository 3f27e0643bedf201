/*
 * Runs numbered parts of a job at the same time, the calling thread taking a share. partsFor picks
 * how many; both run functions lead to one routine, which lets every part end before it rethrows a
 * failure.
 */
#include "durvanik/Parts.h"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <thread>

#include "ConvertInParts.h"

namespace durvanik {
namespace {

void run(std::size_t parts, bool oneByOneFromLast, PartWork work)
{
    parts = std::min(parts, kMaxParts);
    std::array<std::exception_ptr, kMaxParts> failures;
    // An exception leaving a thread would end the program, so each part keeps its own in its own
    // slot, without a lock.
    const auto runPart = [&work, &failures](std::size_t p) noexcept {
        try {
            work.run(work.context, p);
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
        // With threads, this runs part 0 and those whose thread did not start.
        for (std::size_t p = parts; p-- > 0;) {
            if (!started[p]) {
                runPart(p);
            }
        }
        // The threads are joined as they go out of scope.
    }
    // Of several failures, the lowest-numbered part's is thrown, whichever came first.
    for (const std::exception_ptr &failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

} // namespace

std::size_t partsFor(std::size_t count, std::size_t minPerPart, std::size_t requested) noexcept
{
    if (requested != 0) {
        return std::clamp(requested, std::size_t(1), kMaxParts);
    }
    const std::size_t threads = std::max(1U, std::thread::hardware_concurrency());
    // 1000 items at 300 per part give 3 parts, if the upper limit allows; 0 items still give 1.
    return std::clamp(count / std::max(minPerPart, std::size_t(1)), std::size_t(1),
                      std::min(threads, kMaxParts));
}

void runParts(std::size_t parts, PartWork work)
{
    run(parts, false, work);
}

namespace detail {

void runPartsOneByOneFromLast(std::size_t parts, PartWork work)
{
    run(parts, true, work);
}

} // namespace detail
} // namespace durvanik
