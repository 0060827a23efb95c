// The desktop's screen: one GTK top-level window the size of the device's screen in points,
// titled with the app's display name, following rotation. Inside it a GtkOverlay stacks one
// surface per platform window by level, each placed at its window's frame and drawn from the
// window's view tree. Closing the screen window ends the application.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/backends/desktop/DesktopParts.h"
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
    void screenDidChange() override;
    bool writeScreenshot(const std::string& path, std::string* error) override;
    bool adoptHostWindow(std::uint64_t x11Window, std::string* whyNot) override;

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

  private:
    struct Attached {
        Window* window;
        GtkWidget* widget;
        Rect frame;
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

    GtkWidget* toplevel_ = nullptr;
    std::unique_ptr<HostWindow> hostWindow_;  // an engine's window, once one was handed over
    GtkWidget* overlay_ = nullptr;
    std::vector<Surface> surfaces_;
    std::vector<Attached> attached_;
    std::uint64_t nextSerial_ = 0;
};

}  // namespace talvor::desktop
