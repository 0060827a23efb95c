#include "platform/backends/desktop/FitToScreen.h"

#include <gdk/gdkwayland.h>

#include <algorithm>
#include <string>
#include <vector>

namespace talvor::desktop {
namespace {

// Room kept free around a dialog on the monitor (its shadow, a panel).
constexpr int kMonitorMargin = 64;
// A title ellipsized below this many characters says nothing.
constexpr int kTitleFloor = 5;

int naturalWidth(GtkWidget* widget) {
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_width(widget, &minimum, &natural);
    return natural;
}

int monitorHeight(GtkWindow* screen) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(screen));
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(screen));
    GdkMonitor* monitor =
        window != nullptr ? gdk_display_get_monitor_at_window(display, window) : nullptr;
    if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return 0;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    return area.height;
}

// Where the toolkit draws the title bar itself (Wayland), its title would not wrap and would set
// the dialog's width: a bar of our own whose title ellipsizes to `width`.
void fitTitle(GtkMessageDialog* dialog, int width) {
    if (!GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(dialog)))) return;
    // A copy: the window's own title string does not outlive the new bar.
    const gchar* current = gtk_window_get_title(GTK_WINDOW(dialog));
    const std::string text = current != nullptr ? current : "";
    GtkWidget* bar = gtk_header_bar_new();
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
    GtkWidget* title = gtk_label_new(text.c_str());
    GtkLabel* label = GTK_LABEL(title);
    gtk_label_set_ellipsize(label, PANGO_ELLIPSIZE_END);
    gtk_label_set_single_line_mode(label, TRUE);
    gtk_style_context_add_class(gtk_widget_get_style_context(title), "title");
    gtk_header_bar_set_custom_title(GTK_HEADER_BAR(bar), title);
    gtk_widget_show_all(bar);
    gtk_window_set_titlebar(GTK_WINDOW(dialog), bar);
    int chars = static_cast<int>(g_utf8_strlen(text.c_str(), -1));
    gtk_label_set_max_width_chars(label, chars);
    while (naturalWidth(bar) > width && chars > kTitleFloor) {
        chars = std::max(kTitleFloor, chars - 2);
        gtk_label_set_max_width_chars(label, chars);
    }
}

}  // namespace

void fitToScreen(GtkMessageDialog* dialog, GtkWindow* screen) {
    std::vector<GtkLabel*> labels;
    GtkWidget* area = gtk_message_dialog_get_message_area(dialog);
    GList* texts = gtk_container_get_children(GTK_CONTAINER(area));
    for (GList* item = texts; item != nullptr; item = item->next) {
        if (!GTK_IS_LABEL(item->data)) continue;
        labels.push_back(GTK_LABEL(item->data));
        gtk_label_set_line_wrap(labels.back(), TRUE);
        gtk_label_set_line_wrap_mode(labels.back(), PANGO_WRAP_WORD_CHAR);
    }
    g_list_free(texts);
    if (screen == nullptr || labels.empty()) return;
    int width = 0, height = 0;
    gtk_window_get_size(screen, &width, &height);
    fitTitle(dialog, width);

    // A message dialog cannot be resized, so it takes its natural width, the texts' lines at
    // their widest: fewer characters a line until what wraps (the dialog's body, without any
    // title bar) fits, down to the floor.
    GtkWidget* body = gtk_bin_get_child(GTK_BIN(dialog));
    int chars = gtk_label_get_max_width_chars(labels.front());
    if (chars <= 0) chars = 60;
    while (naturalWidth(body) > width && chars > kDialogLineFloor) {
        chars = std::max(kDialogLineFloor, chars - 4);
        for (GtkLabel* label : labels)
            gtk_label_set_max_width_chars(label, chars);
    }

    // Never taller than the monitor: the longest text gives up lines, ending in an ellipsis.
    const int room = monitorHeight(screen) - kMonitorMargin;
    if (room <= 0) return;
    const auto tall = [&] {
        int minimum = 0, natural = 0;
        gtk_widget_get_preferred_height_for_width(body, naturalWidth(body), &minimum, &natural);
        return natural > room;
    };
    if (!tall()) return;
    GtkLabel* longest =
        *std::max_element(labels.begin(), labels.end(), [](GtkLabel* a, GtkLabel* b) {
            return g_utf8_strlen(gtk_label_get_text(a), -1) <
                   g_utf8_strlen(gtk_label_get_text(b), -1);
        });
    // As many lines as the text can take at `chars` a line, then fewer until it fits.
    int lines = static_cast<int>(g_utf8_strlen(gtk_label_get_text(longest), -1)) / chars + 2;
    gtk_label_set_ellipsize(longest, PANGO_ELLIPSIZE_END);
    // An ellipsized label's width would no longer come from its lines: keep the one found.
    gtk_label_set_width_chars(longest, chars);
    while (lines > 1) {
        lines = lines > 8 ? lines * 3 / 4 : lines - 1;
        gtk_label_set_lines(longest, lines);
        if (!tall()) break;
    }
}

}  // namespace talvor::desktop
