/*
 * Opens one top-level GTK window for each shown browser controller, holding a Done button, a
 * read-only address field and a WebKit page that loads the controller's address. Each window is
 * kept in shown_ next to its controller. Pressing Done or closing the window does not remove it
 * directly: done() tells the controller, and the model's dismissal comes back as browserHidden.
 * browserHidden drops the entry, hides the window and destroys it from an idle callback.
 */
#include "platform/backends/desktop/SystemBrowserWindow.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <string>

#include "platform/backends/desktop/DesktopScreen.h"
#include "platform/backends/desktop/DesktopWebViews.h"
#include "platform/foundation/Log.h"
#include "platform/ui/SafariViewController.h"

namespace talvor::desktop {
namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// The window a widget of the browser's is in.
GtkWidget* windowOf(GtkWidget* widget) {
    return gtk_widget_get_toplevel(widget);
}

}  // namespace

SystemBrowserWindow::~SystemBrowserWindow() {
    // Only windows still in shown_ are destroyed here; a window already passed to browserHidden is
    // destroyed by its idle callback instead.
    for (const auto& shown : shown_)
        gtk_widget_destroy(shown.window);
}

void SystemBrowserWindow::browserShown(SafariViewController& browser) {
    const std::string address = browser.url().absoluteString();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), address.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
    // When the screen has no window yet, the browser opens as a free top-level window.
    if (screen_.window() != nullptr)
        gtk_window_set_transient_for(GTK_WINDOW(window), screen_.window());
    g_signal_connect(window, "delete-event", G_CALLBACK(closeRequested), this);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(bar), 6);
    GtkWidget* done = gtk_button_new_with_label("Done");
    g_signal_connect(done, "clicked", G_CALLBACK(doneClicked), this);
    GtkWidget* shownAddress = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(shownAddress), address.c_str());
    gtk_editable_set_editable(GTK_EDITABLE(shownAddress), FALSE);
    gtk_widget_set_can_focus(shownAddress, FALSE);
    gtk_box_pack_start(GTK_BOX(bar), done, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), shownAddress, TRUE, TRUE, 0);

    // With related-view, WebKit runs this page in the same web process as the given view rather
    // than starting another one.
    GtkWidget* page = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", sharedProcessView(), nullptr));
    webkit_settings_set_hardware_acceleration_policy(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(page)),
        WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(page), address.c_str());

    gtk_box_pack_start(GTK_BOX(column), bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), page, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), column);
    gtk_widget_show_all(window);
    // Both browserHidden and done find the window through this entry: browserHidden by controller,
    // done by window.
    shown_.push_back({&browser, window});
    logLine("desktop: system browser window \"" + address + "\"");
}

void SystemBrowserWindow::browserHidden(SafariViewController& browser) {
    auto it = std::find_if(shown_.begin(), shown_.end(),
                           [&](const Shown& s) { return s.browser == &browser; });
    // A controller that was never shown here, or is hidden a second time, changes nothing.
    if (it == shown_.end()) return;
    GtkWidget* window = it->window;
    shown_.erase(it);
    // Possibly inside the Done button's own signal: the window goes once GTK is done with it.
    gtk_widget_hide(window);
    g_idle_add(
        +[](gpointer widget) -> gboolean {
            gtk_widget_destroy(static_cast<GtkWidget*>(widget));
            return G_SOURCE_REMOVE;
        },
        window);
}

void SystemBrowserWindow::done(GtkWidget* window) {
    // A window already removed by browserHidden but not yet destroyed matches no entry, so a
    // second click does nothing.
    for (const auto& shown : shown_) {
        if (shown.window != window) continue;
        // The model dismisses it; browserHidden follows from there.
        shown.browser->done();
        return;
    }
}

void SystemBrowserWindow::doneClicked(GtkWidget* widget, gpointer self) {
    // gtk_widget_get_toplevel gives the button's window, which is the pointer stored in shown_.
    static_cast<SystemBrowserWindow*>(self)->done(windowOf(widget));
}

gboolean SystemBrowserWindow::closeRequested(GtkWidget* widget, GdkEvent*, gpointer self) {
    static_cast<SystemBrowserWindow*>(self)->done(widget);
    // Returning TRUE stops GTK from destroying the window itself, so it closes only through
    // browserHidden.
    return TRUE;
}

}  // namespace talvor::desktop
