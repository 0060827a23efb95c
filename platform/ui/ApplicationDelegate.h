// The application-delegate events the platform delivers, and the small types they carry.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace talvor {

class Application;
class Window;

// Result of a background fetch, as handed to a remote notification's completion handler.
enum class BackgroundFetchResult { NewData = 0, NoData = 1, Failed = 2 };

using RestorationHandler = std::function<void(const Array& restorableObjects)>;
using FetchCompletionHandler = std::function<void(BackgroundFetchResult)>;

// The orientations the window's root view controller supports (all but upside down without one).
std::uint32_t rootControllerOrientations(Window* window);

// Every operation has the device's default; a delegate overrides what it serves.
class ApplicationDelegate {
  public:
    // Virtual, so a delegate subclass is destroyed through a base pointer.
    virtual ~ApplicationDelegate() = default;

    // Application::run and Application::attach call this first and ignore the returned value.
    virtual bool application_didFinishLaunchingWithOptions(Application*, const Dictionary&) {
        return true;
    }
    // Application sends will-resign-active before did-enter-background, and will-enter-foreground
    // before did-become-active. When run ends or a host detaches, will-resign-active (if the
    // application was active) comes before will-terminate.
    virtual void applicationWillResignActive(Application*) {}
    virtual void applicationDidEnterBackground(Application*) {}
    virtual void applicationWillEnterForeground(Application*) {}
    virtual void applicationDidBecomeActive(Application*) {}
    virtual void applicationWillTerminate(Application*) {}
    // By default the activity is not continued, and the restoration handler is never called.
    virtual bool application_continueUserActivity_restorationHandler(Application*,
                                                                     const Value& /*userActivity*/,
                                                                     RestorationHandler) {
        return false;
    }
    // Defined out of line: the default returns rootControllerOrientations(window).
    virtual std::uint32_t application_supportedInterfaceOrientationsForWindow(Application*,
                                                                              Window*);
    virtual void application_didRegisterForRemoteNotificationsWithDeviceToken(Application*,
                                                                              const Data&) {}
    virtual void application_didReceiveLocalNotification(Application*, const Value&) {}
    virtual void application_didReceiveRemoteNotification(Application*, const Dictionary&) {}
    // The default completes the fetch with NoData, so a non-null handler is still called once when
    // the delegate does not serve remote notifications. A null handler is skipped.
    virtual void application_didReceiveRemoteNotification_fetchCompletionHandler(
        Application*, const Dictionary&, FetchCompletionHandler handler) {
        if (handler) handler(BackgroundFetchResult::NoData);
    }
    virtual void application_didFailToRegisterForRemoteNotificationsWithError(Application*,
                                                                              const Error&) {}
    virtual void applicationDidReceiveMemoryWarning(Application*) {}
    virtual bool application_openURL_sourceApplication_annotation(
        Application*, const std::string& url, const std::optional<std::string>& sourceApplication,
        const Value& annotation) {
        (void)url, (void)sourceApplication, (void)annotation;
        return false;
    }
    // Application::openURL returns this result, or false when there is no delegate. The default
    // refuses every URL.
    virtual bool application_openURL_options(Application*, const std::string&, const Dictionary&) {
        return false;
    }
    virtual bool application_handleOpenURL(Application*, const std::string&) { return false; }
};

}  // namespace talvor
