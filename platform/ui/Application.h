// The application: one per process, run on the main thread. It delivers the launch and the
// life-cycle events to its delegate and runs the main run loop until terminate().
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/runtime/Object.h"
#include "platform/system/Device.h"
#include "platform/ui/ApplicationDelegate.h"

namespace talvor {

// The address of this app's page in the system settings.
inline constexpr const char* kApplicationOpenSettingsURLString = "app-settings:";

enum class ApplicationState { Active = 0, Inactive = 1, Background = 2 };

class Application : public Object {
  public:
    // The process's application, made on first use.
    static Application& shared();
    // True once run() has started or a host attached, until that host detached (the game
    // framework's appController is absent before that).
    static bool isStarted();
    // True while a host that owns the main loop has the application attached (below).
    static bool isHosted();
    // How many times a host detached. Work that another thread hands to the main loop for a
    // request keeps the count of its request and is dropped when it changed: detach drops the
    // main loop's pending work, and such work was still on its way then. Any thread.
    static std::uint64_t detachCount();

    std::shared_ptr<ApplicationDelegate> delegate() const;
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate);
    ApplicationState applicationState() const { return state_.load(); }

    // Main thread only, once. Chooses the backend (Backend::activateFromEnvironment), sends the
    // launch event with `launchOptions`, becomes active, then runs the main run loop until
    // terminate(); then resigns active (if active), sends the terminate event and returns the
    // exit status given to terminate().
    int run(const Dictionary& launchOptions = {});
    // For a host that owns the process's main loop (a game engine): the same launch as run(),
    // without running the loop. The calling thread becomes the main thread. False, with *whyNot
    // set to one line, when the application already runs or is attached. Then, on that thread,
    // pump() runs what is due without waiting and returns the milliseconds until the next timer
    // of the main loop (see RunLoop::pump) or of the global queue, whose timers hand their work
    // to the main loop (-1: none), and detach() ends the application: resign active, the
    // terminate event, then the main loop's pending work dropped, so that none of it runs later.
    // attach() may follow again.
    bool attach(const Dictionary& launchOptions, std::string* whyNot);
    int pump();
    void detach();

    // Thread-safe: asks the main loop to end after the work already queued; the first status
    // asked for wins. An attached application's loop belongs to its host: the request is only
    // recorded (isTerminating()) and the host ends it with detach().
    void terminate(int status = 0);
    bool isTerminating() const { return terminating_.load(); }

    // System events the headless platform raises on request (the driver acts as the OS).
    // Each runs on the calling thread, which should be the main thread.
    void enterBackground();  // resign active, then did enter background
    void enterForeground();  // will enter foreground, then did become active
    void receiveMemoryWarning();
    bool openURL(const std::string& url, const Dictionary& options = {});

    // Asks the system to open an address (UrlOpener.cpp). The address must have a scheme and
    // not be a local file ("file:"); the backend gets it (the headless one records it). The
    // completion, if any, runs on the main queue with whether the system took it. Main thread.
    void openURL_options_completionHandler(const std::string& address, const Dictionary& options,
                                           std::function<void(bool)> completion = {});
    bool canOpenURL(const std::string& address) const;

    // Windows and the status bar, kept by the window and screen model (ApplicationWindows.cpp).
    // Main thread only.
    Window* keyWindow() const;
    std::vector<Window*> windows() const;
    InterfaceOrientation statusBarOrientation() const;
    Rect statusBarFrame() const;

  private:
    Application() = default;
    mutable std::mutex mutex_;
    std::shared_ptr<ApplicationDelegate> delegate_;
    std::atomic<ApplicationState> state_{ApplicationState::Inactive};
    std::atomic<bool> terminating_{false};
    std::atomic<int> exitStatus_{0};
    void endLaunch();
};

// Runs the process's application with the delegate `makeDelegate` gives, then ends the process
// with the exit status (the application owns the process from here on, as on the device).
[[noreturn]] void ApplicationMain(
    int argc, char** argv, std::function<std::shared_ptr<ApplicationDelegate>()> makeDelegate,
    const Dictionary& launchOptions = {});

}  // namespace talvor
