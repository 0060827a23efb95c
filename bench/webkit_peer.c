/* The yardstick of bench/run_web_rest_bench.sh: the least a WebKitGTK program does to show a
 * page in a phone-sized window. It shows a 390 x 844 window, says "ready", and then for each
 * address read from its standard input loads it in one web view (made at the first address, so
 * that its web process starts then, as the embedded browser's does) and says "loaded ADDRESS"
 * once the load finished. "quit" or the end of the input ends it. GDK's OpenGL is off as in the
 * desktop backend.
 *
 * Built with PEER_LOADS_WEBKIT_LATE, it loads WebKit's library itself at the first address
 * (dlopen, every symbol bound then), as GameHost loads its web module at the first page, instead
 * of being linked with it at start. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>
#ifdef PEER_LOADS_WEBKIT_LATE
#include <dlfcn.h>
#endif

static GtkWidget* window;
static WebKitWebView* web;

#ifdef PEER_LOADS_WEBKIT_LATE
static GtkWidget* (*newWebView)(void);
static void (*loadUri)(WebKitWebView*, const gchar*);
static const gchar* (*uriOf)(WebKitWebView*);

static gboolean loadWebKit(void) {
    void* library = dlopen("libwebkit2gtk-4.1.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) return FALSE;
    *(void**)&newWebView = dlsym(library, "webkit_web_view_new");
    *(void**)&loadUri = dlsym(library, "webkit_web_view_load_uri");
    *(void**)&uriOf = dlsym(library, "webkit_web_view_get_uri");
    return newWebView != NULL && loadUri != NULL && uriOf != NULL;
}
#else
#define newWebView webkit_web_view_new
#define loadUri webkit_web_view_load_uri
#define uriOf webkit_web_view_get_uri
#endif

static void loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    (void)data;
    if (event != WEBKIT_LOAD_FINISHED) return;
    printf("loaded %s\n", uriOf(view));
    fflush(stdout);
}

static gboolean readLine(GIOChannel* input, GIOCondition condition, gpointer data) {
    (void)condition;
    (void)data;
    gchar* line = NULL;
    gsize length = 0;
    if (g_io_channel_read_line(input, &line, &length, NULL, NULL) != G_IO_STATUS_NORMAL) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    g_strchomp(line);
    if (strcmp(line, "quit") == 0) {
        g_free(line);
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    if (web == NULL) {
#ifdef PEER_LOADS_WEBKIT_LATE
        if (!loadWebKit()) {
            g_printerr("webkit_peer: cannot load WebKit: %s\n", dlerror());
            g_free(line);
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        }
#endif
        web = (WebKitWebView*)newWebView();
        g_signal_connect(web, "load-changed", G_CALLBACK(loadChanged), NULL);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web));
        gtk_widget_show(GTK_WIDGET(web));
    }
    loadUri(web, line);
    g_free(line);
    return G_SOURCE_CONTINUE;
}

int main(int argc, char** argv) {
    g_setenv("GDK_GL", "disable", FALSE);
    if (!gtk_init_check(&argc, &argv)) {
        g_printerr("webkit_peer: cannot open the display\n");
        return 1;
    }
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "WebKit peer");
    gtk_window_set_default_size(GTK_WINDOW(window), 390, 844);
    gtk_widget_show_all(window);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, G_IO_IN | G_IO_HUP, readLine, NULL);
    printf("ready\n");
    fflush(stdout);
    gtk_main();
    g_io_channel_unref(input);
    return 0;
}
