/*
 * Wraps one platform reachability target and turns its flags into a ReachStatus. The factories
 * return nullptr when the platform refuses a target, so every ZV_Reachability they make holds one.
 * startNotifier registers ReachabilityCallback with the raw object pointer as info and schedules
 * the target on the current thread's run loop. Each change is posted through
 * ZV_NetworkNotificationCenter, which delivers it synchronously to the matching handlers. The
 * destructor unschedules the target and clears its callback before the target is freed.
 */
#include "plugin/device/ZV_Reachability.h"

#include <netinet/in.h>

#include <algorithm>
#include <cstdio>

#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Log.h"
#include "plugin/include/TalvorIOS.h"

extern "C" TALVOR_EXPORT const char* const ZV_kReachabilityChangedNotification =
    "ZV_kReachabilityChangedNotification";

using talvor::ReachabilityTarget;

ZV_Reachability::ZV_Reachability(std::unique_ptr<ReachabilityTarget> target)
    : _reachabilityRef(std::move(target)) {}

ZV_Reachability::~ZV_Reachability() {
    // The order matters because the target's callback holds the raw this: it is unscheduled, then
    // the callback is cleared, and only then is the target destroyed.
    stopNotifier();
    // Started on another thread, the target is still scheduled there: clearing its callback
    // waits for a call in progress on that thread while this object is still whole.
    if (_reachabilityRef) _reachabilityRef->setCallback(nullptr, nullptr);
    _reachabilityRef.reset();
}

std::shared_ptr<ZV_Reachability> ZV_Reachability::wrap(std::unique_ptr<ReachabilityTarget> target) {
    // Turning a null target into a null result is what gives callers their single nullptr check.
    if (!target) return nullptr;
    return std::shared_ptr<ZV_Reachability>(new ZV_Reachability(std::move(target)));
}

std::shared_ptr<ZV_Reachability> ZV_Reachability::reachabilityWithHostName(
    std::string_view hostName) {
    return wrap(ReachabilityTarget::createWithName(hostName));
}

std::shared_ptr<ZV_Reachability> ZV_Reachability::reachabilityWithAddress(const sockaddr* address,
                                                                          socklen_t length) {
    return wrap(ReachabilityTarget::createWithAddress(address, length));
}

std::shared_ptr<ZV_Reachability> ZV_Reachability::reachabilityForInternetConnection() {
    sockaddr_in zeroAddress{};
    zeroAddress.sin_family = AF_INET;
    return reachabilityWithAddress(reinterpret_cast<const sockaddr*>(&zeroAddress),
                                   sizeof zeroAddress);
}

// info is the this that startNotifier registered. The flags are ignored and observers read them
// again.
void ReachabilityCallback(ReachabilityTarget*, std::uint32_t, void* info) {
    ZV_NetworkNotificationCenter::defaultCenter().postNotificationName(
        ZV_kReachabilityChangedNotification, static_cast<ZV_Reachability*>(info));
}

bool ZV_Reachability::startNotifier() {
    // The target does not keep this object alive: the destructor unschedules it first.
    if (!_reachabilityRef->setCallback(ReachabilityCallback, this)) return false;
    return _reachabilityRef->scheduleWithRunLoop(talvor::RunLoop::current());
}

void ZV_Reachability::stopNotifier() {
    // A thread without a loop has nothing scheduled on it; do not make it one.
    auto* loop = talvor::RunLoop::currentIfAny();
    if (_reachabilityRef && loop) _reachabilityRef->unscheduleFromRunLoop(*loop);
}

