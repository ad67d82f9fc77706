#pragma once

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>

// What every fuzz target shares. Each target's entry states what its parser
// promises for any input with KIVRA_FUZZ_LIMITS(seconds per input, megabytes):
// the target then runs with libFuzzer's -timeout= and -rss_limit_mb= (and
// -malloc_limit_mb=) set to them, in every mode (replaying the corpus in the
// tests, the bounded runs, scripts/fuzz.sh), so an input that breaks them is a
// finding like a crash. Flags given on the command line come later and win.
//
// The entry may list seeds (inputs made by our own writers): with
// KIVRA_FUZZ_WRITE_SEEDS=<folder> in the environment the target writes them
// there as seed-N and ends, which is how tests/fuzz/seeds/<target> was made.
//
// Before the first input, HOME and the XDG folders point into a fresh
// temporary folder and a Qt application on the offscreen platform exists.
int kivraFuzzInitialize(int* argc, char*** argv, int seconds, int megabytes, QList<QByteArray> (*seeds)());

// The input as a QByteArray that does not copy it.
QByteArray kivraFuzzBytes(const uint8_t* data, size_t size);

#define KIVRA_FUZZ_LIMITS_WITH_SEEDS(seconds, megabytes, seeds)                                              \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)                                             \
    {                                                                                                        \
        return kivraFuzzInitialize(argc, argv, seconds, megabytes, seeds);                                   \
    }
#define KIVRA_FUZZ_LIMITS(seconds, megabytes) KIVRA_FUZZ_LIMITS_WITH_SEEDS(seconds, megabytes, nullptr)
