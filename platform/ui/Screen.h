// The main screen of the active device profile, and the interface orientation the status bar
// shows. Rotating lays every screen-sized window (and the views filling it) out again.
#pragma once

#include <optional>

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

    // Driver hooks (see platform/person/ScreenDriver.h): rotate, or re-lay out after the
    // device profile changed.
    void setOrientation(InterfaceOrientation orientation);
    void layoutWindows();

    // A host's own window as the screen (an engine's window on the desktop), sized in its
    // pixels: the bounds are that size in every orientation, one point a pixel (scale 1), with
    // no unsafe margins and no status bar, as a window on a desktop has none. nullopt: the
    // device's screen again. When it changed, the windows that covered the screen (their frame
    // its bounds) and those that follow it cover the new one. Main thread.
    void setHostWindowSize(std::optional<Size> size);
    std::optional<Size> hostWindowSize() const;

  private:
    Screen() = default;
};

}  // namespace talvor
