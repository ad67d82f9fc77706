#pragma once

// The C library's heap, kept small for a program that idles all day.
class ProcessMemory
{
public:
    // At most two heaps ("arenas") for all threads, instead of one more for
    // each thread that allocates (each keeps its own free memory). Call before
    // the first thread starts.
    static void limitHeaps();

    // Gives the memory freed in the heaps back to the system (the C library
    // otherwise keeps all but the heap's free end for later allocations).
    static void releaseFreedMemory();
};
