// Windows: views at a level, with a root view controller. The application knows every window
// that exists, in the order they were made, and which one is key. A window starts hidden, as on
// the device: it is on screen once shown (makeKeyAndVisible, or clearing its hidden flag).
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace talvor {

// Window levels as on the device: higher levels are drawn above lower ones.
inline constexpr double kWindowLevelNormal = 0;
inline constexpr double kWindowLevelStatusBar = 1000;
inline constexpr double kWindowLevelAlert = 2000;

class Window : public View {
  public:
    // A window covering the screen; it follows the screen's size when the device rotates.
    Window();
    explicit Window(Rect frame);
    ~Window() override;

    double windowLevel() const { return windowLevel_; }
    // Restacks the window among the others (the screen backend places its surface again).
    void setWindowLevel(double level);

    // Setting a controller puts its view into the window as a subview filling it, in place of
    // the previous controller's view.
    std::shared_ptr<ViewController> rootViewController() const { return rootViewController_; }
    void setRootViewController(std::shared_ptr<ViewController> controller);

    void makeKeyWindow();
    void makeKeyAndVisible();
    // Gives up key status; the application then has no key window. Nothing when not key.
    void resignKeyWindow();
    bool isKeyWindow() const;
    // Whether the window tracks the screen's size on rotation.
    bool followsScreen() const { return followsScreen_; }

    Window* window() const override { return const_cast<Window*>(this); }

    // The application's key window (nullptr when none) and all windows in creation order.
    // Main thread only; the pointers stay valid while their owners keep the windows.
    static Window* keyWindow();
    static std::vector<Window*> allWindows();
    // The windows on screen (not hidden), the top one first: higher levels above lower ones,
    // and within a level the later made above the earlier.
    static std::vector<Window*> visibleWindows();

  private:
    double windowLevel_ = kWindowLevelNormal;
    bool followsScreen_ = false;
    std::shared_ptr<ViewController> rootViewController_;
};

}  // namespace talvor
