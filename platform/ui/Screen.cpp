#include "platform/ui/Screen.h"

#include <atomic>

#include "platform/ui/Window.h"

namespace talvor {

namespace {
std::atomic<InterfaceOrientation> statusBarOrientation{InterfaceOrientation::Portrait};
}

Screen& Screen::mainScreen() {
    static Screen screen;
    return screen;
}

Rect Screen::bounds() const {
    return {{0, 0}, Device::profile().screenSize(orientation())};
}

double Screen::scale() const {
    return Device::profile().scale;
}

EdgeInsets Screen::safeAreaInsets() const {
    return Device::profile().insets(orientation());
}

bool Screen::supportsSafeAreaInsets() const {
    return Device::profile().hasSafeAreaInsets();
}

InterfaceOrientation Screen::orientation() const {
    return statusBarOrientation.load();
}

void Screen::setOrientation(InterfaceOrientation orientation) {
    statusBarOrientation.store(orientation);
    layoutWindows();
}

void Screen::layoutWindows() {
    for (Window* window : Window::allWindows()) {
        if (window->followsScreen()) window->setFrame(bounds());
    }
}

}  // namespace talvor
