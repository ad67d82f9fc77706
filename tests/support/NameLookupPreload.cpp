// libkivra-test-name-lookups.so, preloaded into kivra by the whole-application
// tests: kivra resolves no name outside the machine. With
// KIVRA_TEST_NAME_LOOKUPS naming a file, every name kivra asks the resolver
// for that is not this machine's (localhost, a loopback address, the machine's
// own host name) is appended to that file, one a line, and refused as a name
// that does not exist, so that no query leaves the machine; the test fails at
// its end when the file holds a line. Unset, it changes nothing.

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
bool isLoopbackAddress(const char* name)
{
    in_addr v4{};
    if (inet_pton(AF_INET, name, &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, name, &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6) != 0;
    return false;
}

bool isOwnHostName(const char* name)
{
    char own[256] = {};
    if (gethostname(own, sizeof own - 1) != 0)
        return false;
    return strcasecmp(name, own) == 0;
}

bool isThisMachine(const char* name)
{
    if (strcasecmp(name, "localhost") == 0 || strcasecmp(name, "localhost.") == 0)
        return true;
    const std::size_t length = std::strlen(name);
    const char suffix[] = ".localhost";
    if (length > sizeof suffix - 1 && strcasecmp(name + length - (sizeof suffix - 1), suffix) == 0)
        return true;
    return isLoopbackAddress(name) || isOwnHostName(name);
}

// Whether the name is refused: a test's log file is named and the name leads
// off the machine; then the name is recorded.
bool refused(const char* name)
{
    const char* const log = std::getenv("KIVRA_TEST_NAME_LOOKUPS");
    if (!log || !*log || !name || !*name || isThisMachine(name))
        return false;
    const int saved = errno;
    const int file = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (file >= 0) {
        const std::string line = std::string(name).substr(0, 255) + '\n';
        // One write of one line, so that the lines of two threads never mix.
        [[maybe_unused]] const ssize_t written = write(file, line.data(), line.size());
        close(file);
    }
    errno = saved;
    return true;
}

template <typename Call> Call real(const char* name)
{
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C" {
int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    if (refused(node))
        return EAI_NONAME;
    static const auto call =
        real<int (*)(const char*, const char*, const addrinfo*, addrinfo**)>("getaddrinfo");
    return call ? call(node, service, hints, result) : EAI_FAIL;
}

hostent* gethostbyname(const char* name)
{
    if (refused(name)) {
        h_errno = HOST_NOT_FOUND;
        return nullptr;
    }
    static const auto call = real<hostent* (*)(const char*)>("gethostbyname");
    return call ? call(name) : nullptr;
}

hostent* gethostbyname2(const char* name, int family)
{
    if (refused(name)) {
        h_errno = HOST_NOT_FOUND;
        return nullptr;
    }
    static const auto call = real<hostent* (*)(const char*, int)>("gethostbyname2");
    return call ? call(name, family) : nullptr;
}

int gethostbyname_r(const char* name, hostent* entry, char* buffer, size_t length, hostent** result,
                    int* error)
{
    if (refused(name)) {
        *result = nullptr;
        *error = HOST_NOT_FOUND;
        return 0;
    }
    static const auto call =
        real<int (*)(const char*, hostent*, char*, size_t, hostent**, int*)>("gethostbyname_r");
    return call ? call(name, entry, buffer, length, result, error) : ENOSYS;
}

int gethostbyname2_r(const char* name, int family, hostent* entry, char* buffer, size_t length,
                     hostent** result, int* error)
{
    if (refused(name)) {
        *result = nullptr;
        *error = HOST_NOT_FOUND;
        return 0;
    }
    static const auto call =
        real<int (*)(const char*, int, hostent*, char*, size_t, hostent**, int*)>("gethostbyname2_r");
    return call ? call(name, family, entry, buffer, length, result, error) : ENOSYS;
}
}
