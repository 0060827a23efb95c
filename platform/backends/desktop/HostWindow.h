// The window of an engine that owns the main loop, given by its X11 id: what the desktop shows
// stands by it. Every top-level window the backend maps (alerts, permission prompts, the file
// chooser, the crop step, the screen window) is made transient for it and centred on it.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

namespace talvor::desktop {

class HostWindow {
  public:
    explicit HostWindow(GtkWidget* screenWindow) : screenWindow_(screenWindow) {}
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // Main thread. 0 lets go of the engine's window. False with *whyNot set when `x11Window`
    // is no window on this display (or the display is not X11); the previous choice stays.
    bool adopt(std::uint64_t x11Window, std::string* whyNot);
    GdkWindow* window() const { return foreign_; }

  private:
    static gboolean onMap(GSignalInvocationHint*, guint count, const GValue* values, gpointer self);
    // Makes `window` transient for the engine's window and centres it there.
    void standBy(GtkWindow* window);

    GtkWidget* screenWindow_;
    GdkWindow* foreign_ = nullptr;
    gulong hook_ = 0;
};

}  // namespace talvor::desktop
