/*
 * Derives the network state from the kernel's own tables over two netlink sockets. One socket only
 * signals that something changed; the other is used to ask for the links and then the routes. The
 * order matters, because a route names its interface by index and the flags behind that index come
 * from the link list. A notification is never interpreted: it leads to a complete new read, whose
 * result goes to setReachability().
 */
#include "platform/NetlinkReachability.h"

#include "platform/Log.h"

#include <QElapsedTimer>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {
// How long the kernel may take to list the links or the routes.
constexpr int ReadTimeLimitMs = 1000;
// Room for one batch of the kernel's answers.
constexpr size_t BufferSize = 32 * 1024;
constexpr unsigned NotificationGroups =
    RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;

// Returns a non-blocking socket bound to the given multicast groups, or -1. With groups 0 it
// receives no notifications, only the answers to its own requests. The caller closes it.
int openSocket(unsigned groups)
{
    const int socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (socket < 0)
        return -1;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = groups;
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// Asks the kernel for every object of one kind (RTM_GETLINK or RTM_GETROUTE)
// and hands each answer to take(). False when the kernel refused or did not
// finish within the time limit.
template <typename Take> bool readAll(int socket, unsigned sequence, uint16_t type, Take take)
{
    struct
    {
        nlmsghdr header;
        union {
            ifinfomsg link;
            rtmsg route;
        } body;
    } request{};
    // The length covers the header and the body of this kind only, not the whole union: 16 + 16 =
    // 32 bytes for links, 16 + 12 = 28 for routes.
    request.header.nlmsg_len = NLMSG_LENGTH(type == RTM_GETLINK ? sizeof(ifinfomsg) : sizeof(rtmsg));
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = sequence;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket, &request, request.header.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof kernel) < 0)
        return false;

    std::vector<char> buffer(BufferSize);
    QElapsedTimer elapsed;
    elapsed.start();
    // One listing may arrive in several datagrams, each holding several messages, so reading goes
    // on until the kernel's end marker, an error or the time limit.
    for (;;) {
        sockaddr_nl from{};
        socklen_t fromLength = sizeof from;
        const ssize_t received = ::recvfrom(socket, buffer.data(), buffer.size(), 0,
                                            reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return false;
            // Reached only when the socket is empty. After 400 ms of waiting, poll() gets the
            // remaining 600; its result can be ignored because the next recvfrom() either finds
            // data or comes back here with no time left.
            const qint64 left = ReadTimeLimitMs - elapsed.elapsed();
            if (left <= 0)
                return false;
            pollfd readable{socket, POLLIN, 0};
            ::poll(&readable, 1, int(left));
            continue;
        }
        // Port id 0 is the kernel; messages from other processes are skipped.
        if (from.nl_pid != 0)
            continue;
        long length = received;
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(message, length);
             message = NLMSG_NEXT(message, length)) {
            // Answers to an earlier request that ran out of time may still be queued. If request 3
            // was given up, its late messages carry 3 and are passed over while request 4 is read.
            if (message->nlmsg_seq != sequence)
                continue;
            if (message->nlmsg_type == NLMSG_DONE)
                return true;
            if (message->nlmsg_type == NLMSG_ERROR)
                return false;
            take(message);
        }
    }
}

