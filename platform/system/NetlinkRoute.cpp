/*
 * Builds rtnetlink requests on a NETLINK_ROUTE socket and turns the kernel's replies into a route
 * lookup, one interface's state, or a list of default-route interfaces. Each query fills a request
 * struct on the stack and passes it to transact. transact stamps a fresh sequence number, sends
 * the request and reads replies into the socket's buffer, which is allocated at the first request.
 * It hands each matching message to a lambda that walks that message's rtattr list. ChangeMonitor
 * uses its own non-blocking socket, bound to multicast groups, and only notes whether anything
 * arrived.
 */
#include "platform/system/NetlinkRoute.h"

#include <errno.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace talvor::netlink {

namespace {

// One recvfrom reads at most this much; a dump that spans several reads is processed read by read.
constexpr std::size_t kReceiveBuffer = 32 * 1024;

// Leaves nl_pid at 0 so the kernel assigns the port id; nonzero groups subscribe to multicast
// notifications. Returns -1 if socket or bind fails, closing the descriptor in the second case.
int openRouteSocket(int flags, std::uint32_t groups) {
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | flags, NETLINK_ROUTE);
    if (fd < 0) return -1;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = groups;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Appends one attribute to a request built in a fixed buffer.
void addAttribute(nlmsghdr* header, std::size_t capacity, unsigned short type, const void* data,
                  std::size_t length) {
    // Example: a 16-byte IPv6 destination needs RTA_LENGTH(16) = 20 bytes, already 4-aligned,
    // placed at the aligned end of the current message.
    std::size_t attributeLength = RTA_LENGTH(length);
    std::size_t offset = NLMSG_ALIGN(header->nlmsg_len);
    // An attribute that would not fit is dropped and nlmsg_len stays as it was.
    if (offset + RTA_ALIGN(attributeLength) > capacity) return;
    auto* attribute = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(header) + offset);
    attribute->rta_type = type;
    attribute->rta_len = static_cast<unsigned short>(attributeLength);
    std::memcpy(RTA_DATA(attribute), data, length);
    // nlmsg_len now covers the padded attribute, so the next attribute's offset and the send
    // length both follow from it.
    header->nlmsg_len = static_cast<std::uint32_t>(offset + RTA_ALIGN(attributeLength));
}

// NLMSG_OK, without the macro's comparison of the unsigned length with the signed remainder
// (which clang warns about).
bool messageFits(const nlmsghdr* message, int remaining) {
    // All three checks must hold before anything past the header is read: room for a header, a
    // declared length of at least one header, and no more than what was received.
    return remaining >= static_cast<int>(sizeof(nlmsghdr)) &&
           message->nlmsg_len >= sizeof(nlmsghdr) &&
           message->nlmsg_len <= static_cast<unsigned>(remaining);
}

// A payload shorter than four bytes gives nullopt, which callers replace with 0 or a previous
// value.
std::optional<std::uint32_t> u32Attribute(const rtattr* attribute) {
    if (RTA_PAYLOAD(attribute) < sizeof(std::uint32_t)) return std::nullopt;
    std::uint32_t value;
    std::memcpy(&value, RTA_DATA(attribute), sizeof value);
    return value;
}

}  // namespace

bool Link::isUpAndRunning() const {
    // Both bits are required; IFF_UP alone means administratively up, possibly without carrier.
    return (flags & IFF_UP) && (flags & IFF_RUNNING);
}

// Copies into a local sockaddr_in or sockaddr_in6 instead of reading through a cast pointer. The
// length must cover the whole family-specific struct, and any other family gives nullopt. Only the
// address bytes are kept; port, flow info and scope id are dropped.
std::optional<Address> Address::fromSockaddr(const sockaddr* address, socklen_t length) {
    if (address == nullptr || length < static_cast<socklen_t>(sizeof(sa_family_t))) {
        return std::nullopt;
    }
    Address result;
    // For IPv4 only the first 4 of the 16 bytes are written; the rest keep their zero initializer.
    if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
        sockaddr_in v4;
        std::memcpy(&v4, address, sizeof v4);
        result.family = AF_INET;
        std::memcpy(result.bytes, &v4.sin_addr, 4);
        return result;
    }
    if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
        sockaddr_in6 v6;
        std::memcpy(&v6, address, sizeof v6);
        result.family = AF_INET6;
        std::memcpy(result.bytes, &v6.sin6_addr, 16);
        return result;
    }
    return std::nullopt;
}

bool Address::isUnspecified() const {
    return std::all_of(bytes, bytes + size(), [](std::uint8_t b) { return b == 0; });
}

