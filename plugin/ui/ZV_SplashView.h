// The launch splash's manager: the process-wide object the launch hook, the game's removal
// export and the agents' removal call talk to. The splash shows once per process.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/runtime/Object.h"
#include "plugin/ui/ZV_SplashWindow.h"

class ZV_SplashView : public talvor::Object {
  public:
    // The single instance, made on first use from any thread.
    static ZV_SplashView* getInstence();

    // Shows the splash if it has not been shown in this process. Main thread.
    void ZV_ShowSplash();
    // Takes the splash down if there is a splash window. Any thread: the window goes at the next
    // turn of the main queue.
    void ZV_DeleteSplash();

    bool isShowSplash() const { return ZV_IsShowSplash.load(); }
    std::shared_ptr<::ZV_SplashWindow> splashWindow() const;

  private:
    ZV_SplashView() = default;

    // True until the first show of this process.
    std::atomic<bool> ZV_IsShowSplash{true};
    // Removal may come from the game's thread while the main thread shows: the reference is
    // swapped under a lock.
    mutable std::mutex mutex_;
    std::shared_ptr<::ZV_SplashWindow> ZV_SplashWindow;
};
