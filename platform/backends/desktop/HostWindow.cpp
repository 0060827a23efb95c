#include "platform/backends/desktop/HostWindow.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <string>

namespace talvor::desktop {
namespace {

constexpr const char* kKeepPlace = "talvor-keep-place";
constexpr const char* kTakeFocus = "talvor-take-focus";

Display* xdisplayOf(GdkWindow* window) {
    return GDK_DISPLAY_XDISPLAY(gdk_window_get_display(window));
}

// Why `window` cannot be an engine's window, or null: it must be an application's top-level
// window, a child of the root (or, under a manager that frames windows, one the manager manages).
const char* whyNotTopLevel(GdkWindow* window) {
    Display* xdisplay = xdisplayOf(window);
    const ::Window id = GDK_WINDOW_XID(window);
    GdkDisplay* display = gdk_window_get_display(window);
    gdk_x11_display_error_trap_push(display);
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    const bool known = XQueryTree(xdisplay, id, &root, &parent, &children, &count) != 0;
    if (children != nullptr) XFree(children);
    bool managed = false;
    if (known && parent != root) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const Atom wmState = XInternAtom(xdisplay, "WM_STATE", False);
        managed = XGetWindowProperty(xdisplay, id, wmState, 0, 2, False, wmState, &type, &format,
                                     &items, &after, &data) == Success &&
                  type == wmState;
        if (data != nullptr) XFree(data);
    }
    gdk_x11_display_error_trap_pop_ignored(display);
    if (!known) return "no window with this id on the display";
    if (id == root) return "the root window is no engine's window";
    if (parent != root && !managed) return "the window is not a top-level window";
    return nullptr;
}

}  // namespace

HostWindow::~HostWindow() {
    adopt(0, nullptr);
}

void HostWindow::keepPlace(GtkWindow* window, bool keep) {
    g_object_set_data(G_OBJECT(window), kKeepPlace, keep ? GINT_TO_POINTER(1) : nullptr);
    // A window manager is free to ignore where a managed window asks to be (weston's and
    // GNOME's place it themselves): windows over the engine's are override-redirect, placed by
    // the X server exactly where asked. Set while the window is not mapped (GDK's rule).
    GtkWidget* widget = GTK_WIDGET(window);
    gtk_widget_realize(widget);
    GdkWindow* own = gtk_widget_get_window(widget);
    if (own == nullptr || !GDK_IS_X11_WINDOW(own)) return;
    gdk_window_set_override_redirect(own, keep);
    if (keep) {
        // A manager that framed it while it was managed (the screen window before the engine's
        // came) may keep it in its frame, unmapped with it: back to the root.
        GdkDisplay* display = gdk_window_get_display(own);
        gdk_x11_display_error_trap_push(display);
        XReparentWindow(xdisplayOf(own), GDK_WINDOW_XID(own),
                        GDK_WINDOW_XID(gdk_screen_get_root_window(gdk_window_get_screen(own))), 0,
                        0);
        gdk_x11_display_error_trap_pop_ignored(display);
    }
    if (!keep || g_object_get_data(G_OBJECT(window), kTakeFocus) != nullptr) return;
    // No manager gives such a window the keyboard: it takes it when clicked (a page's fields).
    GtkGesture* press = gtk_gesture_multi_press_new(widget);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
    g_signal_connect(
        press, "pressed",
        G_CALLBACK(+[](GtkGestureMultiPress*, gint, gdouble, gdouble, gpointer data) {
            GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(data));
            if (own == nullptr || g_object_get_data(G_OBJECT(data), kKeepPlace) == nullptr) return;
            GdkDisplay* display = gdk_window_get_display(own);
            gdk_x11_display_error_trap_push(display);
            XSetInputFocus(xdisplayOf(own), GDK_WINDOW_XID(own), RevertToParent,
                           gtk_get_current_event_time());
            gdk_x11_display_error_trap_pop_ignored(display);
        }),
        window);
    g_object_set_data_full(G_OBJECT(window), kTakeFocus, press, g_object_unref);
}

bool HostWindow::placedByOwner(GtkWindow* window) {
    return g_object_get_data(G_OBJECT(window), kKeepPlace) != nullptr;
}

bool HostWindow::adopt(std::uint64_t x11Window, std::string* whyNot) {
    GdkWindow* foreign = nullptr;
    if (x11Window != 0) {
        GdkDisplay* display = gdk_display_get_default();
        if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
            // GDK_BACKEND chose Wayland although the engine's window is on X11 (Xwayland).
            if (whyNot)
                *whyNot = "the display is not an X11 display (GDK_BACKEND=" +
                          std::string(g_getenv("GDK_BACKEND") ? g_getenv("GDK_BACKEND") : "") +
                          "): leave GDK_BACKEND unset or set it to x11 to have an X11 window "
                          "adopted; on Wayland the plugin shows its own screen window";
            return false;
        }
        // The server keeps the low 32 bits of an id: a wider one would name another window,
        // whose changes and end this one never hears.
        if (x11Window > 0xffffffffu) {
            if (whyNot) *whyNot = "an X11 window id has 32 bits";
            return false;
        }
        // Looks the id up on the server under an error trap: NULL when it names no window.
        foreign = gdk_x11_window_foreign_new_for_display(display, static_cast<::Window>(x11Window));
        if (foreign == nullptr) {
            if (whyNot) *whyNot = "no window with this id on the display";
            return false;
        }
        if (const char* notTopLevel = whyNotTopLevel(foreign)) {
            g_object_unref(foreign);
            if (whyNot) *whyNot = notTopLevel;
            return false;
        }
    }
    release();
    foreign_ = foreign;
    if (foreign_ != nullptr) {
        // Its moves, size changes and end come to this connection too (the engine keeps its own
        // selection on its own connection).
        GdkDisplay* display = gdk_window_get_display(foreign_);
        gdk_x11_display_error_trap_push(display);
        XSelectInput(xdisplayOf(foreign_), GDK_WINDOW_XID(foreign_), StructureNotifyMask);
        gdk_x11_display_error_trap_pop_ignored(display);
        gdk_window_add_filter(foreign_, &HostWindow::onEvent, this);
        readGeometry();
    }
    if (foreign_ != nullptr && hook_ == 0) {
        // One hook for every top-level the backend maps, whichever family made it.
        const guint map = g_signal_lookup("map", GTK_TYPE_WIDGET);
        hook_ = g_signal_add_emission_hook(map, 0, &HostWindow::onMap, this, nullptr);
    } else if (foreign_ == nullptr && hook_ != 0) {
        g_signal_remove_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), hook_);
        hook_ = 0;
    }
    return true;
}

