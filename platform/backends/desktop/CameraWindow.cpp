#include "platform/backends/desktop/CameraWindow.h"

#include <gdk/gdkx.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gst/video/videooverlay.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/backends/desktop/DesktopCamera.h"
#include "platform/foundation/Log.h"

namespace talvor::desktop {
namespace {

// A frame up to this size is shown as it comes, pixel for pixel, in a preview of its own size; a
// larger one (or one larger than the display) is scaled down to fit. Scaling every frame costs more
// than drawing it.
constexpr int kLargestWidth = 1280;
constexpr int kLargestHeight = 720;
// Room on the display beside the preview: the title bar, the message and the buttons.
constexpr int kRoomBeside = 120;
// Cairo's own pixel layout, so that a preview frame is drawn without another conversion.
constexpr const char* kPreviewFormat = G_BYTE_ORDER == G_LITTLE_ENDIAN ? "BGRx" : "xRGB";

GstElement* make(const char* factory, std::vector<GstElement*>& made) {
    GstElement* element = gst_element_factory_make(factory, nullptr);
    made.push_back(element);
    return element;
}

}  // namespace

struct CameraWindow::Impl {
    GtkWindow* screen = nullptr;
    std::function<void(const std::string&)> taken;
    std::function<void()> cancelled;
    GtkWidget* window = nullptr;
    GtkWidget* area = nullptr;
    GtkWidget* message = nullptr;
    GtkWidget* take = nullptr;
    // The display's free part, and the largest preview that fits it (main thread).
    GdkRectangle workarea{0, 0, 0, 0};
    int largestWidth = kLargestWidth;
    int largestHeight = kLargestHeight;
    int previewWidth = 0;
    int previewHeight = 0;
    // On X11 the preview is GStreamer's own X sink drawing into the preview's X window (shared
    // memory, as a video player does); elsewhere frames come here and cairo draws them.
    guintptr previewWindow = 0;
    GstElement* xsink = nullptr;   // owned by the pipeline
    GstElement* format = nullptr;  // owned by the pipeline: the preview's caps

    GstElement* pipeline = nullptr;
    GstBus* bus = nullptr;
    std::mutex mutex;
    GstSample* latest = nullptr;  // guarded: the newest frame for cairo, not drawn yet
    GstSample* kept = nullptr;    // guarded: the source's newest frame, full size, for Take
    guint frameSource = 0;        // guarded: the idle call that draws it
    int frameWidth = 0;           // guarded: the size of the frames the preview shows
    int frameHeight = 0;
    guint sizeSource = 0;  // guarded: the idle call that sizes the preview to them
    // Main thread: the frame on screen, mapped for cairo.
    GstSample* shown = nullptr;
    GstVideoFrame frame{};
    cairo_surface_t* surface = nullptr;
    bool firstDrawn = false;
    bool failed = false;

    ~Impl() {
        if (window != nullptr) {
            g_signal_handlers_disconnect_by_data(window, this);
            g_signal_handlers_disconnect_by_data(area, this);
            gtk_widget_destroy(window);
        }
        stop();
    }

    // The device goes back and no frame stays: the pipeline is stopped and gone, and so are the
    // threads it ran on.
    void stop() {
        if (pipeline != nullptr) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
            pipeline = nullptr;
            xsink = nullptr;  // went with it
            format = nullptr;
            // The streaming threads wait in GStreamer's pool for a next pipeline that this process
            // may never start; the camera is this process's only GStreamer user.
            gst_task_cleanup_all();
            g_thread_pool_stop_unused_threads();
            // A streaming thread that is still on its way back to GLib's shared pool would wait
            // there for GLib's 15 s; idle pool threads of this process end sooner from now on.
            if (g_thread_pool_get_max_idle_time() == 0 || g_thread_pool_get_max_idle_time() > 100)
                g_thread_pool_set_max_idle_time(100);
        }
        if (bus != nullptr) {
            gst_bus_remove_watch(bus);
            gst_object_unref(bus);
            bus = nullptr;
        }
        {
            // The streaming thread is gone: nothing schedules a frame any more.
            std::lock_guard lock(mutex);
            for (guint* source : {&frameSource, &sizeSource}) {
                if (*source != 0) g_source_remove(*source);
                *source = 0;
            }
            if (latest != nullptr) gst_sample_unref(latest);
            latest = nullptr;
            if (kept != nullptr) gst_sample_unref(kept);
            kept = nullptr;
        }
        dropShown();
    }

