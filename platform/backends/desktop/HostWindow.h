// The window of an engine that owns the main loop, given by its X11 id: the desktop's screen
// while it is there. Every top-level window the backend maps (alerts, permission prompts, the
// file chooser, the crop step) is made transient for it and centred on it, except the windows
// whose owner places them over it (keepPlace). Its moves and size changes are heard from the X
// server (its ConfigureNotify), and so is its end.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <string>

namespace talvor::desktop {

class HostWindow {
  public:
    // `changed` runs on the main thread after the engine's window moved or was resized, and after
    // it was destroyed (window() is then null: the engine's window is gone for good).
    explicit HostWindow(std::function<void()> changed) : changed_(std::move(changed)) {}
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // Main thread. 0 lets go of the engine's window. False with *whyNot set when `x11Window`
    // is no window on this display (or the display is not X11); the previous choice stays.
    bool adopt(std::uint64_t x11Window, std::string* whyNot);
    GdkWindow* window() const { return foreign_; }
    // The engine's window on the screen (its origin in root coordinates) and its size, as last
    // heard from the server.
    GdkRectangle geometry() const { return geometry_; }

    // `window` is placed over the engine's window by its owner (false: no longer): it is made
    // transient for it when mapped, never moved. While kept, it is override-redirect (placed by
    // the X server where asked, whatever the window manager) and takes the keyboard when
    // clicked. Main thread, `window` not mapped.
    static void keepPlace(GtkWindow* window, bool keep = true);
    static bool placedByOwner(GtkWindow* window);
    // Makes `window` (realized) transient for the engine's window.
    void holdOver(GtkWindow* window) const;

  private:
    static gboolean onMap(GSignalInvocationHint*, guint count, const GValue* values, gpointer self);
    static GdkFilterReturn onEvent(GdkXEvent* xevent, GdkEvent*, gpointer self);
    // Makes `window` transient for the engine's window and centres it there.
    void standBy(GtkWindow* window);
    // Reads where the engine's window is now; true when that changed.
    bool readGeometry();
    // Stops hearing the engine's window and lets go of it.
    void release();

    std::function<void()> changed_;
    GdkWindow* foreign_ = nullptr;
    GdkRectangle geometry_{};
    gulong hook_ = 0;
    guint goneIdle_ = 0;  // the engine's window was destroyed: let go at the next turn
};

}  // namespace talvor::desktop
