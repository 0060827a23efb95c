// The main screen of the active device profile, and the interface orientation the status bar
// shows. Rotating lays every screen-sized window (and the views filling it) out again.
#pragma once

#include "platform/system/Device.h"
#include "platform/system/Geometry.h"

namespace talvor {

class Screen {
  public:
    static Screen& mainScreen();

    // Bounds in points as laid out in the current orientation.
    Rect bounds() const;
    double scale() const;
    // Insets of a full-screen view in the current orientation.
    EdgeInsets safeAreaInsets() const;
    // False on systems that predate safe areas (views then have none).
    bool supportsSafeAreaInsets() const;

    // The status bar's orientation; portrait at start.
    InterfaceOrientation orientation() const;

    // Driver hooks (see platform/testing/ScreenDriver.h): rotate, or re-lay out after the
    // device profile changed.
    void setOrientation(InterfaceOrientation orientation);
    void layoutWindows();

  private:
    Screen() = default;
};

}  // namespace talvor