    void dropShown() {
        if (surface != nullptr) cairo_surface_destroy(surface);
        surface = nullptr;
        if (shown != nullptr) {
            gst_video_frame_unmap(&frame);
            gst_sample_unref(shown);
        }
        shown = nullptr;
    }

    void fail(const std::string& why) {
        if (failed) return;
        failed = true;
        logLine("desktop: the camera stopped (" + why + ")");
        const std::string line = "The camera stopped: " + why;
        gtk_label_set_text(GTK_LABEL(message), line.c_str());
        gtk_widget_show(message);
        gtk_widget_set_sensitive(take, FALSE);
        stop();
        gtk_widget_queue_draw(area);
    }

    void measureDisplay();
    void sizePreview(int width, int height);
    bool build(const DesktopCameraSource& source, std::string* error);
    // The source's pipeline up to the two branches: the preview and the frames kept for Take.
    bool link(GstElement* source, GstElement* decoder, std::string* error);
    void photoTaken();

    static GstFlowReturn newSample(GstAppSink* sink, gpointer data);
    static GstPadProbeReturn keepFrame(GstPad* pad, GstPadProbeInfo* info, gpointer data);
    static GstPadProbeReturn sourceSized(GstPad* pad, GstPadProbeInfo* info, gpointer data);
    static GstPadProbeReturn firstFrameDrawn(GstPad* pad, GstPadProbeInfo* info, gpointer data);
    static gboolean fitFrames(gpointer data);
    static gboolean showFirstFrame(gpointer data);
    static gboolean showLatest(gpointer data);
    static gboolean busMessage(GstBus* bus, GstMessage* message, gpointer data);
    static void padAdded(GstElement* decoder, GstPad* pad, gpointer convert);
    static gboolean draw(GtkWidget* area, cairo_t* cr, gpointer data);
    static void response(GtkDialog* dialog, gint response, gpointer data);
};

// The largest preview: 1280 x 720, or less on a display (the screen window's) too small for it.
void CameraWindow::Impl::measureDisplay() {
    GdkDisplay* display =
        screen != nullptr ? gtk_widget_get_display(GTK_WIDGET(screen)) : gdk_display_get_default();
    if (display == nullptr) return;
    GdkWindow* on = screen != nullptr ? gtk_widget_get_window(GTK_WIDGET(screen)) : nullptr;
    GdkMonitor* monitor = on != nullptr ? gdk_display_get_monitor_at_window(display, on)
                                        : gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return;
    gdk_monitor_get_workarea(monitor, &workarea);
    largestWidth = std::clamp(workarea.width, 160, kLargestWidth);
    largestHeight = std::clamp(workarea.height - kRoomBeside, 120, kLargestHeight);
}

