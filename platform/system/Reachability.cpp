#include "platform/system/Reachability.h"

#include <netdb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/RunLoop.h"

namespace talvor {

namespace {

// What the person driver has set; read by every flag read and every target creation.
struct Overrides {
    std::mutex mutex;
    std::optional<std::uint32_t> flags;
    bool unreadable = false;
    bool refuseTargets = false;
    std::vector<std::weak_ptr<void>> schedules;  // live schedules, for signalled changes
};

Overrides& overrides() {
    static Overrides instance;
    return instance;
}

bool readUeventSaysWwan(std::string_view name) {
    // Kernel interface names never hold '/', but the name still builds a path: check it.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
        return false;
    }
    std::ifstream uevent("/sys/class/net/" + std::string(name) + "/uevent");
    std::string line;
    while (std::getline(uevent, line)) {
        if (line == "DEVTYPE=wwan") return true;
    }
    return false;
}

// Flags of one resolved address; false when the kernel could not be asked.
bool addressFlags(netlink::RouteSocket& socket, const netlink::Address& address,
                  std::uint32_t* flags) {
    *flags = 0;
    auto linkFlags = [&](int index, bool direct) -> std::optional<std::uint32_t> {
        auto link = socket.link(index);
        if (!link) return 0u;  // the interface vanished meanwhile
        if (!link->isUpAndRunning()) return 0u;
        std::uint32_t result = kReachabilityFlagsReachable;
        if (direct) result |= kReachabilityFlagsIsDirect;
        if (isCellularInterface(link->name)) result |= kReachabilityFlagsIsWWAN;
        return result;
    };

    if (address.isUnspecified()) {
        // "The internet": reachable when a default route leaves through a live interface. The
        // target's own family is asked first, then the other one.
        const int other = address.family == AF_INET ? AF_INET6 : AF_INET;
        for (int family : {address.family, other}) {
            auto interfaces = socket.defaultRouteInterfaces(family);
            if (!interfaces) return false;
            for (int index : *interfaces) {
                auto result = linkFlags(index, false);
                if (result && *result != 0) {
                    *flags = *result;
                    return true;
                }
            }
        }
        return true;
    }

    auto route = socket.lookup(address);
    if (!route) return false;
    switch (route->kind) {
        case netlink::RouteLookup::Kind::Unreachable:
            return true;
        case netlink::RouteLookup::Kind::Local:
            *flags = kReachabilityFlagsReachable | kReachabilityFlagsIsLocalAddress |
                     kReachabilityFlagsIsDirect;
            return true;
        case netlink::RouteLookup::Kind::Unicast: {
            auto result = linkFlags(route->outputInterface, !route->viaGateway);
            if (!result) return false;
            *flags = *result;
            return true;
        }
    }
    return true;
}

}  // namespace

bool isCellularInterface(std::string_view name) {
    static constexpr std::array<std::string_view, 5> kPrefixes{"ww", "rmnet", "ccmni", "pdp_ip",
                                                               "ppp"};
    for (std::string_view prefix : kPrefixes) {
        if (name.substr(0, prefix.size()) == prefix) return true;
    }
    return readUeventSaysWwan(name);
}

// The watch of one scheduled target: its change socket, its loop source and the last flags
// reported, so that unrelated kernel messages do not call back. The loop is held weakly: a
// worker's loop goes away with its thread, and the watch then simply never runs again.
struct ReachabilityTarget::Schedule {
    // Held while the callback runs, so that a target unscheduled or destroyed on another thread
    // is never called after that returns. Recursive: the callback may unschedule its own target.
    std::recursive_mutex mutex;
    ReachabilityTarget* target = nullptr;  // cleared when unscheduled
    // Set when unscheduled; a delivery in progress elsewhere may still hold the schedule.
    std::atomic<bool> unscheduled{false};
    std::weak_ptr<RunLoop> loop;
    RunLoop::SourceId source = 0;
    netlink::ChangeMonitor monitor;
    bool lastReadable = false;
    std::uint32_t lastFlags = 0;

    // The loop, while the target is scheduled and the loop's thread still runs it.
    std::shared_ptr<RunLoop> liveLoop() const {
        if (unscheduled) return nullptr;
        auto held = loop.lock();
        return held && !held->hasEnded() ? held : nullptr;
    }

    void deliver(bool always) {
        std::lock_guard lock(mutex);
        if (target == nullptr) return;
        std::uint32_t flags = 0;
        bool readable = target->getFlags(&flags);
        if (!readable) flags = 0;
        if (!always && readable == lastReadable && flags == lastFlags) return;
        lastReadable = readable;
        lastFlags = flags;
        if (target->callback_ != nullptr) target->callback_(target, flags, target->info_);
    }
};

std::unique_ptr<ReachabilityTarget> ReachabilityTarget::createWithName(std::string_view hostName) {
    if (hostName.empty() || hostName.find('\0') != std::string_view::npos) return nullptr;
    {
        std::lock_guard lock(overrides().mutex);
        if (overrides().refuseTargets) return nullptr;
    }
    std::unique_ptr<ReachabilityTarget> target(new ReachabilityTarget);
    target->hostName_ = std::string(hostName);
    return target;
}

