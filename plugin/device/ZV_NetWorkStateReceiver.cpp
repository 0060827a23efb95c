/*
 * Reports the internet connection's state to one replaceable callback through a process-wide
 * instance. ZV_SetNetWorkStateReceiver stores the callback, adds a single observer to the
 * notification centre, and makes and starts the zero-address target when none is stored. Each
 * change posted for a target then goes through reachabilityChanged to
 * updateInterfaceWithReachability, which maps the status to a (state, name) pair. The callback,
 * the target and the observing flag share one mutex; readers copy them out under it and use the
 * copies after unlocking.
 */
#include "plugin/device/ZV_NetWorkStateReceiver.h"

#include "platform/foundation/Log.h"
#include "plugin/include/TalvorIOS.h"

ZV_NetWorkStateReceiver::ZV_NetWorkStateReceiver()
    : completion_([](std::int32_t, const std::string&) {}) {}

ZV_NetWorkStateReceiver* ZV_NetWorkStateReceiver::sharedManager() {
    // Never destroyed: the watched target stays scheduled for the life of the process.
    static ZV_NetWorkStateReceiver* const instance = new ZV_NetWorkStateReceiver;
    return instance;
}

// A new host target is made and read on every call and nothing is kept. A target the platform
// refuses counts as unreachable and is logged the same way as no network.
bool ZV_NetWorkStateReceiver::ZV_GetNetworkAccessibility() {
    auto probe = ZV_Reachability::reachabilityWithHostName(kAccessibilityHost);
    ReachStatus status = probe ? probe->currentReachabilityStatus() : ReachStatusNone;
    if (status == ReachStatusWiFi || status == ReachStatusCellular) return true;
    talvor::logLine("没有网");
    return false;
}

void ZV_NetWorkStateReceiver::ZV_SetNetWorkStateReceiver(Completion completion) {
    // The slot gets a do-nothing function rather than an empty one, so
    // updateInterfaceWithReachability can call it without a check. The observer and the target
    // stay in place.
    if (!completion) {
        std::lock_guard lock(mutex_);
        completion_ = [](std::int32_t, const std::string&) {};
        return;
    }
    // Both decisions are taken under the lock, and observing_ is set there too, so only one caller
    // ever sees addObserver true.
    bool addObserver = false;
    bool createTarget = false;
    {
        std::lock_guard lock(mutex_);
        completion_ = std::move(completion);
        addObserver = !observing_;
        observing_ = true;
        createTarget = !internetReachability_;
    }
    // One observer for the life of the process, even when a target could not be made earlier
    // and is tried again now (a second observer would report every change twice).
    if (addObserver) {
        ZV_NetworkNotificationCenter::defaultCenter().addObserver(
            this, [this](const ZV_Notification& n) { reachabilityChanged(n); },
            ZV_kReachabilityChangedNotification);
    }
    // A refused target is stored as nullptr, which leaves createTarget true on the next
    // registration, so it is tried again then.
    if (createTarget) {
        auto target = ZV_Reachability::reachabilityForInternetConnection();
        {
            std::lock_guard lock(mutex_);
            internetReachability_ = target;
        }
        if (target) target->startNotifier();
    }
    // This is the first report, inside this call; with no target it reports (0, "").
    updateInterfaceWithReachability(internetReachability().get());
}

void ZV_NetWorkStateReceiver::reachabilityChanged(const ZV_Notification& notification) {
    updateInterfaceWithReachability(notification.object);
}

void ZV_NetWorkStateReceiver::updateInterfaceWithReachability(ZV_Reachability* reachability) {
    ReachStatus status = reachability ? reachability->currentReachabilityStatus() : ReachStatusNone;
    // The callback is copied out of the lock and called after it, so a callback that registers
    // again does not block on mutex_. The reported numbers are not the enum values: cellular
    // (ReachStatusCellular, 2) is reported as 1 and Wi-Fi (1) as 2.
    Completion call = completion();
    switch (status) {
        case ReachStatusNone:
            call(0, "");
            break;
        case ReachStatusWiFi:
            call(2, "WIFI");
            break;
        case ReachStatusCellular:
            call(1, "MOBILE");
            break;
    }
}

std::shared_ptr<ZV_Reachability> ZV_NetWorkStateReceiver::internetReachability() const {
    std::lock_guard lock(mutex_);
    return internetReachability_;
}

ZV_NetWorkStateReceiver::Completion ZV_NetWorkStateReceiver::completion() const {
    std::lock_guard lock(mutex_);
    return completion_;
}