// Main thread: the preview takes the frames' size. A window already up is centred on the screen
// window again, as when it was first placed, and kept on the display.
void CameraWindow::Impl::sizePreview(int width, int height) {
    if (width == previewWidth && height == previewHeight) return;
    if (gtk_widget_get_mapped(window) && workarea.width > 0) {
        int x = 0, y = 0, windowWidth = 0, windowHeight = 0;
        gtk_window_get_position(GTK_WINDOW(window), &x, &y);
        gtk_window_get_size(GTK_WINDOW(window), &windowWidth, &windowHeight);
        windowWidth += width - previewWidth;
        windowHeight += height - previewHeight;
        if (screen != nullptr) {
            int screenX = 0, screenY = 0, screenWidth = 0, screenHeight = 0;
            gtk_window_get_position(screen, &screenX, &screenY);
            gtk_window_get_size(screen, &screenWidth, &screenHeight);
            x = screenX + (screenWidth - windowWidth) / 2;
            y = screenY + (screenHeight - windowHeight) / 2;
        } else {
            x -= (width - previewWidth) / 2;
            y -= (height - previewHeight) / 2;
        }
        x = std::max(workarea.x, std::min(x, workarea.x + workarea.width - windowWidth));
        y = std::max(workarea.y, std::min(y, workarea.y + workarea.height - windowHeight));
        gtk_window_move(GTK_WINDOW(window), x, y);
    }
    previewWidth = width;
    previewHeight = height;
    gtk_widget_set_size_request(area, width, height);
}

bool CameraWindow::Impl::build(const DesktopCameraSource& camera, std::string* error) {
    GError* parseError = nullptr;
    GstElement* source = nullptr;
    GstElement* decoder = nullptr;
    pipeline = gst_pipeline_new("camera");
    if (!camera.described.empty()) {
        // A bin whose one unlinked source pad stands for the camera.
        source = gst_parse_bin_from_description(camera.described.c_str(), TRUE, &parseError);
        if (source == nullptr) {
            *error = std::string("the source in ") + DesktopCamera::kPipelineVariable +
                     " does not parse: " + (parseError != nullptr ? parseError->message : "");
            g_clear_error(&parseError);
            return false;
        }
        g_clear_error(&parseError);  // a warning about a missing property, say
    } else {
        if (camera.device.empty()) {
            *error = "no camera is connected";
            return false;
        }
        source = gst_element_factory_make("v4l2src", nullptr);
        if (source == nullptr) {
            *error = "GStreamer has no Video4Linux source";
            return false;
        }
        g_object_set(source, "device", camera.device.c_str(), nullptr);
        // Webcams give their larger sizes as JPEG: decodebin takes raw and JPEG alike.
        decoder = gst_element_factory_make("decodebin", nullptr);
        if (decoder == nullptr) {
            gst_object_unref(source);
            *error = "GStreamer has no decodebin";
            return false;
        }
    }
    if (!link(source, decoder, error)) return false;
    bus = gst_element_get_bus(pipeline);
    gst_bus_add_watch(bus, busMessage, this);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // The bus says why; its message is read before this one when it is there.
        GstMessage* failure = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
        GError* why = nullptr;
        if (failure != nullptr) gst_message_parse_error(failure, &why, nullptr);
        *error = why != nullptr ? why->message : "the camera does not start";
        g_clear_error(&why);
        if (failure != nullptr) gst_message_unref(failure);
        return false;
    }
    return true;
}

