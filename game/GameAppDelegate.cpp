/*
 * Passes each application event unchanged to the channel's shared ZV_DelegateEvent instance and
 * returns its answer, so the channel sees the lifecycle as the platform delivers it. Launch is the
 * only event that adds work. After the channel has handled launch, it queues the console shell on
 * the main queue with the command line held since construction. The shell therefore begins on a
 * later turn of the main loop, after launch has returned. channel() asks for the instance on every
 * call rather than keeping it.
 */
#include "game/GameAppDelegate.h"

#include "game/Shell.h"
#include "platform/dispatch/Dispatch.h"
#include "plugin/channel/ZV_DelegateEvent.h"

namespace {
ZV_DelegateEvent* channel() {
    return ZV_DelegateEvent::getInstence();
}
}  // namespace

bool GameAppDelegate::application_didFinishLaunchingWithOptions(talvor::Application* app,
                                                                const talvor::Dictionary& options) {
    // The channel handles launch before the shell is queued, and the value returned is the
    // channel's own.
    const bool result = channel()->application_didFinishLaunchingWithOptions(app, options);
    // The game starts at the first turn of the main loop, as a game's first frame would.
    talvor::DispatchQueue::main().async(
        [argc = argc_, argv = argv_] { game::startShell(argc, argv); });
    return result;
}

// Each lifecycle notice goes straight through with the same application pointer, adding nothing
// before or after.
void GameAppDelegate::applicationWillResignActive(talvor::Application* app) {
    channel()->applicationWillResignActive(app);
}
void GameAppDelegate::applicationDidEnterBackground(talvor::Application* app) {
    channel()->applicationDidEnterBackground(app);
}
void GameAppDelegate::applicationWillEnterForeground(talvor::Application* app) {
    channel()->applicationWillEnterForeground(app);
}
void GameAppDelegate::applicationDidBecomeActive(talvor::Application* app) {
    channel()->applicationDidBecomeActive(app);
}
void GameAppDelegate::applicationWillTerminate(talvor::Application* app) {
    channel()->applicationWillTerminate(app);
}
bool GameAppDelegate::application_continueUserActivity_restorationHandler(
    talvor::Application* app, const talvor::Value& userActivity,
    talvor::RestorationHandler handler) {
    // The handler is moved into the channel; whether and when it runs is the channel's choice.
    return channel()->application_continueUserActivity_restorationHandler(app, userActivity,
                                                                          std::move(handler));
}
std::uint32_t GameAppDelegate::application_supportedInterfaceOrientationsForWindow(
    talvor::Application* app, talvor::Window* window) {
    // The orientation mask comes wholly from the channel.
    return channel()->application_supportedInterfaceOrientationsForWindow(app, window);
}
void GameAppDelegate::application_didRegisterForRemoteNotificationsWithDeviceToken(
    talvor::Application* app, const talvor::Data& token) {
    // The token is passed by reference, as received.
    channel()->application_didRegisterForRemoteNotificationsWithDeviceToken(app, token);
}
void GameAppDelegate::application_didReceiveLocalNotification(talvor::Application* app,
                                                              const talvor::Value& notification) {
    channel()->application_didReceiveLocalNotification(app, notification);
}
void GameAppDelegate::application_didReceiveRemoteNotification(talvor::Application* app,
                                                               const talvor::Dictionary& userInfo) {
    channel()->application_didReceiveRemoteNotification(app, userInfo);
}
void GameAppDelegate::application_didReceiveRemoteNotification_fetchCompletionHandler(
    talvor::Application* app, const talvor::Dictionary& userInfo,
    talvor::FetchCompletionHandler handler) {
    // The fetch completion handler is moved on; calling it is left to the channel.
    channel()->application_didReceiveRemoteNotification_fetchCompletionHandler(app, userInfo,
                                                                               std::move(handler));
}
void GameAppDelegate::application_didFailToRegisterForRemoteNotificationsWithError(
    talvor::Application* app, const talvor::Error& error) {
    channel()->application_didFailToRegisterForRemoteNotificationsWithError(app, error);
}
void GameAppDelegate::applicationDidReceiveMemoryWarning(talvor::Application* app) {
    channel()->applicationDidReceiveMemoryWarning(app);
}
bool GameAppDelegate::application_openURL_sourceApplication_annotation(
    talvor::Application* app, const std::string& url,
    const std::optional<std::string>& sourceApplication, const talvor::Value& annotation) {
    // Every open-URL variant returns the channel's answer unchanged.
    return channel()->application_openURL_sourceApplication_annotation(app, url, sourceApplication,
                                                                       annotation);
}
bool GameAppDelegate::application_openURL_options(talvor::Application* app, const std::string& url,
                                                  const talvor::Dictionary& options) {
    return channel()->application_openURL_options(app, url, options);
}
bool GameAppDelegate::application_handleOpenURL(talvor::Application* app, const std::string& url) {
    return channel()->application_handleOpenURL(app, url);
}