std::unique_ptr<ReachabilityTarget> ReachabilityTarget::createWithAddress(const sockaddr* address,
                                                                          socklen_t length) {
    auto parsed = netlink::Address::fromSockaddr(address, length);
    if (!parsed) return nullptr;
    {
        std::lock_guard lock(overrides().mutex);
        if (overrides().refuseTargets) return nullptr;
    }
    std::unique_ptr<ReachabilityTarget> target(new ReachabilityTarget);
    target->address_ = *parsed;
    return target;
}

ReachabilityTarget::~ReachabilityTarget() {
    unschedule();
}

bool ReachabilityTarget::getFlags(std::uint32_t* flags) const {
    if (flags == nullptr) return false;
    {
        std::lock_guard lock(overrides().mutex);
        if (overrides().unreadable) return false;
        if (overrides().flags) {
            *flags = *overrides().flags;
            return true;
        }
    }
    return readFlags(flags);
}

bool ReachabilityTarget::readFlags(std::uint32_t* flags) const {
    *flags = 0;
    netlink::RouteSocket socket;
    if (!socket.isOpen()) return false;
    if (hostName_.empty()) return addressFlags(socket, address_, flags);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* resolved = nullptr;
    if (::getaddrinfo(hostName_.c_str(), nullptr, &hints, &resolved) != 0) {
        return true;  // a name that does not resolve cannot be reached
    }
    bool readable = true;
    for (addrinfo* entry = resolved; entry != nullptr; entry = entry->ai_next) {
        auto address = netlink::Address::fromSockaddr(entry->ai_addr, entry->ai_addrlen);
        if (!address) continue;
        std::uint32_t candidate = 0;
        if (!addressFlags(socket, *address, &candidate)) {
            readable = false;
            break;
        }
        if (candidate & kReachabilityFlagsReachable) {
            *flags = candidate;
            break;
        }
    }
    ::freeaddrinfo(resolved);
    return readable;
}

bool ReachabilityTarget::setCallback(Callback callback, void* info) {
    std::unique_lock<std::recursive_mutex> lock;
    if (schedule_) lock = std::unique_lock(schedule_->mutex);  // a callback may be running there
    callback_ = callback;
    info_ = callback != nullptr ? info : nullptr;
    return true;
}

bool ReachabilityTarget::scheduleWithRunLoop(RunLoop& loop) {
    if (schedule_) return schedule_->loop.lock().get() == &loop;
    auto schedule = std::make_shared<Schedule>();
    if (!schedule->monitor.isOpen()) return false;
    schedule->target = this;
    schedule->loop = loop.weak_from_this();
    schedule->lastReadable = getFlags(&schedule->lastFlags);
    if (!schedule->lastReadable) schedule->lastFlags = 0;
    std::weak_ptr<Schedule> weak = schedule;
    schedule->source = loop.addReadSource(schedule->monitor.fd(), [weak] {
        auto schedule = weak.lock();
        if (!schedule) return;
        if (schedule->monitor.drain()) schedule->deliver(false);
    });
    schedule_ = schedule;
    std::lock_guard lock(overrides().mutex);
    auto& list = overrides().schedules;
    list.erase(std::remove_if(list.begin(), list.end(), [](auto& w) { return w.expired(); }),
               list.end());
    list.push_back(std::static_pointer_cast<void>(schedule));
    return true;
}

bool ReachabilityTarget::unscheduleFromRunLoop(RunLoop& loop) {
    if (!schedule_ || schedule_->loop.lock().get() != &loop) return false;
    unschedule();
    return true;
}

void ReachabilityTarget::unschedule() {
    if (!schedule_) return;
    schedule_->unscheduled = true;
    // A loop whose thread has ended has already dropped the source.
    if (auto loop = schedule_->loop.lock()) loop->removeSource(schedule_->source);
    {
        std::lock_guard lock(schedule_->mutex);  // waits for a callback running elsewhere
        schedule_->target = nullptr;
    }
    schedule_.reset();  // the driver's weak reference expires with it
}

void ReachabilityTarget::overrideFlags(std::optional<std::uint32_t> flags) {
    std::lock_guard lock(overrides().mutex);
    overrides().flags = flags;
    overrides().unreadable = false;
}

void ReachabilityTarget::overrideUnreadable(bool unreadable) {
    std::lock_guard lock(overrides().mutex);
    overrides().unreadable = unreadable;
}

void ReachabilityTarget::overrideRefuseTargets(bool refuse) {
    std::lock_guard lock(overrides().mutex);
    overrides().refuseTargets = refuse;
}

std::size_t ReachabilityTarget::signalChangeToScheduled() {
    std::vector<std::shared_ptr<ReachabilityTarget::Schedule>> live;
    {
        std::lock_guard lock(overrides().mutex);
        for (auto& weak : overrides().schedules) {
            if (auto schedule = weak.lock()) {
                live.push_back(std::static_pointer_cast<ReachabilityTarget::Schedule>(schedule));
            }
        }
    }
    std::size_t signalled = 0;
    for (auto& schedule : live) {
        // A target whose loop's thread has ended is never called again.
        auto loop = schedule->liveLoop();
        if (!loop) continue;
        std::weak_ptr<ReachabilityTarget::Schedule> weak = schedule;
        loop->perform([weak] {
            if (auto schedule = weak.lock()) schedule->deliver(true);
        });
        ++signalled;
    }
    return signalled;
}

}  // namespace talvor