bool CameraWindow::Impl::link(GstElement* source, GstElement* decoder, std::string* error) {
    std::vector<GstElement*> made;
    GstElement* limit = make("capsfilter", made);
    GstElement* scale = make("videoscale", made);
    GstElement* convert = make("videoconvert", made);
    GstElement* format = make("capsfilter", made);
    GstElement* shown = nullptr;
    if (previewWindow != 0) {
        shown = make("ximagesink", made);
        if (shown == nullptr) {
            made.pop_back();  // no X sink: cairo draws
            previewWindow = 0;
        }
    }
    if (shown == nullptr) shown = make("appsink", made);
    for (GstElement* element : made) {
        if (element != nullptr) continue;
        for (GstElement* any : made)
            if (any != nullptr) gst_object_unref(any);
        gst_object_unref(source);
        if (decoder != nullptr) gst_object_unref(decoder);
        *error = "GStreamer's video plugins are missing";
        return false;
    }
    // The device's own size up to 1920 x 1080: the source picks its largest within the limit.
    GstCaps* native = gst_caps_from_string(
        "video/x-raw,width=[1,1920],height=[1,1080];image/jpeg,width=[1,1920],height=[1,1080]");
    g_object_set(limit, "caps", native, nullptr);
    gst_caps_unref(native);
    // The preview's frames: what the source sends, until its size is known (sourceSized).
    g_object_set(scale, "method", 0 /* nearest-neighbour */, nullptr);
    GstCaps* drawn = gst_caps_new_empty_simple("video/x-raw");
    if (previewWindow != 0) {
        g_object_set(shown, "handle-events", FALSE, "handle-expose", FALSE, nullptr);
        gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(shown), previewWindow);
        xsink = shown;
    } else {
        // Frames for cairo, in its own layout; one waits at most, and the sink keeps none.
        gst_caps_set_simple(drawn, "format", G_TYPE_STRING, kPreviewFormat, nullptr);
        g_object_set(shown, "max-buffers", 1u, "drop", TRUE, "enable-last-sample", FALSE, nullptr);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = newSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(shown), &callbacks, this, nullptr);
    }
    g_object_set(format, "caps", drawn, nullptr);
    gst_caps_unref(drawn);
    this->format = format;

    gst_bin_add_many(GST_BIN(pipeline), source, limit, scale, convert, format, shown, nullptr);
    if (decoder != nullptr) gst_bin_add(GST_BIN(pipeline), decoder);
    bool linked = gst_element_link_many(scale, convert, format, shown, nullptr);
    if (decoder != nullptr) {
        linked = linked && gst_element_link_many(source, limit, decoder, nullptr);
        g_signal_connect(decoder, "pad-added", G_CALLBACK(padAdded), scale);
    } else {
        linked = linked && gst_element_link_many(source, limit, scale, nullptr);
    }
    // The source's frames, before the preview scales them: the newest is what Take takes.
    GstPad* full = gst_element_get_static_pad(scale, "sink");
    gst_pad_add_probe(full, GST_PAD_PROBE_TYPE_BUFFER, keepFrame, this, nullptr);
    gst_pad_add_probe(full, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, sourceSized, this, nullptr);
    gst_object_unref(full);
    if (xsink != nullptr) {
        GstPad* pad = gst_element_get_static_pad(xsink, "sink");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, firstFrameDrawn, this, nullptr);
        gst_object_unref(pad);
    }
    if (!linked) *error = "the camera's source gives no video";
    return linked;
}

// A streaming thread: the newest frame of the source replaces the one kept before.
GstPadProbeReturn CameraWindow::Impl::keepFrame(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (buffer == nullptr || caps == nullptr) {
        if (caps != nullptr) gst_caps_unref(caps);
        return GST_PAD_PROBE_OK;
    }
    GstSample* sample = gst_sample_new(buffer, caps, nullptr, nullptr);
    gst_caps_unref(caps);
    std::lock_guard lock(self->mutex);
    if (self->kept != nullptr) gst_sample_unref(self->kept);
    self->kept = sample;
    return GST_PAD_PROBE_OK;
}

// A streaming thread, before the scaler sees the source's size (again): the preview's frames get
// theirs, fixed, so that the X sink's liking for its window's size decides nothing. A frame up to
// the largest preview keeps its size, and the scaler and the converter pass it on untouched; a
// larger one is scaled down to fit, keeping its shape. Then the preview takes that size.
GstPadProbeReturn CameraWindow::Impl::sourceSized(GstPad*, GstPadProbeInfo* info, gpointer data) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (event == nullptr || GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    GstVideoInfo video;
    if (caps == nullptr || !gst_video_info_from_caps(&video, caps)) return GST_PAD_PROBE_OK;
    auto* self = static_cast<Impl*>(data);
    // In square pixels, as the display has them.
    double width = GST_VIDEO_INFO_WIDTH(&video);
    const double height = GST_VIDEO_INFO_HEIGHT(&video);
    if (GST_VIDEO_INFO_PAR_N(&video) > 0 && GST_VIDEO_INFO_PAR_D(&video) > 0)
        width = width * GST_VIDEO_INFO_PAR_N(&video) / GST_VIDEO_INFO_PAR_D(&video);
    const double fit = std::min({1.0, self->largestWidth / width, self->largestHeight / height});
    const int shownWidth = std::max(1, static_cast<int>(width * fit + 0.5));
    const int shownHeight = std::max(1, static_cast<int>(height * fit + 0.5));
    GstCaps* drawn =
        gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, shownWidth, "height", G_TYPE_INT,
                            shownHeight, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    if (self->xsink == nullptr)
        gst_caps_set_simple(drawn, "format", G_TYPE_STRING, kPreviewFormat, nullptr);
    g_object_set(self->format, "caps", drawn, nullptr);
    gst_caps_unref(drawn);
    std::lock_guard lock(self->mutex);
    self->frameWidth = shownWidth;
    self->frameHeight = shownHeight;
    if (self->sizeSource == 0) self->sizeSource = g_idle_add(fitFrames, self);
    return GST_PAD_PROBE_OK;
}

