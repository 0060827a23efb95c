#include "platform/ui/Screen.h"

#include <atomic>

#include "platform/runtime/Backend.h"
#include "platform/ui/ScreenBackend.h"
#include "platform/ui/Window.h"

namespace talvor {

namespace {

std::atomic<InterfaceOrientation> statusBarOrientation{InterfaceOrientation::Portrait};

// Headless: the model is the screen.
class ModelOnlyScreen final : public ScreenBackend {
  public:
    void addWindow(Window&) override {}
    void removeWindow(Window&) override {}
    void restackWindow(Window&) override {}
    void windowNeedsDisplay(Window&) override {}
    void screenDidChange() override {}
    bool writeScreenshot(const std::string&, std::string* error) override {
        if (error) *error = "the headless screen has no pixels (screenshots need the desktop)";
        return false;
    }
};

}  // namespace

ScreenBackend& ScreenBackend::headless() {
    static auto* screen = new ModelOnlyScreen;  // windows may go away during exit
    return *screen;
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

Rect Screen::statusBarFrame() const {
    const DeviceProfile& device = Device::profile();
    const InterfaceOrientation o = orientation();
    if (isLandscape(o) && device.model == "iPhone") return {};
    double height = device.model == "iPad" ? 24 : 20;
    if (device.hasSafeAreaInsets() && device.portraitInsets.top > 0)
        height = device.portraitInsets.top;
    return {{0, 0}, {bounds().size.width, height}};
}

void Screen::setOrientation(InterfaceOrientation orientation) {
    statusBarOrientation.store(orientation);
    layoutWindows();
}

void Screen::layoutWindows() {
    for (Window* window : Window::allWindows()) {
        if (window->followsScreen()) window->setFrame(bounds());
    }
    Backend::get<ScreenBackend>().screenDidChange();
}

}  // namespace talvor