bool isUsable(unsigned flags)
{
    return (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
}

// The interfaces by index and their flags (IFF_*).
using Links = std::unordered_map<int, unsigned>;

bool leavesThroughUsableLink(const Links& links, int index)
{
    const auto link = links.find(index);
    return link != links.end() && isUsable(link->second);
}

// A route to anywhere (prefix length 0) that leaves through a usable link.
bool isUsableDefaultRoute(nlmsghdr* message, const Links& links)
{
    if (message->nlmsg_type != RTM_NEWROUTE)
        return false;
    auto* route = static_cast<rtmsg*>(NLMSG_DATA(message));
    // The type check leaves out routes that discard or reject traffic, such as blackhole and
    // unreachable ones. Cloned entries are cached copies, not configured routes.
    if ((route->rtm_family != AF_INET && route->rtm_family != AF_INET6) || route->rtm_dst_len != 0 ||
        route->rtm_type != RTN_UNICAST || (route->rtm_flags & RTM_F_CLONED))
        return false;
    // The header field has only 8 bits. A table number above 255 comes in the RTA_TABLE attribute,
    // which replaces this value.
    unsigned table = route->rtm_table;
    bool usable = false;
    bool throughNexthopObject = false;
    long length = long(RTM_PAYLOAD(message));
    for (auto* attribute = RTM_RTA(route); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length)) {
        switch (attribute->rta_type) {
        case RTA_TABLE:
            std::memcpy(&table, RTA_DATA(attribute), sizeof table);
            break;
        case RTA_OIF: {
            int index = 0;
            std::memcpy(&index, RTA_DATA(attribute), sizeof index);
            usable = usable || leavesThroughUsableLink(links, index);
            break;
        }
        // A route over several hops lists its interfaces here instead of in RTA_OIF; one usable
        // hop is enough.
        case RTA_MULTIPATH: {
            auto* hop = static_cast<rtnexthop*>(RTA_DATA(attribute));
            long hopsLength = long(RTA_PAYLOAD(attribute));
            while (RTNH_OK(hop, hopsLength)) {
                usable = usable || leavesThroughUsableLink(links, hop->rtnh_ifindex);
                // Must come before the step to the next hop, as it needs the length of the current
                // one.
                hopsLength -= long(RTNH_ALIGN(hop->rtnh_len));
                hop = RTNH_NEXT(hop);
            }
            break;
        }
        case RTA_NH_ID:
            throughNexthopObject = true;
            break;
        default:
            break;
        }
    }
    // Decided only after the loop, when a table attribute can no longer change the number.
    if (table == RT_TABLE_LOCAL)
        return false;
    if (throughNexthopObject && !usable) {
        // Its interface is in a nexthop object: any usable link will do.
        for (const auto& [index, flags] : links)
            usable = usable || isUsable(flags);
    }
    return usable;
}
} // namespace

NetlinkReachability::NetlinkReachability(QObject* parent) : NetworkReachability(parent)
{
    // Notifications first, so no change between reading the state and
    // following it is missed.
    m_notifications = openSocket(NotificationGroups);
    m_requests = openSocket(0);
    // Without both sockets there is no notifier and no first read, so isListening() answers false.
    // A socket that did open is closed by the destructor.
    if (m_notifications < 0 || m_requests < 0) {
        Log::warning(QStringLiteral("[network] the kernel's routing sockets cannot be opened: %1")
                         .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    m_notifier = new QSocketNotifier(m_notifications, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &NetlinkReachability::readNotifications);
    readState();
}

NetlinkReachability::~NetlinkReachability()
{
    // The notifier must go before its descriptor is closed. Left to the parent's clean-up, it
    // would still be watching a closed descriptor, or a reused number.
    delete m_notifier;
    if (m_notifications >= 0)
        ::close(m_notifications);
    if (m_requests >= 0)
        ::close(m_requests);
}

void NetlinkReachability::readNotifications()
{
    // What changed does not matter: the whole state is read again once the
    // socket is empty (a full socket, ENOBUFS, is a change too).
    std::vector<char> buffer(BufferSize);
    // Emptying the socket first turns a burst of notifications into a single read of the state.
    for (;;) {
        const ssize_t received = ::recv(m_notifications, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (received >= 0 || errno == EINTR || errno == ENOBUFS)
            continue;
        break;
    }
    readState();
}

void NetlinkReachability::readState()
{
    Links links;
    // Each request takes a fresh sequence number, by which readAll() tells its answers from older
    // ones.
    const bool linksRead = readAll(m_requests, ++m_sequence, RTM_GETLINK, [&links](nlmsghdr* message) {
        if (message->nlmsg_type != RTM_NEWLINK)
            return;
        const auto* link = static_cast<const ifinfomsg*>(NLMSG_DATA(message));
        links[link->ifi_index] = link->ifi_flags;
    });
    bool online = false;
    // Routes are not asked for when the links failed, since no interface could be judged without
    // its flags.
    const bool routesRead =
        linksRead && readAll(m_requests, ++m_sequence, RTM_GETROUTE, [&links, &online](nlmsghdr* message) {
            online = online || isUsableDefaultRoute(message, links);
        });
    // A failed read says nothing about the network, so the last known reachability stays until a
    // later notification leads to a successful read.
    if (!routesRead) {
        Log::warning(QStringLiteral("[network] the kernel did not list its links and routes"));
        return;
    }
    setReachability(online ? Reachability::Online : Reachability::Disconnected);
}
