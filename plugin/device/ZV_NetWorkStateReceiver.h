// Watches the general internet connection for the game and hands every state to its callback:
// (0, "") offline, (1, "MOBILE") cellular, (2, "WIFI") Wi-Fi.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/runtime/Object.h"
#include "plugin/device/ZV_Reachability.h"

class ZV_NetWorkStateReceiver : public talvor::Object {
  public:
    using Completion = std::function<void(std::int32_t state, const std::string& name)>;

    // The host the accessibility check probes: public, stable and well known.
    static constexpr const char* kAccessibilityHost = "www.apple.com";

    // The process-wide instance, made on first use.
    static ZV_NetWorkStateReceiver* sharedManager();

    // Whether the probe host can be reached now. Synchronous; schedules nothing.
    bool ZV_GetNetworkAccessibility();
    // Replaces the callback, starts watching on the calling thread's run loop (once per process)
    // and reports the current state at once. An empty callback only empties the slot.
    void ZV_SetNetWorkStateReceiver(Completion completion);
    void reachabilityChanged(const ZV_Notification& notification);
    // Reads `reachability`'s status now (none for nullptr) and reports it to the callback.
    void updateInterfaceWithReachability(ZV_Reachability* reachability);

    std::shared_ptr<ZV_Reachability> internetReachability() const;

  private:
    ZV_NetWorkStateReceiver();
    Completion completion() const;

    mutable std::mutex mutex_;  // the slots may be read on another thread than the writer's
    std::shared_ptr<ZV_Reachability> internetReachability_;
    Completion completion_;
    bool observing_ = false;
};
