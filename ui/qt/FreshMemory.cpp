#include "FreshMemory.h"

#include <cstdint>

#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
// Gives the system's advice for the whole pages of [data, data + size).
void advise(void *data, std::size_t size, int advice)
{
    static const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + std::uintptr_t(size)) / page * page;
    if (end > first) {
        madvise(reinterpret_cast<void *>(first), end - first, advice);
    }
}
#endif

} // namespace

void askForHugePages(void *data, std::size_t size)
{
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    // A smaller block holds one whole huge page at most, and may lie in the heap, whose later
    // small blocks would then come in huge pages too.
    constexpr std::size_t kLeast = 4 * 1024 * 1024;
    if (size >= kLeast) {
        advise(data, size, MADV_HUGEPAGE);
    }
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

void mapPages(void *data, std::size_t size)
{
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    advise(data, size, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}
