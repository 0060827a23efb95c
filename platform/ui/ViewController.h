// View controllers: own a view and say which interface orientations they support.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/runtime/Object.h"

namespace talvor {

// Interface orientation masks, bit values as on the device.
enum InterfaceOrientationMask : std::uint32_t {
    kOrientationMaskPortrait = 1u << 1,
    kOrientationMaskPortraitUpsideDown = 1u << 2,
    kOrientationMaskLandscapeRight = 1u << 3,
    kOrientationMaskLandscapeLeft = 1u << 4,
    kOrientationMaskLandscape = kOrientationMaskLandscapeLeft | kOrientationMaskLandscapeRight,
    kOrientationMaskAll = kOrientationMaskPortrait | kOrientationMaskPortraitUpsideDown |
                          kOrientationMaskLandscape,
    kOrientationMaskAllButUpsideDown = kOrientationMaskPortrait | kOrientationMaskLandscape,
};

class ViewController : public Object {
public:
    ~ViewController() override = default;
    // The device default for phones: everything but upside down.
    virtual std::uint32_t supportedInterfaceOrientations() const {
        return kOrientationMaskAllButUpsideDown;
    }
};

}  // namespace talvor
