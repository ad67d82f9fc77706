#pragma once

#include <cstddef>
#include <memory>

// A buffer for reading and writing files in pieces, starting on a page
// boundary: the kernel copies whole pages into and out of it, which a heap
// block (16 bytes past a page start) would make it split. Not initialised.
class PageAlignedBuffer
{
public:
    static constexpr std::size_t PageSize = 4096;

    // `size` is rounded up to whole pages.
    explicit PageAlignedBuffer(std::size_t size);

    char* data() const { return m_data.get(); }
    std::size_t size() const { return m_size; }

private:
    struct Free
    {
        void operator()(char* data) const;
    };
    std::size_t m_size;
    std::unique_ptr<char[], Free> m_data;
};
