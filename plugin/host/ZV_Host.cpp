#include "plugin/host/ZV_Host.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <utility>

#include "platform/audio/AudioSession.h"
#include "platform/bundle/AppHome.h"
#include "platform/bundle/Bundle.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/Backend.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/PhotoLibrary.h"
#include "platform/ui/ScreenBackend.h"
#include "plugin/audio/ZV_Audio.h"
#include "plugin/channel/ZV_DelegateEvent.h"
#include "plugin/ui/ZV_ImagePicker.h"
#include "plugin/ui/ZV_SplashView.h"
#include "plugin/ui/ZV_WKView.h"

namespace {

// The first thread that attached: the engine's main thread for the life of the process.
std::atomic<pid_t> attachingThread{0};

pid_t thisThread() {
    thread_local const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    return self;
}

void log(const std::string& line) {
    talvor::logLine("TalvorIOS_Host: " + line);
}

// The application events go to the channel's receiver, as the game framework's delegate does
// under GameHost.
class HostAppDelegate final : public talvor::ApplicationDelegate {
  public:
    bool application_didFinishLaunchingWithOptions(talvor::Application* app,
                                                   const talvor::Dictionary& options) override {
        return channel()->application_didFinishLaunchingWithOptions(app, options);
    }
    void applicationWillResignActive(talvor::Application* app) override {
        channel()->applicationWillResignActive(app);
    }
    void applicationDidEnterBackground(talvor::Application* app) override {
        channel()->applicationDidEnterBackground(app);
    }
    void applicationWillEnterForeground(talvor::Application* app) override {
        channel()->applicationWillEnterForeground(app);
    }
    void applicationDidBecomeActive(talvor::Application* app) override {
        channel()->applicationDidBecomeActive(app);
    }
    void applicationWillTerminate(talvor::Application* app) override {
        channel()->applicationWillTerminate(app);
    }
    std::uint32_t application_supportedInterfaceOrientationsForWindow(
        talvor::Application* app, talvor::Window* window) override {
        return channel()->application_supportedInterfaceOrientationsForWindow(app, window);
    }
    void applicationDidReceiveMemoryWarning(talvor::Application* app) override {
        channel()->applicationDidReceiveMemoryWarning(app);
    }
    bool application_openURL_options(talvor::Application* app, const std::string& url,
                                     const talvor::Dictionary& options) override {
        return channel()->application_openURL_options(app, url, options);
    }

  private:
    static ZV_DelegateEvent* channel() { return ZV_DelegateEvent::getInstence(); }
};

}  // namespace

ZV_Host& ZV_Host::shared() {
    static auto* host = new ZV_Host;  // lives for the process, as the engine's thread may
    return *host;
}

bool ZV_Host::onAttachingThread(const char* what, bool& logged) {
    const pid_t owner = attachingThread.load();
    if (owner == 0 || owner == thisThread()) return true;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (!logged) {
        logged = true;
        log(std::string(what) + " off the thread that attached does nothing");
    }
    return false;
}