// Joins no multicast groups. If opening fails, fd_ stays -1 and every query returns nullopt
// through transact.
RouteSocket::RouteSocket() : fd_(openRouteSocket(0, 0)) {
    if (fd_ >= 0) {
        // The kernel answers at once; the timeout only guards against a reply that never comes.
        timeval timeout{2, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
}

RouteSocket::~RouteSocket() {
    if (fd_ >= 0) ::close(fd_);
}

// Returns false when the socket is closed, the send is short, a receive fails (including the
// timeout) or an error message is truncated. An NLMSG_ERROR reply returns true with *kernelError
// set; an acknowledgement carries error 0 and so leaves it 0.
template <typename OnMessage>
bool RouteSocket::transact(void* request, std::size_t length, OnMessage&& onMessage,
                           int* kernelError) {
    *kernelError = 0;
    if (fd_ < 0) return false;
    auto* header = static_cast<nlmsghdr*>(request);
    // Each request gets a new number, so late replies to an earlier, abandoned request are skipped
    // below.
    header->nlmsg_seq = ++sequence_;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd_, request, length, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(length)) {
        return false;
    }
    // A dump keeps reading until NLMSG_DONE; a plain request ends after its first non-error
    // answer.
    const bool dump = header->nlmsg_flags & NLM_F_DUMP;
    // The socket's own: thread-local buffers would be zeroed in every thread the process starts.
    if (!buffer_) buffer_.reset(new char[kReceiveBuffer]);
    char* buffer = buffer_.get();  // new[] aligns for any header
    for (;;) {
        sockaddr_nl from{};
        socklen_t fromLength = sizeof from;
        ssize_t received = ::recvfrom(fd_, buffer, kReceiveBuffer, 0,
                                      reinterpret_cast<sockaddr*>(&from), &fromLength);
        // The two-second receive timeout set in the constructor ends the transaction here with
        // false; only EINTR retries.
        if (received < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A nonzero port id belongs to another user-space socket, not the kernel.
        if (from.nl_pid != 0) continue;  // only the kernel answers
        int remaining = static_cast<int>(received);
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); messageFits(message, remaining);
             message = NLMSG_NEXT(message, remaining)) {
            if (message->nlmsg_seq != sequence_) continue;  // a stale answer
            if (message->nlmsg_type == NLMSG_DONE) return true;
            if (message->nlmsg_type == NLMSG_ERROR) {
                if (message->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) return false;
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
                *kernelError = -error->error;
                return true;
            }
            onMessage(message);
            if (!dump) return true;
        }
    }
}

// RTM_GETROUTE without NLM_F_DUMP asks the kernel to resolve one destination as it would route a
// packet, using a full-length prefix.
std::optional<RouteLookup> RouteSocket::lookup(const Address& destination) {
    struct {
        nlmsghdr header;
        rtmsg route;
        // Only RTA_DST is added, at most RTA_ALIGN(RTA_LENGTH(16)) = 20 bytes of these 64.
        char attributes[64];
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.route.rtm_family = static_cast<unsigned char>(destination.family);
    // Example: IPv4 gives 4 * 8 = 32 bits, IPv6 gives 128.
    request.route.rtm_dst_len = static_cast<unsigned char>(destination.size() * 8);
    addAttribute(&request.header, sizeof request, RTA_DST, destination.bytes, destination.size());

    RouteLookup result;
    bool answered = false;
    int kernelError = 0;
    bool ok = transact(
        &request, request.header.nlmsg_len,
        [&](const nlmsghdr* message) {
            if (message->nlmsg_type != RTM_NEWROUTE) return;
            const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(message));
            answered = true;
            // Broadcast and multicast routes also leave through an interface, so they count as
            // Unicast; blackhole, prohibit, unreachable and all other types map to Unreachable.
            switch (route->rtm_type) {
                case RTN_UNICAST:
                case RTN_BROADCAST:
                case RTN_MULTICAST:
                    result.kind = RouteLookup::Kind::Unicast;
                    break;
                case RTN_LOCAL:
                    result.kind = RouteLookup::Kind::Local;
                    break;
                default:
                    result.kind = RouteLookup::Kind::Unreachable;
                    break;
            }
            int length = static_cast<int>(RTM_PAYLOAD(message));
            for (auto* attribute = RTM_RTA(route); RTA_OK(attribute, length);
                 attribute = RTA_NEXT(attribute, length)) {
                if (attribute->rta_type == RTA_OIF) {
                    // A payload too short for a u32 sets 0; if the attribute is absent the
                    // interface stays 0.
                    result.outputInterface = static_cast<int>(u32Attribute(attribute).value_or(0));
                } else if (attribute->rta_type == RTA_GATEWAY || attribute->rta_type == RTA_VIA) {
                    // Only the presence of a gateway matters; its address is not read.
                    result.viaGateway = true;
                }
            }
        },
        &kernelError);
    if (!ok) return std::nullopt;
    if (kernelError != 0) {
        // "No route" in its various forms is an answer; anything else means we could not ask.
        switch (kernelError) {
            case ENETUNREACH:
            case EHOSTUNREACH:
            case EACCES:
            case EPERM:
            case EINVAL:
            case ENODEV:
            case ESRCH:
                return RouteLookup{};
            default:
                return std::nullopt;
        }
    }
    // An acknowledgement with no RTM_NEWROUTE message counts as no answer.
    if (!answered) return std::nullopt;
    return result;
}

