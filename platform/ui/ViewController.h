// View controllers: own a view and say which interface orientations they support.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/Responder.h"

namespace talvor {

class View;

// Interface orientation masks, bit values as on the device.
enum InterfaceOrientationMask : std::uint32_t {
    kOrientationMaskPortrait = 1u << 1,
    kOrientationMaskPortraitUpsideDown = 1u << 2,
    kOrientationMaskLandscapeRight = 1u << 3,
    kOrientationMaskLandscapeLeft = 1u << 4,
    kOrientationMaskLandscape = kOrientationMaskLandscapeLeft | kOrientationMaskLandscapeRight,
    kOrientationMaskAll =
        kOrientationMaskPortrait | kOrientationMaskPortraitUpsideDown | kOrientationMaskLandscape,
    kOrientationMaskAllButUpsideDown = kOrientationMaskPortrait | kOrientationMaskLandscape,
};

// Screen edges, bit values as on the device.
enum RectEdge : std::uint32_t {
    kRectEdgeNone = 0,
    kRectEdgeTop = 1u << 0,
    kRectEdgeLeft = 1u << 1,
    kRectEdgeBottom = 1u << 2,
    kRectEdgeRight = 1u << 3,
    kRectEdgeAll = kRectEdgeTop | kRectEdgeLeft | kRectEdgeBottom | kRectEdgeRight,
};

class ViewController : public Responder {
  public:
    ViewController();
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The device default for phones: everything but upside down.
    virtual std::uint32_t supportedInterfaceOrientations() const {
        return kOrientationMaskAllButUpsideDown;
    }
    // Edges where the controller's own gestures come before the system's; none by default.
    virtual std::uint32_t preferredScreenEdgesDeferringSystemGestures() const {
        return kRectEdgeNone;
    }

    // The controller's root view, loaded (loadView) on first access. Main thread only.
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View> view);

    // The view's superview, as on the device.
    Responder* nextResponder() const override;

    // Presentation, one controller at a time. Main thread only.
    //
    // Presents `controller` over this one. Refused (logged, false, the completion never runs)
    // when this controller already presents one, when `controller` is null, this controller, or
    // already presented, or when this controller is not on screen (its view in no window and
    // itself not presented). The presentation
    // state changes at once; the completion runs on the main queue when the transition ended
    // (at its next turn: the headless screen has no animation).
    bool presentViewController_animated_completion(std::shared_ptr<ViewController> controller,
                                                   bool animated,
                                                   std::function<void()> completion = {});
    // A controller outside a split view shows a detail controller by presenting it.
    bool showDetailViewController_sender(std::shared_ptr<ViewController> controller,
                                         Responder* sender);
    // Dismisses the controller this one presents (or, when it presents none, the presentation
    // of this one by its presenter), with everything presented above it. The completion runs on
    // the main queue after the dismissal; with nothing to dismiss it runs all the same.
    void dismissViewControllerAnimated_completion(bool animated,
                                                  std::function<void()> completion = {});
    std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
    ViewController* presentingViewController() const { return presenting_; }
    // Whether the last presentation or dismissal asked for animation.
    bool lastTransitionAnimated() const { return animated_; }

  protected:
    // Makes the root view; the default is a plain view the size of the screen. An override
    // calls setView.
    virtual void loadView();
    // Told when this controller went on screen by presentation, and when it left it. The
    // backend of a family (alerts, say) shows and hides its own rendition here.
    virtual void didPresent() {}
    virtual void didDismiss() {}

  private:
    std::shared_ptr<View> view_;
    std::shared_ptr<ViewController> presented_;
    ViewController* presenting_ = nullptr;  // cleared by the presenter when it lets go
    bool animated_ = false;
};

}  // namespace talvor