bool ZV_Host::attach(const char* bundlePath, const char* homePath) {
    // Two threads attaching at once: one decides, the other finds the thread fixed.
    static std::mutex attaching;
    std::lock_guard lock(attaching);
    const pid_t self = thisThread();
    const pid_t owner = attachingThread.load();
    if (owner != 0 && owner != self) {
        log("attach refused: called off the thread that attached first");
        return false;
    }
    if (attached_) {
        log("attach refused: already attached");
        return false;
    }
    if (talvor::Application::isStarted()) {
        log("attach refused: the application runs its own main loop here (inside GameHost)");
        return false;
    }
    for (const auto& [what, path] :
         {std::pair{"bundle", bundlePath}, std::pair{"home", homePath}}) {
        if (path != nullptr && !talvor::isValidUtf8(path)) {
            log(std::string("attach refused: the ") + what + " path is not UTF-8 text");
            return false;
        }
    }
    std::string whyNot;
    if (bundlePath != nullptr && !talvor::Bundle::chooseMainBundlePath(bundlePath, &whyNot)) {
        log("attach refused: " + whyNot);
        return false;
    }
    if (homePath != nullptr && !talvor::chooseAppHomeDirectory(homePath, &whyNot)) {
        log("attach refused: " + whyNot);
        return false;
    }

    auto& app = talvor::Application::shared();
    app.setDelegate(std::make_shared<HostAppDelegate>());
    // The engine's view is there before the launch, as a game's first screen would be.
    talvor::RunLoop::makeCurrentThreadMain();
    talvor::fixAppFolders();
    window_ = std::make_shared<talvor::Window>();
    window_->setRootViewController(std::make_shared<talvor::ViewController>());
    window_->makeKeyAndVisible();
    if (!app.attach({}, &whyNot)) {
        window_.reset();
        app.setDelegate(nullptr);
        log("attach refused: " + whyNot);
        return false;
    }
    // Shown again after a detach withdrew it.
    talvor::Backend::get<talvor::ScreenBackend>().setScreenShown(true);
    // Only an attach that took place makes this the engine's main thread for good.
    attachingThread.store(self);
    attached_ = true;
    return true;
}

int ZV_Host::pump() {
    if (!onAttachingThread("pump", pumpOffThreadLogged_)) return -1;
    if (!attached_) return -1;
    return talvor::Application::shared().pump();
}

int ZV_Host::wakeFd() {
    return talvor::RunLoop::main().wakeDescriptor();
}

void ZV_Host::setNativeWindow(std::uint64_t x11Window) {
    if (!onAttachingThread("setting the native window", pumpOffThreadLogged_)) return;
    if (!attached_) {
        log("the native window is set after attach only");
        return;
    }
    std::string whyNot;
    // The X server would take the low 32 bits: the window used would not be the one named.
    if (x11Window > 0xffffffffu) {
        log("window " + std::to_string(x11Window) +
            " not used: an X11 window id has 32 bits; the plugin's own screen window stays");
        return;
    }
    if (!talvor::Backend::get<talvor::ScreenBackend>().adoptHostWindow(x11Window, &whyNot))
        log("window " + std::to_string(x11Window) + " not used: " + whyNot +
            "; the plugin's own screen window stays");
}

void ZV_Host::closeWhatIsShown() {
    ZV_WKView::getInstence()->closeWKView();
    if (window_) {
        if (auto root = window_->rootViewController()) {
            auto presented = root->presentedViewController();
            if (auto* picker = dynamic_cast<talvor::ImagePickerController*>(presented.get()))
                ZV_ImagePicker::getInstence()->imagePickerControllerDidCancel(picker);
            if (root->presentedViewController())
                root->dismissViewControllerAnimated_completion(false, {});
        }
    }
    ZV_SplashView::getInstence()->ZV_DeleteSplash();
    talvor::PhotoLibrary::withdrawRequests();
    talvor::AudioSession::withdrawRecordPermissionRequests();
    ZV_Audio::getInstence()->stopPlaybackForGood();
    ZV_Audio::getInstence()->ZV_StopRecorder();
}

void ZV_Host::detach() {
    if (!onAttachingThread("detach", detachOffThreadLogged_)) return;
    if (!attached_) return;
    closeWhatIsShown();
    // Nothing of the plugin stays on screen while the engine goes on: not its own screen window
    // either, which letting go of the engine's window would show again.
    auto& screen = talvor::Backend::get<talvor::ScreenBackend>();
    screen.setScreenShown(false);
    screen.adoptHostWindow(0, nullptr);
    talvor::Application::shared().detach();
    if (window_) window_->resignKeyWindow();
    window_.reset();
    // The backend takes down what it showed now (a desktop dialog goes from the display), not at
    // the next attach; then whatever that posted is dropped too: nothing runs after detach.
    for (int turn = 0; turn < 16 && talvor::RunLoop::main().runOnce(std::chrono::milliseconds(0));
         ++turn) {
    }
    talvor::RunLoop::main().discardPending();
    attached_ = false;
}
