// One reachability target of the platform and the status its flags stand for; change signals are
// posted as ZV_kReachabilityChangedNotification with the target's ZV_Reachability as object.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/Object.h"
#include "platform/system/Reachability.h"

enum ReachStatus : std::int64_t {
    ReachStatusNone = 0,      // not reachable, or the flags cannot be read
    ReachStatusWiFi = 1,      // reachable without the cellular interface
    ReachStatusCellular = 2,  // reachable over the cellular interface
};

class ZV_Reachability : public talvor::Object {
  public:
    // nullptr when the platform refuses the target.
    static std::shared_ptr<ZV_Reachability> reachabilityWithHostName(std::string_view hostName);
    static std::shared_ptr<ZV_Reachability> reachabilityWithAddress(const sockaddr* address,
                                                                    socklen_t length);
    // The IPv4 zero address: the general internet connection.
    static std::shared_ptr<ZV_Reachability> reachabilityForInternetConnection();

    ~ZV_Reachability() override;
    ZV_Reachability(const ZV_Reachability&) = delete;
    ZV_Reachability& operator=(const ZV_Reachability&) = delete;

    // Registers the change callback and schedules the target on the calling thread's run loop.
    bool startNotifier();
    void stopNotifier();
    // Logs the flags on one line, every time, and maps them to a status.
    ReachStatus networkStatusForFlags(std::uint32_t flags);
    bool connectionRequired();
    // Reads the flags now; ReachStatusNone (and no log line) when they cannot be read.
    ReachStatus currentReachabilityStatus();

  private:
    explicit ZV_Reachability(std::unique_ptr<talvor::ReachabilityTarget> target);
    static std::shared_ptr<ZV_Reachability> wrap(std::unique_ptr<talvor::ReachabilityTarget>);

    std::unique_ptr<talvor::ReachabilityTarget> _reachabilityRef;
};

// The platform's change callback of every started target: posts the change notification with
// `info` (the ZV_Reachability) as object. The flags are not used; observers read them again.
void ReachabilityCallback(talvor::ReachabilityTarget* target, std::uint32_t flags, void* info);

// A posted notification; `object` is valid during delivery only.
struct ZV_Notification {
    std::string name;
    ZV_Reachability* object = nullptr;
};

// The notification centre the reachability classes post to: delivery is synchronous, on the
// posting thread, in the order observers were added.
class ZV_NetworkNotificationCenter {
  public:
    using Handler = std::function<void(const ZV_Notification&)>;

    static ZV_NetworkNotificationCenter& defaultCenter();

    // `sender` nullptr: notifications of that name from any sender.
    void addObserver(const void* observer, Handler handler, std::string name,
                     const void* sender = nullptr);
    void removeObserver(const void* observer);
    void postNotificationName(const std::string& name, ZV_Reachability* object);

  private:
    struct Entry {
        const void* observer;
        std::shared_ptr<Handler> handler;
        std::string name;
        const void* sender;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
};
