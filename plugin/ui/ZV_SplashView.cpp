#include "plugin/ui/ZV_SplashView.h"

#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Log.h"
#include "plugin/channel/ChannelAgentEvent.h"
#include "plugin/channel/ZV_DelegateEvent.h"

namespace {

// The splash is the launch hook's first step, and the channel's removal call lands here.
const bool registered = [] {
    ZV_DelegateEvent::setLaunchHook([] { ZV_SplashView::getInstence()->ZV_ShowSplash(); });
    ChannelAgentEvent::setSplashRemover([] { ZV_SplashView::getInstence()->ZV_DeleteSplash(); });
    return true;
}();

}  // namespace

ZV_SplashView* ZV_SplashView::getInstence() {
    static ZV_SplashView* instance = new ZV_SplashView;  // lives for the process
    return instance;
}

std::shared_ptr<ZV_SplashWindow> ZV_SplashView::splashWindow() const {
    std::lock_guard lock(mutex_);
    return ZV_SplashWindow;
}

void ZV_SplashView::ZV_ShowSplash() {
    if (!ZV_IsShowSplash.exchange(false)) return;
    talvor::logLine("= 24040800 =");
    std::shared_ptr<::ZV_SplashWindow> window;
    {
        std::lock_guard lock(mutex_);
        if (!ZV_SplashWindow) ZV_SplashWindow = std::make_shared<::ZV_SplashWindow>();
        window = ZV_SplashWindow;
    }
    window->ZV_ShowSplash();
}

void ZV_SplashView::ZV_DeleteSplash() {
    std::shared_ptr<::ZV_SplashWindow> window;
    {
        std::lock_guard lock(mutex_);
        window = std::move(ZV_SplashWindow);
        ZV_SplashWindow = nullptr;
    }
    if (!window) return;
    window->ZV_DeleteSplash();
    // Windows belong to the main thread: the last reference is let go there too.
    if (!talvor::RunLoop::isMainThread())
        talvor::DispatchQueue::main().async([keep = std::move(window)] {});
}
