// Network reachability targets: a host name or an address, whose flags say whether (and how) a
// packet to it would leave this machine now, with a change callback scheduled on a run loop.
// On Linux the flags come from the kernel's routing table (see docs/device.md, "Network
// reachability"); the testing NetworkDriver can override them and signal changes.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system/NetlinkRoute.h"

namespace talvor {

class RunLoop;
namespace person {
class NetworkDriver;
}

// Flag bits with the device's values.
enum : std::uint32_t {
    kReachabilityFlagsTransientConnection = 1u << 0,
    kReachabilityFlagsReachable = 1u << 1,
    kReachabilityFlagsConnectionRequired = 1u << 2,
    kReachabilityFlagsConnectionOnTraffic = 1u << 3,
    kReachabilityFlagsInterventionRequired = 1u << 4,
    kReachabilityFlagsConnectionOnDemand = 1u << 5,
    kReachabilityFlagsIsLocalAddress = 1u << 16,
    kReachabilityFlagsIsDirect = 1u << 17,
    kReachabilityFlagsIsWWAN = 1u << 18,
};

// True when the interface counts as cellular: its sysfs uevent says DEVTYPE=wwan, or its name
// starts with a cellular modem prefix (ww, rmnet, ccmni, pdp_ip, ppp).
bool isCellularInterface(std::string_view name);

class ReachabilityTarget {
  public:
    // Called on the scheduled run loop's thread with the target, its new flags and `info`.
    using Callback = void (*)(ReachabilityTarget* target, std::uint32_t flags, void* info);

    // A target for a host name (resolved at every flag read). nullptr for an empty name, one
    // with an embedded NUL, or when the platform refuses targets.
    static std::unique_ptr<ReachabilityTarget> createWithName(std::string_view hostName);
    // A target for an IPv4 or IPv6 socket address (the port is ignored). The unspecified address
    // stands for "the internet". nullptr for another family or a short length.
    static std::unique_ptr<ReachabilityTarget> createWithAddress(const sockaddr* address,
                                                                 socklen_t length);

    ~ReachabilityTarget();
    ReachabilityTarget(const ReachabilityTarget&) = delete;
    ReachabilityTarget& operator=(const ReachabilityTarget&) = delete;

    // Reads the flags now (synchronously: a host name is resolved first). False when they
    // cannot be read; a name that does not resolve reads as 0.
    bool getFlags(std::uint32_t* flags) const;

    // Sets or clears (nullptr) the change callback. `info` is not owned. Always succeeds. When
    // scheduled, this waits for a callback running on the loop's thread: once it returns, the
    // old callback is not running and is never called again.
    bool setCallback(Callback callback, void* info);
    // Watches the kernel's link, address and route changes on `loop`: the callback runs there
    // each time the flags differ from the last ones reported (and at every driver signal), for
    // as long as the loop's thread lives. The target does not keep the loop alive.
    // False if already scheduled elsewhere or the change socket cannot be opened.
    bool scheduleWithRunLoop(RunLoop& loop);
    // Stops watching on `loop`; false if not scheduled there. Once this returns, the callback
    // is not running and is never called again, whatever thread the loop runs on.
    bool unscheduleFromRunLoop(RunLoop& loop);

    const std::string& hostName() const { return hostName_; }

  private:
    friend class person::NetworkDriver;
    struct Schedule;

    // What the person driver sets: fixed flags (nullopt: the kernel's), unreadable flags,
    // refused creation; and a change signal to every scheduled target (returns their number).
    static void overrideFlags(std::optional<std::uint32_t> flags);
    static void overrideUnreadable(bool unreadable);
    static void overrideRefuseTargets(bool refuse);
    static std::size_t signalChangeToScheduled();

    ReachabilityTarget() = default;
    void unschedule();
    std::uint32_t kernelFlags() const;
    bool readFlags(std::uint32_t* flags) const;

    std::string hostName_;  // empty for an address target
    netlink::Address address_;
    Callback callback_ = nullptr;
    void* info_ = nullptr;
    std::shared_ptr<Schedule> schedule_;
};

}  // namespace talvor
