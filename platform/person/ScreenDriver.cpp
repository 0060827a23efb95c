/*
 * Moves the main screen between device profiles and orientations, and hands screenshots to
 * whichever screen backend is installed.
 */
#include "platform/person/ScreenDriver.h"

#include "platform/runtime/Backend.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScreenBackend.h"

namespace talvor::person {

bool ScreenDriver::selectProfile(std::string_view name) {
    if (!Device::selectProfile(name)) return false;
    // Windows are laid out only after a profile was found, so a refused name leaves the layout
    // untouched.
    Screen::mainScreen().layoutWindows();
    return true;
}

void ScreenDriver::rotate(InterfaceOrientation orientation) {
    Screen::mainScreen().setOrientation(orientation);
}

bool ScreenDriver::writeScreenshot(const std::string& path, std::string* error) {
    return Backend::get<ScreenBackend>().writeScreenshot(path, error);
}

void ScreenDriver::reset() {
    Screen::mainScreen().setHostWindowSize(std::nullopt);
    // The first profile in Device::profiles() serves as the default.
    Device::selectProfile(Device::profiles().front().name);
    Screen::mainScreen().setOrientation(InterfaceOrientation::Portrait);
}

}  // namespace talvor::person
