/*
 * Keeps a process-wide list of windows and the current key window behind one mutex, and tells the
 * screen backend when a window is created, destroyed or has its level changed. Both constructors
 * start the window hidden and register it; the destructor unregisters it and clears the key if the
 * key pointed at it. visibleWindows orders the shown windows from the highest level down.
 */
#include "platform/ui/Window.h"

#include <algorithm>
#include <mutex>

#include "platform/runtime/Backend.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScreenBackend.h"

namespace talvor {

namespace {

// Left alive at exit: windows held by other statics may still unregister during teardown.
struct WindowRegistry {
    std::mutex mutex;
    std::vector<Window*> windows;
    Window* key = nullptr;
};

WindowRegistry& registry() {
    static auto* instance = new WindowRegistry;
    return *instance;
}

void registerWindow(Window* window) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.windows.push_back(window);
}

}  // namespace

// The default window takes the main screen's bounds and is marked as following the screen; it
// stays hidden until makeKeyAndVisible or setHidden(false).
Window::Window() : View(Screen::mainScreen().bounds()), followsScreen_(true) {
    setHidden(true);
    registerWindow(this);
    Backend::get<ScreenBackend>().addWindow(*this);
}

Window::Window(Rect frame) : View(frame) {
    setHidden(true);
    registerWindow(this);
    Backend::get<ScreenBackend>().addWindow(*this);
}

Window::~Window() {
    Backend::get<ScreenBackend>().removeWindow(*this);
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.windows.erase(std::remove(r.windows.begin(), r.windows.end(), this), r.windows.end());
    if (r.key == this) r.key = nullptr;
}

void Window::setWindowLevel(double level) {
    windowLevel_ = level;
    Backend::get<ScreenBackend>().restackWindow(*this);
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    // The old root view is fetched only if already loaded, and is removed only while it still sits
    // in this window.
    if (rootViewController_ && rootViewController_->isViewLoaded()) {
        auto old = rootViewController_->view();
        if (old->superview() == this) old->removeFromSuperview();
    }
    rootViewController_ = std::move(controller);
    if (!rootViewController_) return;
    auto view = rootViewController_->view();
    // The root view is made to fill the window before it is added.
    view->setFillsSuperview(true);
    addSubview(view);
}

void Window::makeKeyWindow() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.key = this;
}

void Window::makeKeyAndVisible() {
    makeKeyWindow();
    setHidden(false);
}

void Window::resignKeyWindow() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.key == this) r.key = nullptr;
}

bool Window::isKeyWindow() const {
    // Reads the key under the lock through keyWindow.
    return keyWindow() == this;
}

Window* Window::keyWindow() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.key;
}

std::vector<Window*> Window::allWindows() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // Returns a copy taken under the lock, so callers iterate without holding it.
    return r.windows;
}

}  // namespace talvor

namespace talvor {

std::vector<Window*> Window::visibleWindows() {
    std::vector<Window*> visible;
    // For example, levels A=0, B=1, C=0 in creation order sort stably to A,C,B and reverse to
    // B,C,A, highest level first and the later-created first among equals.
    for (Window* w : allWindows())
        if (!w->isHidden()) visible.push_back(w);
    // Stable: among equal levels the creation order stays, then the whole list is turned over.
    std::stable_sort(visible.begin(), visible.end(), [](const Window* a, const Window* b) {
        return a->windowLevel() < b->windowLevel();
    });
    std::reverse(visible.begin(), visible.end());
    return visible;
}

}  // namespace talvor
