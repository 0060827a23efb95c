// View controllers: own a view and say which interface orientations they support.
#pragma once

#include <cstdint>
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

    // The controller's root view, loaded (loadView) on first access. Main thread only.
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View> view);

    // The view's superview, as on the device.
    Responder* nextResponder() const override;

  protected:
    // Makes the root view; the default is a plain view the size of the screen. An override
    // calls setView.
    virtual void loadView();

  private:
    std::shared_ptr<View> view_;
};

}  // namespace talvor