gboolean CameraWindow::Impl::fitFrames(gpointer data) {
    auto* self = static_cast<Impl*>(data);
    int width = 0, height = 0;
    {
        std::lock_guard lock(self->mutex);
        self->sizeSource = 0;
        width = self->frameWidth;
        height = self->frameHeight;
    }
    if (!self->failed && width > 0 && height > 0) self->sizePreview(width, height);
    return G_SOURCE_REMOVE;
}

// A streaming thread: the X sink is about to draw its first frame.
GstPadProbeReturn CameraWindow::Impl::firstFrameDrawn(GstPad*, GstPadProbeInfo*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    std::lock_guard lock(self->mutex);
    if (self->frameSource == 0) self->frameSource = g_idle_add(showFirstFrame, self);
    return GST_PAD_PROBE_REMOVE;
}

gboolean CameraWindow::Impl::showFirstFrame(gpointer data) {
    auto* self = static_cast<Impl*>(data);
    {
        std::lock_guard lock(self->mutex);
        self->frameSource = 0;
    }
    if (self->failed) return G_SOURCE_REMOVE;
    gtk_widget_set_sensitive(self->take, TRUE);
    if (!self->firstDrawn) {
        self->firstDrawn = true;
        logLine("desktop: the camera's preview shows its first frame");
    }
    return G_SOURCE_REMOVE;
}

void CameraWindow::Impl::padAdded(GstElement*, GstPad* pad, gpointer convert) {
    GstPad* sinkPad = gst_element_get_static_pad(GST_ELEMENT(convert), "sink");
    if (!gst_pad_is_linked(sinkPad)) gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
}

// A streaming thread: the newest frame replaces one not drawn yet.
GstFlowReturn CameraWindow::Impl::newSample(GstAppSink* sink, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (sample == nullptr) return GST_FLOW_OK;
    std::lock_guard lock(self->mutex);
    if (self->latest != nullptr) gst_sample_unref(self->latest);
    self->latest = sample;
    if (self->frameSource == 0) self->frameSource = g_idle_add(showLatest, self);
    return GST_FLOW_OK;
}

gboolean CameraWindow::Impl::showLatest(gpointer data) {
    auto* self = static_cast<Impl*>(data);
    GstSample* sample = nullptr;
    {
        std::lock_guard lock(self->mutex);
        self->frameSource = 0;
        sample = std::exchange(self->latest, nullptr);
    }
    if (sample == nullptr || self->failed) {
        if (sample != nullptr) gst_sample_unref(sample);
        return G_SOURCE_REMOVE;
    }
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoFrame frame;
    if (buffer == nullptr || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) ||
        !gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
        gst_sample_unref(sample);
        return G_SOURCE_REMOVE;
    }
    self->dropShown();
    self->shown = sample;
    self->frame = frame;
    self->surface = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), CAIRO_FORMAT_RGB24,
        GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame),
        GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
    gtk_widget_set_sensitive(self->take, TRUE);
    gtk_widget_queue_draw(self->area);
    return G_SOURCE_REMOVE;
}

