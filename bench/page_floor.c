/* The floor for the page channel's figures: a bare WebKitGTK 4.1 program that does what the
 * channel does with nothing of its own on top. One window, the page given on the command line,
 * a script message handler in the page's own world, webkit_web_view_evaluate_javascript for a
 * round trip. It measures as the console game does (bench/run_page_channel_bench.sh): messages
 * 2 ms apart carrying the page's wall clock, a burst of N posted in one loop, and N evaluations of
 * "1" one after another; prints one line each, in the game's format.
 *   page_floor URL [N]   (built by bench/run_page_channel_bench.sh) */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <webkit2/webkit2.h>

static WebKitWebView* web;
static double* samples;
static size_t count, wanted;
static double firstSent, lastArrived;
static int phase; /* 0 messages 2 ms apart, 1 burst, 2 evaluations */
static struct timespec started;

static double wallMs(void) {
    struct timeval now;
    gettimeofday(&now, NULL);
    return now.tv_sec * 1000.0 + now.tv_usec / 1000.0;
}

static double sinceMs(const struct timespec* then) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - then->tv_sec) * 1000.0 + (now.tv_nsec - then->tv_nsec) / 1e6;
}

static int compare(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

static void print(const char* what, int rate) {
    qsort(samples, count, sizeof *samples, compare);
    size_t p99 = (size_t)(0.99 * count);
    if (p99 >= count) p99 = count - 1;
    printf("= %s %zu median %.3f ms p99 %.3f ms", what, count, samples[count / 2], samples[p99]);
    if (rate) {
        const double seconds = (lastArrived - firstSent) / 1000;
        printf(" %.0f messages/s", seconds > 0 ? count / seconds : 0.0);
    }
    printf("\n");
    fflush(stdout);
}

static void next(void);

static void evaluated(GObject* source, GAsyncResult* result, gpointer data) {
    (void)data;
    GError* error = NULL;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value) g_object_unref(value);
    g_clear_error(&error);
    samples[count++] = sinceMs(&started);
    if (count < wanted) {
        clock_gettime(CLOCK_MONOTONIC, &started);
        webkit_web_view_evaluate_javascript(web, "1", -1, NULL, NULL, NULL, evaluated, NULL);
        return;
    }
    print("floor-eval", 0);
    gtk_main_quit();
}

static void message(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                    gpointer data) {
    (void)manager;
    (void)data;
    const double arrived = wallMs();
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    char* text = jsc_value_to_string(value);
    if (text && text[0] == 't' && count < wanted) {
        const double sent = strtod(text + 1, NULL);
        if (count == 0) firstSent = sent;
        samples[count++] = arrived - sent;
        lastArrived = arrived;
    }
    g_free(text);
    if (count == wanted) {
        print(phase == 0 ? "floor-messages" : "floor-burst", 1);
        ++phase;
        next();
    }
}

static const char stamp[] =
    "window.webkit.messageHandlers.floor.postMessage('t' + (performance.timeOrigin + "
    "performance.now()))";

static void next(void) {
    count = 0;
    char script[512];
    if (phase == 0) {
        snprintf(script, sizeof script,
                 "(() => { let i = 0; const send = () => { %s; if (++i < %zu) setTimeout(send, "
                 "2); }; send(); return 1; })()",
                 stamp, wanted);
    } else if (phase == 1) {
        snprintf(script, sizeof script, "for (let i = 0; i < %zu; ++i) %s; 1", wanted, stamp);
    } else {
        clock_gettime(CLOCK_MONOTONIC, &started);
        webkit_web_view_evaluate_javascript(web, "1", -1, NULL, NULL, NULL, evaluated, NULL);
        return;
    }
    webkit_web_view_evaluate_javascript(web, script, -1, NULL, NULL, NULL, NULL, NULL);
}

static void loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    (void)view;
    (void)data;
    if (event == WEBKIT_LOAD_FINISHED) next();
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: page_floor URL [N]\n");
        return 2;
    }
    wanted = argc > 2 ? (size_t)atoi(argv[2]) : 1000;
    if (wanted < 1) wanted = 1000;
    samples = calloc(wanted, sizeof *samples);
    g_setenv("GDK_DEBUG", "gl-disable", FALSE);
    gtk_init(&argc, &argv);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-received::floor", G_CALLBACK(message), NULL);
    webkit_user_content_manager_register_script_message_handler(content, "floor");
    web = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(web),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(web, "load-changed", G_CALLBACK(loaded), NULL);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 390, 753);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web));
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(web, argv[1]);
    gtk_main();
    free(samples);
    return 0;
}
