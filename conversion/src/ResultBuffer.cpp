#include "durvanik/ResultBuffer.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Large blocks are mappings of their own where the system can advise huge pages for them; one
// condition for every part of the code that maps, keeps or frees them.
#if defined(__linux__) && defined(MADV_HUGEPAGE)
#define DURVANIK_MAPPED_BLOCKS 1
#else
#define DURVANIK_MAPPED_BLOCKS 0
#endif

namespace durvanik {
namespace {

#if DURVANIK_MAPPED_BLOCKS
constexpr std::size_t kHugePage = 2 * 1024 * 1024;

// A mapping whose start is aligned to a huge page, so that the kernel can back all of it
// with huge pages. Over-maps by one huge page and gives back the unaligned ends.
void *mapAligned(std::size_t size, std::size_t &mappedSize)
{
    const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    const std::size_t spanned = rounded + kHugePage;
    void *span = mmap(nullptr, spanned, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (span == MAP_FAILED) {
        return nullptr;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(span);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) {
        munmap(span, aligned - start);
    }
    const std::uintptr_t end = start + spanned;
    if (end > aligned + rounded) {
        munmap(reinterpret_cast<void *>(aligned + rounded), end - (aligned + rounded));
    }
    // Only advice: where huge pages are off, the mapping works with ordinary pages.
    madvise(reinterpret_cast<void *>(aligned), rounded, MADV_HUGEPAGE);
    mappedSize = rounded;
    return reinterpret_cast<void *>(aligned);
}

// The last two mappings freed, kept for the next large blocks: the window converts again and
// again, each press needing a block for the input's codes and one for the result, each about
// as large as the one before, and pages already touched cost nothing to touch again. An
// allocation that none of them fits gives them all back, and so does releaseSpare(), which
// the window calls once it has been idle for a moment after a press: spare blocks are kept
// only while presses follow each other, never while the program waits.
struct Spare
{
    void *mapping = nullptr;
    std::size_t size = 0;
};
std::mutex g_spareMutex;
std::array<Spare, 2> g_spares; // [0] the older

void drop(Spare &spare) noexcept
{
    if (spare.mapping != nullptr) {
        munmap(spare.mapping, spare.size);
        spare = Spare();
    }
}

// The smallest spare mapping that holds size bytes, trimmed to them; else none, and every
// spare given back.
void *takeSpare(std::size_t size, std::size_t &mappedSize)
{
    const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    const std::lock_guard lock(g_spareMutex);
    Spare *best = nullptr;
    for (Spare &spare : g_spares) {
        if (spare.mapping != nullptr && spare.size >= rounded &&
            (best == nullptr || spare.size < best->size)) {
            best = &spare;
        }
    }
    if (best == nullptr) {
        for (Spare &spare : g_spares) {
            drop(spare);
        }
        return nullptr;
    }
    if (best->size > rounded) {
        munmap(static_cast<char *>(best->mapping) + rounded, best->size - rounded);
    }
    void *mapping = best->mapping;
    *best = Spare();
    mappedSize = rounded;
    return mapping;
}

void keepSpare(void *mapping, std::size_t size) noexcept
{
    const std::lock_guard lock(g_spareMutex);
    drop(g_spares[0]); // the older goes when both are taken
    g_spares[0] = g_spares[1];
    g_spares[1] = Spare{mapping, size};
}

void dropSpare() noexcept
{
    const std::lock_guard lock(g_spareMutex);
    for (Spare &spare : g_spares) {
        drop(spare);
    }
}
#endif

} // namespace

ResultBuffer::ResultBuffer(std::size_t size) : m_size(size)
{
#if DURVANIK_MAPPED_BLOCKS
    if (size >= kMappedFrom && size <= SIZE_MAX - 2 * kHugePage) {
        m_mapping = takeSpare(size, m_mappingSize);
        if (m_mapping == nullptr) {
            m_mapping = mapAligned(size, m_mappingSize);
        }
        if (m_mapping != nullptr) {
            m_data = static_cast<char *>(m_mapping);
            return;
        }
    } else {
        dropSpare();
    }
#endif
    m_data = static_cast<char *>(std::malloc(size == 0 ? 1 : size));
    if (m_data == nullptr) {
        throw std::bad_alloc();
    }
}

void ResultBuffer::releaseSpare() noexcept
{
#if DURVANIK_MAPPED_BLOCKS
    dropSpare();
#endif
}

ResultBuffer::~ResultBuffer()
{
    release();
}

ResultBuffer::ResultBuffer(ResultBuffer &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_mapping(std::exchange(other.m_mapping, nullptr)),
      m_mappingSize(std::exchange(other.m_mappingSize, 0))
{}

ResultBuffer &ResultBuffer::operator=(ResultBuffer &&other) noexcept
{
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapping = std::exchange(other.m_mapping, nullptr);
        m_mappingSize = std::exchange(other.m_mappingSize, 0);
    }
    return *this;
}

void ResultBuffer::release() noexcept
{
#if DURVANIK_MAPPED_BLOCKS
    if (m_mapping != nullptr) {
        keepSpare(m_mapping, m_mappingSize);
        m_mapping = nullptr;
        m_data = nullptr;
        return;
    }
#endif
    std::free(m_data);
    m_data = nullptr;
}

} // namespace durvanik
