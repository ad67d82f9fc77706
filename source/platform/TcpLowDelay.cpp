/*
 * Walks the process's own descriptors in /proc/self/fd and sets TCP_NODELAY on the TCP sockets
 * whose peer uses the given port. A descriptor passes three tests in turn: that it is a TCP
 * stream, that its peer port matches, and that the option is still off. What is counted is
 * therefore sockets that really changed, and a second call over the same connections adds nothing.
 * If the folder cannot be opened the result is 0.
 */
#include "platform/TcpLowDelay.h"

#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>

namespace {

constexpr int MaximumFilesLookedAt = 4096;

bool isTcp(int fd)
{
    struct stat status
    {
    };
    if (fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode))
        return false;
    int type = 0;
    int protocol = 0;
    socklen_t length = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
        return false;
    // getsockopt() writes the returned size into length, so it is set again before the next call.
    length = sizeof protocol;
    return getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &length) == 0 && protocol == IPPROTO_TCP;
}

int peerPort(int fd)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return -1;
    if (peer.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(peer).sin_port);
    if (peer.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(peer).sin6_port);
    // No quint16 port equals -1, so unconnected sockets and other address families are passed over
    // by the caller's comparison.
    return -1;
}

} // namespace

int TcpLowDelay::applyToConnectionsTo(quint16 port)
{
    DIR* const folder = opendir("/proc/self/fd");
    if (!folder)
        return 0;
    const int own = dirfd(folder);
    int changed = 0;
    int looked = 0;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        if (++looked > MaximumFilesLookedAt)
            break;
        const int fd = std::atoi(entry->d_name);
        if (fd == own || !isTcp(fd) || peerPort(fd) != port)
            continue;
        int noDelay = 0;
        socklen_t length = sizeof noDelay;
        if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length) != 0 || noDelay != 0)
            continue;
        const int on = 1;
        if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0)
            ++changed;
    }
    closedir(folder);
    return changed;
}
