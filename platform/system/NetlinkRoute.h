// The kernel's routing view, asked over a netlink route socket: where a packet to an address would
// leave, which interfaces are up, which default routes exist, and a socket that wakes on changes.
// Nothing here ever sends a packet onto a network.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talvor::netlink {

// One interface as the kernel describes it.
struct Link {
    int index = 0;
    std::string name;
    unsigned flags = 0;  // IFF_* bits

    // Up administratively and with carrier (the kernel's "running").
    bool isUpAndRunning() const;
};

// The route the kernel would use for one destination.
struct RouteLookup {
    enum class Kind {
        Unicast,      // leaves through an interface
        Local,        // the destination is one of this machine's own addresses
        Unreachable,  // no route, or a route that refuses (unreachable, blackhole, prohibit)
    };
    Kind kind = Kind::Unreachable;
    int outputInterface = 0;
    bool viaGateway = false;  // false: the destination is on a directly attached network
};

// An IPv4 or IPv6 address without port.
struct Address {
    int family = AF_UNSPEC;
    std::uint8_t bytes[16] = {};

    static std::optional<Address> fromSockaddr(const sockaddr* address, socklen_t length);
    std::size_t size() const { return family == AF_INET ? 4 : 16; }
    bool isUnspecified() const;
};

// A blocking request socket. Every query answers nullopt when the kernel could not be asked at
// all (no socket, malformed answer); a definite "no" is a value.
class RouteSocket {
  public:
    RouteSocket();
    ~RouteSocket();
    RouteSocket(const RouteSocket&) = delete;
    RouteSocket& operator=(const RouteSocket&) = delete;

    bool isOpen() const { return fd_ >= 0; }

    std::optional<RouteLookup> lookup(const Address& destination);
    // nullopt if the interface is gone or the kernel could not be asked.
    std::optional<Link> link(int index);
    // Output interfaces of the main table's default routes of `family`, lowest metric first.
    std::optional<std::vector<int>> defaultRouteInterfaces(int family);

  private:
    // Sends one request and hands each answer message to `onMessage`; false on failure.
    // `*kernelError` receives the errno of an error answer (0 when none).
    template <typename OnMessage>
    bool transact(void* request, std::size_t length, OnMessage&& onMessage, int* kernelError);

    int fd_ = -1;
    std::uint32_t sequence_ = 0;
    std::unique_ptr<char[]> buffer_;  // answers are read into it; made at the first request
};

// A non-blocking socket subscribed to link, address and route changes (IPv4 and IPv6). Watch
// fd() for readability, then call drain().
class ChangeMonitor {
  public:
    ChangeMonitor();
    ~ChangeMonitor();
    ChangeMonitor(const ChangeMonitor&) = delete;
    ChangeMonitor& operator=(const ChangeMonitor&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Reads every pending message; true when at least one change (or an overflow, which may
    // have hidden changes) arrived.
    bool drain();

  private:
    int fd_ = -1;
};

}  // namespace talvor::netlink