ReachStatus ZV_Reachability::networkStatusForFlags(std::uint32_t flags) {
    // Each set bit prints its letter and each clear bit a dash. For Reachable|IsDirect the line
    // reads "-R ------d networkStatusForFlags", and snprintf cuts it to fit the 128 bytes.
    auto letter = [flags](std::uint32_t bit, char c) { return (flags & bit) ? c : '-'; };
    char line[128];
    std::snprintf(line, sizeof line, "Reachability Flag Status: %c%c %c%c%c%c%c%c%c %s\n",
                  letter(talvor::kReachabilityFlagsIsWWAN, 'W'),
                  letter(talvor::kReachabilityFlagsReachable, 'R'),
                  letter(talvor::kReachabilityFlagsTransientConnection, 't'),
                  letter(talvor::kReachabilityFlagsConnectionRequired, 'c'),
                  letter(talvor::kReachabilityFlagsConnectionOnTraffic, 'C'),
                  letter(talvor::kReachabilityFlagsInterventionRequired, 'i'),
                  letter(talvor::kReachabilityFlagsConnectionOnDemand, 'D'),
                  letter(talvor::kReachabilityFlagsIsLocalAddress, 'l'),
                  letter(talvor::kReachabilityFlagsIsDirect, 'd'), "networkStatusForFlags");
    talvor::logLine(line);

    if (!(flags & talvor::kReachabilityFlagsReachable)) return ReachStatusNone;
    // Cellular wins even when a connection must first be brought up.
    if (flags & talvor::kReachabilityFlagsIsWWAN) return ReachStatusCellular;
    // A route that needs a connection counts as Wi-Fi only when the connection comes up by itself.
    // For example, Reachable|ConnectionRequired|ConnectionOnTraffic gives WiFi, and adding
    // InterventionRequired gives None.
    if (!(flags & talvor::kReachabilityFlagsConnectionRequired)) return ReachStatusWiFi;
    const bool automatic = flags & (talvor::kReachabilityFlagsConnectionOnTraffic |
                                    talvor::kReachabilityFlagsConnectionOnDemand);
    const bool needsUser = flags & talvor::kReachabilityFlagsInterventionRequired;
    return automatic && !needsUser ? ReachStatusWiFi : ReachStatusNone;
}

bool ZV_Reachability::connectionRequired() {
    std::uint32_t flags = 0;
    // Flags that cannot be read give false, the same as flags without ConnectionRequired.
    if (!_reachabilityRef->getFlags(&flags)) return false;
    return flags & talvor::kReachabilityFlagsConnectionRequired;
}

ReachStatus ZV_Reachability::currentReachabilityStatus() {
    std::uint32_t flags = 0;
    if (!_reachabilityRef->getFlags(&flags)) return ReachStatusNone;
    return networkStatusForFlags(flags);
}

ZV_NetworkNotificationCenter& ZV_NetworkNotificationCenter::defaultCenter() {
    static ZV_NetworkNotificationCenter center;
    return center;
}

void ZV_NetworkNotificationCenter::addObserver(const void* observer, Handler handler,
                                               std::string name, const void* sender) {
    // An empty handler is dropped at once and can never be called. Stored handlers sit in
    // shared_ptrs so that a delivery's copies outlive a removal.
    if (!handler) return;
    std::lock_guard lock(mutex_);
    entries_.push_back(
        {observer, std::make_shared<Handler>(std::move(handler)), std::move(name), sender});
}

void ZV_NetworkNotificationCenter::removeObserver(const void* observer) {
    std::lock_guard lock(mutex_);
    // Every entry of that observer goes, whatever its name or sender.
    std::erase_if(entries_, [observer](const Entry& e) { return e.observer == observer; });
}

void ZV_NetworkNotificationCenter::postNotificationName(const std::string& name,
                                                        ZV_Reachability* object) {
    // Handlers run outside the lock so that they may add or remove observers.
    std::vector<std::shared_ptr<Handler>> matching;
    {
        std::lock_guard lock(mutex_);
        for (const Entry& entry : entries_) {
            // A null sender matches any object; any other sender must be the same pointer as the
            // posted object.
            if (entry.name == name && (entry.sender == nullptr || entry.sender == object)) {
                matching.push_back(entry.handler);
            }
        }
    }
    // Delivery uses the snapshot: a handler removed during delivery still hears this post, and one
    // added during it does not.
    ZV_Notification notification{name, object};
    for (auto& handler : matching)
        (*handler)(notification);
}
