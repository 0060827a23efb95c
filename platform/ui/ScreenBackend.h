// What shows the screen. Headless: nothing, the window and view model is all there is. On the
// desktop: one screen window the size of the device's screen in points, where every platform
// window has a surface of its own, stacked by window level (equal levels in the order the windows
// were made) and placed at the window's frame.
//
// The model tells the backend when its windows come and go, move or restack, and when what a
// window shows changed; the backend draws from the model whenever it draws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/system/Geometry.h"

namespace talvor {

class Window;

class ScreenBackend {
  public:
    static constexpr std::string_view kBackendFamily = "screen";
    // Shows nothing; screenshots fail.
    static ScreenBackend& headless();

    virtual ~ScreenBackend() = default;

    // All on the main thread. A window was made: its surface joins the stack at its level. Called
    // at the end of the window's construction.
    virtual void addWindow(Window& window) = 0;
    // The window is being destroyed: its surface leaves the stack. Only the address may be used.
    virtual void removeWindow(Window& window) = 0;
    // The window's level, frame or visibility changed: place its surface and restack it.
    virtual void restackWindow(Window& window) = 0;
    // Something the window shows changed: its surface draws again.
    virtual void windowNeedsDisplay(Window& window) = 0;
    // Only what lies in `area` (the window's coordinates) changed: that part draws again.
    virtual void windowNeedsDisplayInRect(Window& window, const Rect& /*area*/) {
        windowNeedsDisplay(window);
    }
    // The screen's bounds changed (rotation, another device profile): the screen window takes the
    // new size and every surface is placed again.
    virtual void screenDidChange() = 0;
    // Writes what the screen shows now as a PNG image at `path`, one pixel per point. False with
    // *error set when there is nothing to capture or the file cannot be written.
    virtual bool writeScreenshot(const std::string& path, std::string* error) = 0;
    // A host that owns its own window hands it over (an X11 window id; 0: none): the screen is
    // then that window. False with *whyNot set (when not null) when it cannot be used; the
    // backend's own screen stays. A backend without windows has nothing to do.
    virtual bool adoptHostWindow(std::uint64_t /*x11Window*/, std::string* /*whyNot*/) {
        return true;
    }
    // A host that detached shows nothing of the plugin (false) until it attaches again (true):
    // the backend's own screen is withdrawn meanwhile, whatever else happens to it.
    virtual void setScreenShown(bool /*shown*/) {}
};

}  // namespace talvor