void HostWindow::release() {
    if (goneIdle_ != 0) {
        g_source_remove(goneIdle_);
        goneIdle_ = 0;
    }
    if (foreign_ == nullptr) return;
    gdk_window_remove_filter(foreign_, &HostWindow::onEvent, this);
    if (!gdk_window_is_destroyed(foreign_)) {
        GdkDisplay* display = gdk_window_get_display(foreign_);
        gdk_x11_display_error_trap_push(display);
        XSelectInput(xdisplayOf(foreign_), GDK_WINDOW_XID(foreign_), NoEventMask);
        gdk_x11_display_error_trap_pop_ignored(display);
    }
    g_object_unref(foreign_);
    foreign_ = nullptr;
    geometry_ = {};
}

bool HostWindow::readGeometry() {
    if (foreign_ == nullptr || gdk_window_is_destroyed(foreign_)) return false;
    GdkDisplay* display = gdk_window_get_display(foreign_);
    GdkRectangle now{};
    // A window that went meanwhile answers with an error, not with an exit.
    gdk_x11_display_error_trap_push(display);
    ::Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    const bool known = XGetGeometry(xdisplayOf(foreign_), GDK_WINDOW_XID(foreign_), &root, &x, &y,
                                    &width, &height, &border, &depth) != 0 &&
                       XTranslateCoordinates(xdisplayOf(foreign_), GDK_WINDOW_XID(foreign_), root,
                                             0, 0, &now.x, &now.y, &child) != 0;
    gdk_x11_display_error_trap_pop_ignored(display);
    if (!known) return false;
    now.width = static_cast<int>(width);
    now.height = static_cast<int>(height);
    if (now.x == geometry_.x && now.y == geometry_.y && now.width == geometry_.width &&
        now.height == geometry_.height)
        return false;
    geometry_ = now;
    return true;
}

GdkFilterReturn HostWindow::onEvent(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* self = static_cast<HostWindow*>(data);
    const auto* event = static_cast<const XEvent*>(xevent);
    if (event->xany.window != GDK_WINDOW_XID(self->foreign_)) return GDK_FILTER_CONTINUE;
    if (event->type == ConfigureNotify) {
        // A window manager that framed it sends a made-up one for a move of the frame; either
        // way the server is asked where the window is now.
        if (self->readGeometry() && self->changed_) self->changed_();
    } else if (event->type == DestroyNotify && self->goneIdle_ == 0) {
        // Let go outside the toolkit's event handling, which is still looking at it.
        self->goneIdle_ = g_idle_add(
            +[](gpointer data) -> gboolean {
                auto* self = static_cast<HostWindow*>(data);
                self->goneIdle_ = 0;
                self->release();
                if (self->changed_) self->changed_();
                return G_SOURCE_REMOVE;
            },
            self);
    }
    return GDK_FILTER_CONTINUE;
}

gboolean HostWindow::onMap(GSignalInvocationHint*, guint count, const GValue* values,
                           gpointer self) {
    auto* host = static_cast<HostWindow*>(self);
    if (count > 0 && host->foreign_ != nullptr) {
        GObject* object = static_cast<GObject*>(g_value_get_object(&values[0]));
        if (GTK_IS_WINDOW(object) &&
            gtk_window_get_window_type(GTK_WINDOW(object)) == GTK_WINDOW_TOPLEVEL) {
            if (g_object_get_data(object, kKeepPlace) != nullptr)
                host->holdOver(GTK_WINDOW(object));
            else
                host->standBy(GTK_WINDOW(object));
        }
    }
    return TRUE;  // stay connected
}

void HostWindow::holdOver(GtkWindow* window) const {
    GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(window));
    if (own != nullptr && foreign_ != nullptr && !gdk_window_is_destroyed(foreign_))
        gdk_window_set_transient_for(own, foreign_);
}

void HostWindow::standBy(GtkWindow* window) {
    GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(window));
    if (own == nullptr || foreign_ == nullptr || gdk_window_is_destroyed(foreign_)) return;
    gdk_window_set_transient_for(own, foreign_);
    int ownWidth = 0, ownHeight = 0;
    gtk_window_get_size(window, &ownWidth, &ownHeight);
    gtk_window_move(window, geometry_.x + (geometry_.width - ownWidth) / 2,
                    geometry_.y + (geometry_.height - ownHeight) / 2);
}

}  // namespace talvor::desktop
