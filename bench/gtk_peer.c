/* The yardstick of bench/run_desktop_bench.sh: the least a GTK 3 program does to show a phone's
 * screen on the desktop. It opens the display, shows a 390 x 844 window (not resizable, black,
 * as the desktop's screen window starts), waits until the window's first frame is painted and
 * exits. GDK's OpenGL is off as in the desktop backend, so both load the same toolkit; with
 * --gl it is left as GTK has it (its probe at start loads Mesa), as a plain GTK program runs. */
#include <gtk/gtk.h>
#include <string.h>

static gboolean drawBlack(GtkWidget* widget, cairo_t* cr, gpointer data) {
    (void)widget;
    (void)data;
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    return FALSE;
}

static void painted(GdkFrameClock* clock, gpointer done) {
    (void)clock;
    *(gboolean*)done = TRUE;
}

int main(int argc, char** argv) {
    if (argc < 2 || strcmp(argv[1], "--gl") != 0) g_setenv("GDK_GL", "disable", FALSE);
    if (!gtk_init_check(&argc, &argv)) {
        g_printerr("gtk_peer: cannot open the display\n");
        return 1;
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Talvor Demo");
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    GtkWidget* glass = gtk_drawing_area_new();
    gtk_widget_set_size_request(glass, 390, 844);
    g_signal_connect(glass, "draw", G_CALLBACK(drawBlack), NULL);
    gtk_container_add(GTK_CONTAINER(window), glass);
    gtk_widget_show_all(window);

    gboolean done = FALSE;
    g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint", G_CALLBACK(painted), &done);
    gtk_widget_queue_draw(window);
    while (!done)
        g_main_context_iteration(NULL, TRUE);
    gdk_display_sync(gtk_widget_get_display(window));
    gtk_widget_destroy(window);
    return 0;
}