gboolean CameraWindow::Impl::busMessage(GstBus*, GstMessage* message, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            const std::string why = error != nullptr ? error->message : "unknown error";
            g_clear_error(&error);
            self->fail(why);
            // The watch went with the pipeline.
            return G_SOURCE_REMOVE;
        }
        case GST_MESSAGE_EOS:
            self->fail("it sends no more pictures");
            return G_SOURCE_REMOVE;
        default:
            return G_SOURCE_CONTINUE;
    }
}

gboolean CameraWindow::Impl::draw(GtkWidget* area, cairo_t* cr, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (self->xsink != nullptr && !self->failed) {
        // The X sink draws the preview's window; an exposed part gets its last frame again (and the
        // sink learns the window's new size).
        gst_video_overlay_expose(GST_VIDEO_OVERLAY(self->xsink));
        return TRUE;
    }
    const double width = gtk_widget_get_allocated_width(area);
    const double height = gtk_widget_get_allocated_height(area);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    if (self->surface == nullptr) return TRUE;
    const double frameWidth = cairo_image_surface_get_width(self->surface);
    const double frameHeight = cairo_image_surface_get_height(self->surface);
    // The preview is the frame's size once it knows it; until then a frame is only shrunk.
    const double scale = std::min({width / frameWidth, height / frameHeight, 1.0});
    cairo_translate(cr, (width - frameWidth * scale) / 2, (height - frameHeight * scale) / 2);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, self->surface, 0, 0);
    // A preview: bilinear is sharp enough and far cheaper than the best filter.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    if (!self->firstDrawn) {
        self->firstDrawn = true;
        logLine("desktop: the camera's preview shows its first frame");
    }
    return TRUE;
}

void CameraWindow::Impl::response(GtkDialog*, gint response, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (response == GTK_RESPONSE_ACCEPT) {
        // Take is only clickable with a frame on screen.
        if (!self->failed) self->photoTaken();
        return;
    }
    // Cancel, Escape or the window closed. The owner may go in the call: nothing after it.
    auto cancelled = std::move(self->cancelled);
    self->taken = nullptr;
    if (cancelled) cancelled();
}

// The frame on screen, converted to RGB by GStreamer, goes to a private PNG; then the source stops
// and no frame is left in memory.
void CameraWindow::Impl::photoTaken() {
    // The source's newest frame, at its own size.
    GstSample* picture = nullptr;
    {
        std::lock_guard lock(mutex);
        picture = std::exchange(kept, nullptr);
    }
    if (picture == nullptr) return;
    GstVideoInfo info;
    GstVideoFrame in;
    GstBuffer* buffer = gst_sample_get_buffer(picture);
    const bool mapped = buffer != nullptr &&
                        gst_video_info_from_caps(&info, gst_sample_get_caps(picture)) &&
                        gst_video_frame_map(&in, &info, buffer, GST_MAP_READ);
    const int width = mapped ? GST_VIDEO_FRAME_WIDTH(&in) : 0;
    const int height = mapped ? GST_VIDEO_FRAME_HEIGHT(&in) : 0;
    GstVideoInfo rgb;
    gst_video_info_set_format(&rgb, GST_VIDEO_FORMAT_RGB, static_cast<guint>(width),
                              static_cast<guint>(height));
    // The converter converts pictures, not rates: both sides must say the same one.
    rgb.fps_n = info.fps_n;
    rgb.fps_d = info.fps_d;
    GstVideoConverter* converter =
        mapped ? gst_video_converter_new(&in.info, &rgb, nullptr) : nullptr;
    GstBuffer* converted = mapped ? gst_buffer_new_allocate(nullptr, rgb.size, nullptr) : nullptr;
    GstVideoFrame out;
    std::string why;
    std::string path;
    if (converter == nullptr || converted == nullptr ||
        !gst_video_frame_map(&out, &rgb, converted, GST_MAP_WRITE)) {
        why = "the picture cannot be converted";
    } else {
        gst_video_converter_frame(converter, &in, &out);
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
            static_cast<const guchar*>(GST_VIDEO_FRAME_PLANE_DATA(&out, 0)), GDK_COLORSPACE_RGB,
            FALSE, 8, width, height, GST_VIDEO_FRAME_PLANE_STRIDE(&out, 0), nullptr, nullptr);
        GError* error = nullptr;
        gchar* folder =
            g_dir_make_tmp((std::string(kCameraFolderPrefix) + "XXXXXX").c_str(), &error);
        if (folder != nullptr) {
            path = std::string(folder) + "/" + kCameraPhotoName;
            // Fast rather than small: the file lives only until the crop is chosen.
            if (!gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, "compression", "1",
                                 nullptr)) {
                ::unlink(path.c_str());
                ::rmdir(folder);
                path.clear();
            }
            g_free(folder);
        }
        if (path.empty()) why = error != nullptr ? error->message : "it cannot be written";
        g_clear_error(&error);
        g_object_unref(pixbuf);
        gst_video_frame_unmap(&out);
    }
    if (converted != nullptr) gst_buffer_unref(converted);
    if (converter != nullptr) gst_video_converter_free(converter);
    if (mapped) gst_video_frame_unmap(&in);
    gst_sample_unref(picture);
    stop();
    if (path.empty()) {
        fail("the photo cannot be kept (" + why + ")");
        return;
    }
    auto taken = std::move(this->taken);
    cancelled = nullptr;
    if (taken) taken(path);
}

