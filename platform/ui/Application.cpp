#include "platform/ui/Application.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Log.h"
#include "platform/runtime/Backend.h"
#include "platform/ui/EngineGraphicsState.h"

namespace talvor {
namespace {
std::atomic<bool> started{false};
std::atomic<bool> hosted{false};
std::atomic<std::uint64_t> detaches{0};
}  // namespace

Application& Application::shared() {
    // Never destroyed: other threads may still reach it while the process exits.
    static Application* app = new Application;
    return *app;
}

bool Application::isStarted() {
    return started.load();
}

bool Application::isHosted() {
    return hosted.load();
}

std::uint64_t Application::detachCount() {
    return detaches.load();
}

std::shared_ptr<ApplicationDelegate> Application::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_;
}

void Application::setDelegate(std::shared_ptr<ApplicationDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

int Application::run(const Dictionary& launchOptions) {
    if (!RunLoop::isMainThread())
        throw std::logic_error("Application::run must be called on the main thread");
    if (started.exchange(true)) throw std::logic_error("the application is already running");
    // The screen and the sound are there before the launch, as on the device.
    Backend::activateFromEnvironment();

    if (auto d = delegate()) d->application_didFinishLaunchingWithOptions(this, launchOptions);
    if (!terminating_.load()) {
        state_ = ApplicationState::Active;
        if (auto d = delegate()) d->applicationDidBecomeActive(this);
    }
    if (!terminating_.load()) RunLoop::main().run();
    endLaunch();
    return exitStatus_.load();
}

void Application::endLaunch() {
    if (state_.load() == ApplicationState::Active) {
        state_ = ApplicationState::Inactive;
        if (auto d = delegate()) d->applicationWillResignActive(this);
    }
    if (auto d = delegate()) d->applicationWillTerminate(this);
}

bool Application::attach(const Dictionary& launchOptions, std::string* whyNot) {
    auto refuse = [&](const char* reason) {
        if (whyNot) *whyNot = reason;
        return false;
    };
    if (hosted.load()) return refuse("the application is already attached");
    if (started.exchange(true))
        return refuse("the application already runs its own main loop (inside GameHost)");
    RunLoop::makeCurrentThreadMain();
    hosted = true;
    terminating_ = false;
    exitStatus_ = 0;
    Backend::activateFromEnvironment();

    if (auto d = delegate()) d->application_didFinishLaunchingWithOptions(this, launchOptions);
    if (!terminating_.load()) {
        state_ = ApplicationState::Active;
        if (auto d = delegate()) d->applicationDidBecomeActive(this);
    }
    return true;
}

int Application::pump() {
    if (!hosted.load() || !RunLoop::isMainThread()) return -1;
    // The global queue's timers (the splash's steps) hand their work to the main loop: a host
    // that sleeps until the next timer must wake for them as for the main loop's own. A due
    // block counts until it has run, and what it hands over is posted before that: read before
    // the main loop's turns, a deadline that has gone means its work is there for them to run.
    // Read again after them for the timers those turns set.
    const auto dueBefore = DispatchQueue::globalNextDeadline();
    int next = 0;
    {
        // The engine draws on this thread between pumps: its graphics state stays its own.
        EngineGraphicsState engines;
        next = RunLoop::main().pump();
    }
    if (next == 0) return 0;
    for (const auto& due : {dueBefore, DispatchQueue::globalNextDeadline()}) {
        if (!due) continue;
        const auto now = Clock::now();
        if (*due <= now) return 0;
        // Rounded up: a host that sleeps this long finds the work due.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - now).count();
        left = std::min<decltype(left)>(left, INT_MAX);
        if (next < 0 || left < next) next = static_cast<int>(left);
    }
    return next;
}

void Application::detach() {
    if (!hosted.load() || !RunLoop::isMainThread()) return;
    endLaunch();
    ++detaches;
    RunLoop::main().discardPending();
    setDelegate(nullptr);
    state_ = ApplicationState::Inactive;
    terminating_ = false;
    hosted = false;
    started = false;
}

void Application::terminate(int status) {
    if (terminating_.exchange(true)) return;
    exitStatus_ = status;
    if (hosted.load()) return;
    // Queued behind the work already posted, so that work still runs before the loop ends.
    RunLoop::main().perform([] { RunLoop::main().stop(); });
}

void Application::enterBackground() {
    auto d = delegate();
    if (state_.load() == ApplicationState::Active) {
        state_ = ApplicationState::Inactive;
        if (d) d->applicationWillResignActive(this);
    }
    if (state_.load() == ApplicationState::Background) return;
    state_ = ApplicationState::Background;
    if (d) d->applicationDidEnterBackground(this);
}

void Application::enterForeground() {
    auto d = delegate();
    if (state_.load() == ApplicationState::Background) {
        state_ = ApplicationState::Inactive;
        if (d) d->applicationWillEnterForeground(this);
    }
    if (state_.load() == ApplicationState::Active) return;
    state_ = ApplicationState::Active;
    if (d) d->applicationDidBecomeActive(this);
}

void Application::receiveMemoryWarning() {
    if (auto d = delegate()) d->applicationDidReceiveMemoryWarning(this);
}

bool Application::openURL(const std::string& url, const Dictionary& options) {
    auto d = delegate();
    return d ? d->application_openURL_options(this, url, options) : false;
}

void ApplicationMain(int, char**,
                     std::function<std::shared_ptr<ApplicationDelegate>()> makeDelegate,
                     const Dictionary& launchOptions) {
    int status = 1;
    try {
        auto& app = Application::shared();
        if (makeDelegate) app.setDelegate(makeDelegate());
        status = app.run(launchOptions);
    } catch (const std::exception& e) {
        logLine(std::string("ApplicationMain: ") + e.what());
    }
    std::fflush(stdout);
    std::exit(status);
}

}  // namespace talvor
