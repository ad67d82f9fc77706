/*
 * Allocates page-aligned memory in whole pages: 5000 bytes become 8192, while 0 allocates one page
 * and size() stays 0.
 */
#include "platform/PageAlignedBuffer.h"

#include <cstdlib>
#include <new>

PageAlignedBuffer::PageAlignedBuffer(std::size_t size)
    : m_size((size + PageSize - 1) / PageSize * PageSize),
      m_data(static_cast<char*>(std::aligned_alloc(PageSize, m_size == 0 ? PageSize : m_size)))
{
    if (!m_data)
        throw std::bad_alloc();
}

void PageAlignedBuffer::Free::operator()(char* data) const
{
    std::free(data);
}
