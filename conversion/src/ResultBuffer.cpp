#include "durvanik/ResultBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace durvanik {
namespace {

#if defined(__linux__) && defined(MADV_HUGEPAGE)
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

// The last mapping freed, kept for the next large result: the window converts again and
// again, each result replacing the one before, and pages already touched cost nothing to
// touch again. Any other allocation gives it back, so at most one idle block is ever kept,
// and only between freeing a result and allocating the next.
std::mutex g_spareMutex;
void *g_spare = nullptr;
std::size_t g_spareSize = 0;

void dropSpareLocked() noexcept
{
    if (g_spare != nullptr) {
        munmap(g_spare, g_spareSize);
        g_spare = nullptr;
        g_spareSize = 0;
    }
}

// The spare mapping when it holds size bytes, trimmed to them; else none, and the spare given
// back.
void *takeSpare(std::size_t size, std::size_t &mappedSize)
{
    const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    const std::lock_guard lock(g_spareMutex);
    if (g_spare == nullptr || g_spareSize < rounded) {
        dropSpareLocked();
        return nullptr;
    }
    if (g_spareSize > rounded) {
        munmap(static_cast<char *>(g_spare) + rounded, g_spareSize - rounded);
    }
    void *mapping = std::exchange(g_spare, nullptr);
    g_spareSize = 0;
    mappedSize = rounded;
    return mapping;
}

void keepSpare(void *mapping, std::size_t size) noexcept
{
    const std::lock_guard lock(g_spareMutex);
    dropSpareLocked();
    g_spare = mapping;
    g_spareSize = size;
}

void dropSpare() noexcept
{
    const std::lock_guard lock(g_spareMutex);
    dropSpareLocked();
}
#endif

} // namespace

ResultBuffer::ResultBuffer(std::size_t size) : m_size(size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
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
#if defined(__linux__) && defined(MADV_HUGEPAGE)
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
#if defined(__linux__)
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
