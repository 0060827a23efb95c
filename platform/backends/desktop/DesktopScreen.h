// The desktop's screen: one GTK top-level window the size of the device's screen in points,
// titled with the app's display name, following rotation. Inside it a GtkOverlay stacks one
// surface per platform window by level, each placed at its window's frame and drawn from the
// window's view tree. Closing the screen window ends the application.
//
// An engine that owns the main loop may hand over its own window: while it is there, that window
// is the screen, and the model's screen takes its size and follows it. The engine draws its own
// view; over it the screen window shows only what the plugin paints (the browser's bar, the
// splash): borderless, transient for the engine's window, cut to the smallest rectangle around
// what is painted and placed there over the engine's window, withdrawn while nothing is. Each
// toolkit widget a family shows over a view (a web page) rides in a borderless window of its own
// at the engine window's origin plus the widget's frame. Both follow the engine's window when it
// moves or is resized.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/backends/desktop/DesktopModules.h"
#include "platform/backends/desktop/HostWindow.h"
#include "platform/system/Geometry.h"
#include "platform/ui/ScreenBackend.h"

namespace talvor::desktop {

// The name a person sees under the app's icon (CFBundleDisplayName, else CFBundleName).
std::string appDisplayName();

class TALVOR_DESKTOP_SHARED DesktopScreen final : public ScreenBackend {
  public:
    // Main thread, GTK initialised. Makes the screen window, shows it and waits (bounded) until
    // its first frame is painted. False with *whyNot set when it never appears.
    bool show(std::string* whyNot);
    // The screen window, for dialogs that belong to it; null before show().
    GtkWindow* window() const { return toplevel_ ? GTK_WINDOW(toplevel_) : nullptr; }

    void addWindow(Window& window) override;
    void removeWindow(Window& window) override;
    void restackWindow(Window& window) override;
    void windowNeedsDisplay(Window& window) override;
    void windowNeedsDisplayInRect(Window& window, const Rect& area) override;
    void screenDidChange() override;
    bool writeScreenshot(const std::string& path, std::string* error) override;
    bool adoptHostWindow(std::uint64_t x11Window, std::string* whyNot) override;
    void setScreenShown(bool shown) override;

    // Toolkit widgets that a family shows over a window's surface (a web page, say): each is
    // stacked right above the surface of `window` (and above the widgets attached to it before),
    // under the windows above it, at `frame` in the screen's coordinates, and shown only while
    // `visible`. The screen holds a reference while attached; a window that goes detaches its
    // widgets. Main thread.
    void attachWidget(Window& window, GtkWidget* widget);
    void placeWidget(GtkWidget* widget, Rect frame, bool visible);
    void detachWidget(GtkWidget* widget);
    // The window an attached widget is stacked with, or nullptr.
    Window* attachedWindow(GtkWidget* widget) const;
    // The widget whose top left corner is the screen's origin (it moves within the screen window
    // while an engine's window is the screen); null before show().
    GtkWidget* area() const { return overlay_; }

  private:
    struct Attached {
        Window* window;
        GtkWidget* widget;
        Rect frame;
        bool visible = false;
        GtkWidget* rider = nullptr;  // its own window over the engine's, while there is one
    };
    struct Surface {
        Window* window;
        GtkWidget* widget;
        std::uint64_t serial;  // creation order, for windows of equal level
    };

    static gboolean drawSurface(GtkWidget* widget, cairo_t* cr, gpointer self);
    static gboolean placeSurface(GtkOverlay* overlay, GtkWidget* widget, GdkRectangle* allocation,
                                 gpointer self);
    const Surface* surfaceOf(const GtkWidget* widget) const;
    // Whether a window stacked above `surface` paints over all of it.
    bool hiddenUnderAnother(const Surface& surface) const;
    void restack();
    // Runs the main context until the screen window painted a frame after this call, at most
    // `limitMs`; gives whether it did.
    bool paintFrame(int limitMs);
    // The engine's window moved, changed size, came or went: the screen follows.
    void followHostWindow();
    bool hosted() const { return hosted_; }
    // Moves an attached widget into a window of its own over the engine's, or back.
    void mountRider(Attached& attached);
    void unmountRider(Attached& attached);
    // Puts the rider at the engine window's origin plus the widget's frame; hidden while the
    // widget is not shown or has no area.
    void placeRider(const Attached& attached);
    // While an engine's window is the screen: the screen window over the part of it the windows
    // paint on, or withdrawn when they paint nothing.
    void coverHostWindow();
    // The smallest rectangle of the screen around what the windows seen paint; may be empty.
    Rect paintedOnScreen() const;
    // The own screen window came back over dialogs that stood by the engine's window: they stand
    // by it now, above it.
    void raiseDialogsOverScreen();

    GtkWidget* toplevel_ = nullptr;
    std::string title_;
    bool hosted_ = false;
    bool withdrawn_ = false;                  // the host detached: nothing of the plugin is shown
    std::unique_ptr<HostWindow> hostWindow_;  // an engine's window, once one was handed over
    GtkWidget* overlay_ = nullptr;
    // Between the screen window and the overlay while an engine's window is the screen: shows
    // the overlay from the painted part's corner on.
    GtkWidget* layout_ = nullptr;
    GdkRectangle covered_{};  // where the screen window stands over the engine's, last placed
    std::vector<Surface> surfaces_;
    std::vector<Attached> attached_;
    std::uint64_t nextSerial_ = 0;
};

}  // namespace talvor::desktop
