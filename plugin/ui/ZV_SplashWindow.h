// The launch splash's window: full screen, two levels above system alerts, showing the bundle's
// splash images one after the other on a 1.75 s countdown, then taking itself down.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

// The splash window's root controller: it only fixes two answers to the system.
class ZV_SplashViewController : public talvor::ViewController {
  public:
    std::uint32_t supportedInterfaceOrientations() const override {
        return talvor::kOrientationMaskPortrait;
    }
    std::uint32_t preferredScreenEdgesDeferringSystemGestures() const override {
        return talvor::kRectEdgeAll;
    }
};

class ZV_SplashWindow : public talvor::Window,
                        public std::enable_shared_from_this<ZV_SplashWindow> {
  public:
    // How long each image stays.
    static constexpr talvor::Clock::duration kImageDuration = std::chrono::milliseconds(1750);
    static constexpr double kLevel = talvor::kWindowLevelAlert + 2;

    // The hidden window (init): screen-sized, white, at kLevel, with its own root controller.
    // Always made with std::make_shared: removal keeps it alive through a shared reference.
    ZV_SplashWindow();

    // Builds the list of images from the bundle and starts the show; a second call does
    // nothing. An empty list takes the window down without ever showing it. Main thread.
    void ZV_ShowSplash();
    // Starts the countdown unless it runs or there is nothing to show. Main thread.
    void startCountdown();
    // Takes the window down at the next turn of the main queue. Any thread.
    void ZV_DeleteSplash();

    // The state, for tests. Main thread.
    std::shared_ptr<talvor::ImageView> splashUiView() const { return ZV_SplashUiView; }
    const std::optional<std::vector<std::string>>& splashUiArray() const {
        return ZV_SplashUiArray;
    }
    std::shared_ptr<talvor::DispatchTimer> timer() const { return ZV_timer; }

  private:
    void tick();
    std::shared_ptr<talvor::Image> imageFor(const std::string& name) const;

    std::shared_ptr<talvor::ImageView> ZV_SplashUiView;
    // Present once the show has started; element 0 is the image on screen.
    std::optional<std::vector<std::string>> ZV_SplashUiArray;
    std::shared_ptr<talvor::DispatchTimer> ZV_timer;
};