// Asks for one interface by index; a vanished index comes back as an error reply and gives
// nullopt.
std::optional<Link> RouteSocket::link(int index) {
    struct {
        nlmsghdr header;
        ifinfomsg info;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
    request.header.nlmsg_type = RTM_GETLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.info.ifi_family = AF_UNSPEC;
    request.info.ifi_index = index;

    std::optional<Link> result;
    int kernelError = 0;
    bool ok = transact(
        &request, request.header.nlmsg_len,
        [&](const nlmsghdr* message) {
            if (message->nlmsg_type != RTM_NEWLINK) return;
            const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(message));
            Link link;
            link.index = info->ifi_index;
            link.flags = info->ifi_flags;
            int length = static_cast<int>(IFLA_PAYLOAD(message));
            for (auto* attribute = IFLA_RTA(info); RTA_OK(attribute, length);
                 attribute = RTA_NEXT(attribute, length)) {
                if (attribute->rta_type == IFLA_IFNAME) {
                    const char* name = static_cast<const char*>(RTA_DATA(attribute));
                    // strnlen stops at the payload's end, so a name without a terminator is still
                    // read only within the attribute.
                    link.name.assign(name, strnlen(name, RTA_PAYLOAD(attribute)));
                }
            }
            result = std::move(link);
        },
        &kernelError);
    if (!ok || kernelError != 0) return std::nullopt;
    return result;
}

// Dumps one family's whole routing table and keeps unicast routes with prefix length 0, the
// default routes.
std::optional<std::vector<int>> RouteSocket::defaultRouteInterfaces(int family) {
    struct {
        nlmsghdr header;
        rtmsg route;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.route.rtm_family = static_cast<unsigned char>(family);

    std::vector<std::pair<std::uint32_t, int>> found;  // (metric, interface)
    int kernelError = 0;
    bool ok = transact(
        &request, request.header.nlmsg_len,
        [&](const nlmsghdr* message) {
            if (message->nlmsg_type != RTM_NEWROUTE) return;
            const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(message));
            if (route->rtm_family != family || route->rtm_dst_len != 0 ||
                route->rtm_type != RTN_UNICAST) {
                return;
            }
            // rtm_table holds only 8 bits; RTA_TABLE, when present, carries the full id and
            // replaces it. Without RTA_PRIORITY the metric stays 0.
            std::uint32_t table = route->rtm_table;
            std::uint32_t metric = 0;
            int interface = 0;
            int length = static_cast<int>(RTM_PAYLOAD(message));
            for (auto* attribute = RTM_RTA(route); RTA_OK(attribute, length);
                 attribute = RTA_NEXT(attribute, length)) {
                switch (attribute->rta_type) {
                    case RTA_TABLE:
                        table = u32Attribute(attribute).value_or(table);
                        break;
                    case RTA_PRIORITY:
                        metric = u32Attribute(attribute).value_or(0);
                        break;
                    case RTA_OIF:
                        interface = static_cast<int>(u32Attribute(attribute).value_or(0));
                        break;
                    case RTA_MULTIPATH:
                        // Several next hops: the first one names an interface the route uses.
                        if (interface == 0 && RTA_PAYLOAD(attribute) >= sizeof(rtnexthop)) {
                            const auto* hop = static_cast<const rtnexthop*>(RTA_DATA(attribute));
                            interface = hop->rtnh_ifindex;
                        }
                        break;
                    default:
                        break;
                }
            }
            // Routes whose interface index is missing or zero are dropped.
            if (table == RT_TABLE_MAIN && interface > 0) found.emplace_back(metric, interface);
        },
        &kernelError);
    if (!ok || kernelError != 0) return std::nullopt;
    // The stable sort keeps the kernel's dump order among equal metrics. Example: (100, 3), (0,
    // 2), (100, 5) gives interfaces 2, 3, 5.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> interfaces;
    for (const auto& entry : found)
        interfaces.push_back(entry.second);
    // An empty vector means the kernel answered and no default route qualified, which differs from
    // nullopt.
    return interfaces;
}

// Subscribes to link, IPv4 and IPv6 address, and route groups; non-blocking so that drain can read
// until nothing is left.
ChangeMonitor::ChangeMonitor()
    : fd_(openRouteSocket(SOCK_NONBLOCK, RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR |
                                             RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE)) {}

ChangeMonitor::~ChangeMonitor() {
    if (fd_ >= 0) ::close(fd_);
}

// Messages are never parsed; any message received counts as a change. Returns false on a closed
// socket.
bool ChangeMonitor::drain() {
    if (fd_ < 0) return false;
    bool changed = false;
    char buffer[8192];
    for (;;) {
        ssize_t received = ::recv(fd_, buffer, sizeof buffer, 0);
        if (received > 0) {
            changed = true;
            continue;
        }
        if (received < 0 && errno == EINTR) continue;
        // ENOBUFS: the kernel dropped messages because we were slow; something did change.
        if (received < 0 && errno == ENOBUFS) {
            changed = true;
            continue;
        }
        // A zero-length read or any other error also ends the loop here, returning what was seen
        // so far.
        return changed;  // EAGAIN: nothing more pending
    }
}

}  // namespace talvor::netlink
