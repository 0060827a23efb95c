#include "platform/ui/Screen.h"

#include <atomic>
#include <mutex>

#include "platform/runtime/Backend.h"
#include "platform/ui/ScreenBackend.h"
#include "platform/ui/Window.h"

namespace talvor {

namespace {

std::atomic<InterfaceOrientation> statusBarOrientation{InterfaceOrientation::Portrait};

// The host's window standing for the screen, if any. Set on the main thread; read anywhere.
std::mutex hostMutex;
std::optional<Size> hostSize;

std::optional<Size> hostWindow() {
    std::lock_guard lock(hostMutex);
    return hostSize;
}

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
    if (const auto host = hostWindow()) return {{0, 0}, *host};
    return {{0, 0}, Device::profile().screenSize(orientation())};
}

double Screen::scale() const {
    if (hostWindow()) return 1;
    return Device::profile().scale;
}

EdgeInsets Screen::safeAreaInsets() const {
    if (hostWindow()) return {};
    return Device::profile().insets(orientation());
}

bool Screen::supportsSafeAreaInsets() const {
    return Device::profile().hasSafeAreaInsets();
}

InterfaceOrientation Screen::orientation() const {
    return statusBarOrientation.load();
}

Rect Screen::statusBarFrame() const {
    if (hostWindow()) return {};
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

void Screen::setHostWindowSize(std::optional<Size> size) {
    const Rect before = bounds();
    {
        std::lock_guard lock(hostMutex);
        if (hostSize == size) return;
        hostSize = size;
    }
    // The screen is resized as a desktop window is, not turned: the windows made to cover it
    // (with its bounds as their frame) cover it again, as well as those that follow it.
    const Rect after = bounds();
    for (Window* window : Window::allWindows()) {
        if (!window->followsScreen() && window->frame() == before) window->setFrame(after);
    }
    layoutWindows();
}

std::optional<Size> Screen::hostWindowSize() const {
    return hostWindow();
}

void Screen::layoutWindows() {
    for (Window* window : Window::allWindows()) {
        if (window->followsScreen()) window->setFrame(bounds());
    }
    Backend::get<ScreenBackend>().screenDidChange();
}

}  // namespace talvor
