#include "platform/backends/desktop/FitToScreen.h"

#include <vector>

namespace talvor::desktop {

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
    // A message dialog cannot be resized, so it takes its natural width, the texts' lines at
    // their widest: fewer characters a line until it fits (a default size would be ignored).
    int chars = gtk_label_get_max_width_chars(labels.front());
    if (chars <= 0) chars = 60;
    for (;;) {
        int minimum = 0, natural = 0;
        gtk_widget_get_preferred_width(GTK_WIDGET(dialog), &minimum, &natural);
        if (natural <= width || chars <= 1) return;
        chars = chars > 20 ? chars - 4 : chars - 1;
        for (GtkLabel* label : labels)
            gtk_label_set_max_width_chars(label, chars);
    }
}

}  // namespace talvor::desktop
