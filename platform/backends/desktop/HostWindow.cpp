#include "platform/backends/desktop/HostWindow.h"

#include <gdk/gdkx.h>

namespace talvor::desktop {

HostWindow::~HostWindow() {
    adopt(0, nullptr);
}

bool HostWindow::adopt(std::uint64_t x11Window, std::string* whyNot) {
    GdkWindow* foreign = nullptr;
    if (x11Window != 0) {
        GdkDisplay* display = gdk_display_get_default();
        if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
            if (whyNot) *whyNot = "the display is not an X11 display";
            return false;
        }
        // Looks the id up on the server under an error trap: NULL when it names no window.
        foreign = gdk_x11_window_foreign_new_for_display(display, static_cast<::Window>(x11Window));
        if (foreign == nullptr) {
            if (whyNot) *whyNot = "no window with this id on the display";
            return false;
        }
    }
    if (foreign_ != nullptr) g_object_unref(foreign_);
    foreign_ = foreign;
    if (foreign_ != nullptr && hook_ == 0) {
        // One hook for every top-level the backend maps, whichever family made it.
        const guint map = g_signal_lookup("map", GTK_TYPE_WIDGET);
        hook_ = g_signal_add_emission_hook(map, 0, &HostWindow::onMap, this, nullptr);
    } else if (foreign_ == nullptr && hook_ != 0) {
        g_signal_remove_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), hook_);
        hook_ = 0;
    }
    if (foreign_ != nullptr && screenWindow_ != nullptr && gtk_widget_get_mapped(screenWindow_))
        standBy(GTK_WINDOW(screenWindow_));
    return true;
}

gboolean HostWindow::onMap(GSignalInvocationHint*, guint count, const GValue* values,
                           gpointer self) {
    auto* host = static_cast<HostWindow*>(self);
    if (count > 0 && host->foreign_ != nullptr) {
        GObject* object = static_cast<GObject*>(g_value_get_object(&values[0]));
        if (GTK_IS_WINDOW(object) &&
            gtk_window_get_window_type(GTK_WINDOW(object)) == GTK_WINDOW_TOPLEVEL)
            host->standBy(GTK_WINDOW(object));
    }
    return TRUE;  // stay connected
}

void HostWindow::standBy(GtkWindow* window) {
    GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(window));
    if (own == nullptr || foreign_ == nullptr) return;
    gdk_window_set_transient_for(own, foreign_);
    int x = 0, y = 0, width = 0, height = 0;
    gdk_window_get_origin(foreign_, &x, &y);
    width = gdk_window_get_width(foreign_);
    height = gdk_window_get_height(foreign_);
    int ownWidth = 0, ownHeight = 0;
    gtk_window_get_size(window, &ownWidth, &ownHeight);
    gtk_window_move(window, x + (width - ownWidth) / 2, y + (height - ownHeight) / 2);
}

}  // namespace talvor::desktop
