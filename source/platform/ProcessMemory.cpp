/*
 * Tunes glibc's allocator; with another C library both calls do nothing.
 */
#include "platform/ProcessMemory.h"

#include <malloc.h>

void ProcessMemory::limitHeaps()
{
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 2);
#endif
}

void ProcessMemory::releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
