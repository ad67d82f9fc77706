// libkivra-test-free-space.so, preloaded into kivra by the whole-application
// tests: the file system's free space as the test sets it, not as the
// machine's disk happens to be. With KIVRA_TEST_FREE_SPACE_GB set to a number
// of GB (2^30 bytes), statvfs answers for every path as the real call does,
// but with that much space free to the caller (and at least that much in
// all); unset, or not a number, it changes nothing. A test of a recording
// would otherwise meet the low-disk warning on a machine whose disk is nearly
// full, and one of that warning could not show it on any other.

#include <dlfcn.h>
#include <sys/statvfs.h>

#include <cstdlib>

namespace {
template <typename Info> void fillFreeSpace(Info* info)
{
    const char* const text = std::getenv("KIVRA_TEST_FREE_SPACE_GB");
    if (!text || !*text || !info || info->f_frsize == 0)
        return;
    char* end = nullptr;
    const double gigabytes = std::strtod(text, &end);
    if (*end != '\0' || gigabytes < 0)
        return;
    const auto blocks =
        static_cast<decltype(info->f_bavail)>(gigabytes * 1024.0 * 1024.0 * 1024.0 / double(info->f_frsize));
    info->f_bavail = blocks;
    info->f_bfree = blocks;
    if (info->f_blocks < blocks)
        info->f_blocks = blocks;
}

// The real call of that name (the next one after this library), then the
// space the test set.
template <typename Info> int answer(const char* name, const char* path, Info* info)
{
    using Call = int (*)(const char*, Info*);
    // Looked up once for each of the two calls (they differ in Info).
    static const auto real = reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
    const int result = real ? real(path, info) : -1;
    if (result == 0)
        fillFreeSpace(info);
    return result;
}
} // namespace

extern "C" {
int statvfs(const char* path, struct statvfs* info) noexcept
{
    return answer("statvfs", path, info);
}

int statvfs64(const char* path, struct statvfs64* info) noexcept
{
    return answer("statvfs64", path, info);
}
}
