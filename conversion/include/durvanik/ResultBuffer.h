#pragma once

// A block of memory for a conversion's result, allocated so that its first touch is cheap.
// A large result is hundreds of megabytes written once from start to end; in ordinary 4 KiB
// pages, the page faults of that first touch cost more than computing the text. On Linux a
// large block is therefore an anonymous mapping of its own, advised for transparent huge
// pages (2 MiB each); the last two freed are kept for the next large blocks, which then find
// their pages already touched, until releaseSpare() gives them back. Elsewhere, and for small
// blocks, it is plain malloc.

#include <cstddef>

namespace durvanik {

class ResultBuffer
{
public:
    // From this size on, a block is mapped on its own where the platform allows it.
    static constexpr std::size_t kMappedFrom = 4 * 1024 * 1024;

    ResultBuffer() = default;
    // size bytes, uninitialised; throws std::bad_alloc when they cannot be had.
    explicit ResultBuffer(std::size_t size);
    ~ResultBuffer();
    ResultBuffer(ResultBuffer &&other) noexcept;
    ResultBuffer &operator=(ResultBuffer &&other) noexcept;
    ResultBuffer(const ResultBuffer &) = delete;
    ResultBuffer &operator=(const ResultBuffer &) = delete;

    // Gives the blocks kept for the next large ones back to the system now.
    static void releaseSpare() noexcept;

    char *data() const noexcept { return m_data; }
    std::size_t size() const noexcept { return m_size; }
    // Whether the block is a mapping of its own (else it came from malloc).
    bool mapped() const noexcept { return m_mapping != nullptr; }

private:
    void release() noexcept;

    char *m_data = nullptr;
    std::size_t m_size = 0;
    void *m_mapping = nullptr;
    std::size_t m_mappingSize = 0;
};

} // namespace durvanik