CameraWindow::CameraWindow(GtkWindow* screen, std::function<void(const std::string&)> taken,
                           std::function<void()> cancelled)
    : impl_(std::make_unique<Impl>()) {
    impl_->screen = screen;
    impl_->taken = std::move(taken);
    impl_->cancelled = std::move(cancelled);
}

CameraWindow::~CameraWindow() = default;

void CameraWindow::open(const DesktopCameraSource& source) {
    Impl& d = *impl_;
    d.measureDisplay();
    d.window = gtk_dialog_new_with_buttons("Take a photo", d.screen, GTK_DIALOG_MODAL, "_Cancel",
                                           GTK_RESPONSE_CANCEL, "_Take Photo", GTK_RESPONSE_ACCEPT,
                                           nullptr);
    gtk_window_set_resizable(GTK_WINDOW(d.window), FALSE);
    d.take = gtk_dialog_get_widget_for_response(GTK_DIALOG(d.window), GTK_RESPONSE_ACCEPT);
    gtk_widget_set_sensitive(d.take, FALSE);  // until there is a frame to take
    d.area = gtk_drawing_area_new();
    // Until the source says its frames' size: the largest, the size of most webcams' frames.
    d.sizePreview(d.largestWidth, d.largestHeight);
    g_signal_connect(d.area, "draw", G_CALLBACK(Impl::draw), &d);
    d.message = gtk_label_new("");
    gtk_label_set_single_line_mode(GTK_LABEL(d.message), TRUE);
    gtk_label_set_ellipsize(GTK_LABEL(d.message), PANGO_ELLIPSIZE_END);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(d.window));
    gtk_box_pack_start(GTK_BOX(content), d.area, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(content), d.message, FALSE, FALSE, 6);
    g_signal_connect(d.window, "response", G_CALLBACK(Impl::response), &d);
    gtk_widget_show_all(d.window);
    gtk_widget_hide(d.message);
    gtk_window_present(GTK_WINDOW(d.window));
    GdkWindow* preview = gtk_widget_get_window(d.area);
    if (preview != nullptr && GDK_IS_X11_WINDOW(preview) && gdk_window_ensure_native(preview)) {
        d.previewWindow = static_cast<guintptr>(GDK_WINDOW_XID(preview));
        // The X sink talks to the server over its own connection: the window must be there.
        gdk_display_sync(gtk_widget_get_display(d.area));
    }

    std::string why;
    if (!d.build(source, &why)) d.fail(why);
}

}  // namespace talvor::desktop
