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
    // The status bar across the top of the screen in the current orientation: as high as the
    // top safe-area inset on models that have one, else 20 points (24 on an iPad); iPhones hide
    // it in landscape (a zero rectangle).
    Rect statusBarFrame() const;

    // Driver hooks (see platform/testing/ScreenDriver.h): rotate, or re-lay out after the
    // device profile changed.
    void setOrientation(InterfaceOrientation orientation);
    void layoutWindows();

  private:
    Screen() = default;
};

}  // namespace talvor
