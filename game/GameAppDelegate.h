// The game's application delegate: hands every application event to the channel's process-wide
// receiver, and starts the console game once launched.
#pragma once

#include <string>
#include <vector>

#include "platform/runtime/Object.h"
#include "platform/ui/ApplicationDelegate.h"

// Each override below hands its event to the channel's shared receiver; launch also queues the
// console shell.
class GameAppDelegate : public talvor::ApplicationDelegate, public talvor::Object {
  public:
    // Keeps the count and pointer as given, without copying the strings, so they must outlive the
    // launch that passes them on.
    GameAppDelegate(int argc, char** argv) : argc_(argc), argv_(argv) {}

    // Returns the channel's launch answer; the shell is only queued, and it starts after this
    // returns.
    bool application_didFinishLaunchingWithOptions(talvor::Application* app,
                                                   const talvor::Dictionary& options) override;
    void applicationWillResignActive(talvor::Application* app) override;
    void applicationDidEnterBackground(talvor::Application* app) override;
    void applicationWillEnterForeground(talvor::Application* app) override;
    void applicationDidBecomeActive(talvor::Application* app) override;
    void applicationWillTerminate(talvor::Application* app) override;
    bool application_continueUserActivity_restorationHandler(
        talvor::Application* app, const talvor::Value& userActivity,
        talvor::RestorationHandler handler) override;
    // The answer is the channel's mask, unchanged.
    std::uint32_t application_supportedInterfaceOrientationsForWindow(
        talvor::Application* app, talvor::Window* window) override;
    void application_didRegisterForRemoteNotificationsWithDeviceToken(
        talvor::Application* app, const talvor::Data& token) override;
    void application_didReceiveLocalNotification(talvor::Application* app,
                                                 const talvor::Value& notification) override;
    void application_didReceiveRemoteNotification(talvor::Application* app,
                                                  const talvor::Dictionary& userInfo) override;
    // The handler is taken by value so it can be moved on to the channel.
    void application_didReceiveRemoteNotification_fetchCompletionHandler(
        talvor::Application* app, const talvor::Dictionary& userInfo,
        talvor::FetchCompletionHandler handler) override;
    void application_didFailToRegisterForRemoteNotificationsWithError(
        talvor::Application* app, const talvor::Error& error) override;
    void applicationDidReceiveMemoryWarning(talvor::Application* app) override;
    bool application_openURL_sourceApplication_annotation(
        talvor::Application* app, const std::string& url,
        const std::optional<std::string>& sourceApplication,
        const talvor::Value& annotation) override;
    bool application_openURL_options(talvor::Application* app, const std::string& url,
                                     const talvor::Dictionary& options) override;
    bool application_handleOpenURL(talvor::Application* app, const std::string& url) override;

  private:
    // The command line from construction, read only when launch queues the shell; `argv_` does not
    // own the strings it points to.
    int argc_;
    char** argv_;
};
