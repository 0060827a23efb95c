// Acts as the user holding the device: which device it is and how it is turned.
#pragma once

#include <string>
#include <string_view>

#include "platform/system/Device.h"

namespace talvor::person {

class ScreenDriver {
  public:
    // Picks a device profile by name (platform/system/Device.cpp lists them) and lays the
    // windows out again; false when there is no such profile.
    static bool selectProfile(std::string_view name);
    // Turns the device: the status bar follows and screen-sized windows are laid out again.
    static void rotate(InterfaceOrientation orientation);
    // Takes a screenshot of what the screen shows as a PNG (the desktop's screen window); false
    // with *error set when there is nothing to capture (headless) or it cannot be written.
    static bool writeScreenshot(const std::string& path, std::string* error);
    // Back to the default profile, in portrait, with no host window standing for the screen.
    static void reset();
};

}  // namespace talvor::person
