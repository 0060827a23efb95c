#include "platform/backends/desktop/DesktopPictures.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/backends/desktop/DesktopCamera.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Permissions.h"
#include "platform/ui/SquareCrop.h"

namespace talvor::desktop {
namespace {

// The crop step shows the picture at most this large, in pixels of the display.
constexpr double kCropBox = 480;

// The umask of this process, read without changing it (umask() would, for every thread).
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) != 0) continue;
        std::istringstream value(line.substr(6));
        unsigned mask = 0;
        if (value >> std::oct >> mask) return static_cast<mode_t>(mask & 0777);
    }
    return 022;
}

// The app's name as a folder name: no separators, never "." or "..".
std::string folderName(std::string name) {
    std::replace(name.begin(), name.end(), '/', '_');
    if (name.empty() || name == "." || name == "..") return "GameHost";
    return name;
}

GdkPixbuf* pixbufOf(const graphics::Bitmap& bitmap) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, bitmap.width, bitmap.height);
    if (pixbuf == nullptr) return nullptr;
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* rows = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < bitmap.height; ++y)
        std::copy_n(bitmap.pixel(0, y), static_cast<std::size_t>(bitmap.width) * 4,
                    rows + static_cast<std::ptrdiff_t>(y) * stride);
    return pixbuf;
}

}  // namespace

std::string picturesFolder() {
    const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
    return pictures != nullptr ? std::string(pictures) : std::string();
}

// One presented picker: its chooser, or its crop step once a file was chosen.
struct DesktopImagePicker::Session {
    DesktopImagePicker* owner = nullptr;
    ImagePickerController* picker = nullptr;
    GtkWidget* chooser = nullptr;
    GtkWidget* notice = nullptr;  // over the chooser: the file chosen is no picture
    GtkWidget* crop = nullptr;
    GtkWidget* area = nullptr;
    GdkPixbuf* shown = nullptr;  // the picture as large as it is drawn
    std::string path;
    Size picture;  // upright pixels
    double scale = 1;
    Rect square;
    bool dragging = false;
    double dragX = 0, dragY = 0;
    Rect dragStart;
    std::unique_ptr<DesktopCamera> camera;
    std::string photo;  // taken with the camera: removed once the crop is answered
    // Expires with the session: a permission answer that comes after the picker went sees it.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    ~Session() {
        camera.reset();
        if (!photo.empty()) DesktopCamera::discardPhoto(photo);
        // Nothing of the toolkit may call into a session that is gone.
        for (GtkWidget* widget : {area, crop, notice, chooser})
            if (widget != nullptr) g_signal_handlers_disconnect_by_data(widget, this);
        for (GtkWidget* window : {crop, notice, chooser})
            if (window != nullptr) gtk_widget_destroy(window);
        if (shown != nullptr) g_object_unref(shown);
    }
};

DesktopImagePicker::DesktopImagePicker(GtkWindow* screen) : screen_(screen) {}

DesktopImagePicker::~DesktopImagePicker() = default;

bool DesktopImagePicker::isSourceTypeAvailable(ImagePickerControllerSourceType source) const {
    // The desktop's pictures are files; its camera is a webcam or the test source.
    if (source == ImagePickerControllerSourceType::Camera) return DesktopCamera::available();
    return source == ImagePickerControllerSourceType::PhotoLibrary ||
           source == ImagePickerControllerSourceType::SavedPhotosAlbum;
}

bool DesktopImagePicker::isCameraDeviceAvailable(ImagePickerControllerCameraDevice) const {
    // Front and rear are both the first device: a desktop's webcam faces the person.
    return DesktopCamera::available();
}

void DesktopImagePicker::pickerShown(ImagePickerController& picker) {
    if (sessions_.count(&picker) != 0) return;
    auto session = std::make_unique<Session>();
    session->owner = this;
    session->picker = &picker;
    Session& s = *session;
    sessions_.emplace(&picker, std::move(session));
    if (picker.sourceType() == ImagePickerControllerSourceType::Camera)
        showCamera(s);
    else
        showChooser(s);
}

void DesktopImagePicker::pickerHidden(ImagePickerController& picker) {
    close(&picker);
}

void DesktopImagePicker::close(ImagePickerController* picker) {
    auto found = sessions_.find(picker);
    if (found == sessions_.end()) return;
    auto session = std::move(found->second);
    sessions_.erase(found);
}

void DesktopImagePicker::showChooser(Session& s) {
    GtkWidget* chooser = gtk_file_chooser_dialog_new(
        "Choose a picture", screen_, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL,
        "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    s.chooser = chooser;
    gtk_window_set_modal(GTK_WINDOW(chooser), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_local_only(files, TRUE);
    std::string start = picturesFolder();
    if (start.empty() || !fs::isDirectory(start)) start = g_get_home_dir();
    gtk_file_chooser_set_current_folder(files, start.c_str());

    // By name as well as by type: a machine without the MIME database still finds them.
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, "Pictures (PNG, JPEG)");
    gtk_file_filter_add_mime_type(filter, "image/png");
    gtk_file_filter_add_mime_type(filter, "image/jpeg");
    for (const char* pattern : {"*.png", "*.PNG", "*.jpg", "*.JPG", "*.jpeg", "*.JPEG"})
        gtk_file_filter_add_pattern(filter, pattern);
    gtk_file_chooser_add_filter(files, filter);

    g_signal_connect(chooser, "response", G_CALLBACK(chooserResponse), &s);
    gtk_window_present(GTK_WINDOW(chooser));
}

void DesktopImagePicker::showCamera(Session& s) {
    ImagePickerController* picker = s.picker;
    std::weak_ptr<bool> alive = s.alive;
    // The answer comes at once when decided, else from the prompt or the settings: either way the
    // camera opens (or the picker cancels) from the run loop, never inside the presentation.
    CameraPermission::request([this, picker, alive](bool granted) {
        RunLoop::main().perform(
            [this, picker, alive, granted] { cameraAnswered(picker, alive, granted); });
    });
}

void DesktopImagePicker::cameraAnswered(ImagePickerController* picker,
                                        const std::weak_ptr<bool>& alive, bool granted) {
    if (alive.expired()) return;  // the picker went meanwhile
    auto found = sessions_.find(picker);
    if (found == sessions_.end()) return;
    Session& session = *found->second;
    if (!granted) {
        logLine("desktop: the camera's permission is refused; the picker cancels");
        close(picker);
        picker->cancel();
        return;
    }
    session.camera = std::make_unique<DesktopCamera>(
        screen_,
        [this, picker](const std::string& path) {
            auto taken = sessions_.find(picker);
            if (taken == sessions_.end()) return DesktopCamera::discardPhoto(path);
            Session& with = *taken->second;
            with.photo = path;
            // The crop step comes before the camera window goes, as it comes before the
            // chooser goes: the window with the keyboard hands it on (with no window manager,
            // a focused window destroyed first can leave the display with no focus at all).
            std::string error;
            const bool shown = showCropStep(with, path, &error);
            with.camera.reset();
            if (!shown) {
                logLine("desktop: the photo cannot be shown (" + error + "); the picker cancels");
                close(picker);
                picker->cancel();
                return;
            }
        },
        [this, picker] {
            close(picker);
            picker->cancel();
        });
    std::string error;
    if (!session.camera->open(&error)) {
        logLine("desktop: no camera (" + error + "); the picker cancels");
        close(picker);
        picker->cancel();
    }
}

void DesktopImagePicker::chooserResponse(GtkDialog* dialog, gint response, gpointer data) {
    auto& s = *static_cast<Session*>(data);
    DesktopImagePicker* self = s.owner;
    ImagePickerController* picker = s.picker;
    if (response != GTK_RESPONSE_ACCEPT) {
        self->close(picker);
        picker->cancel();
        return;
    }
    gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    const std::string path = chosen != nullptr ? chosen : "";
    g_free(chosen);
    std::string error;
    if (!self->showCropStep(s, path, &error)) {
        // The chooser stays for another choice.
        logLine("desktop: " + path + " cannot be shown (" + error + "); choose another picture");
        self->showNotice(s, path);
        return;
    }
    g_signal_handlers_disconnect_by_data(s.chooser, &s);
    gtk_widget_destroy(s.chooser);
    s.chooser = nullptr;
}

void DesktopImagePicker::showNotice(Session& s, const std::string& path) {
    if (s.notice != nullptr) gtk_widget_destroy(s.notice);
    gchar* name = g_filename_display_basename(path.c_str());
    s.notice =
        gtk_message_dialog_new(GTK_WINDOW(s.chooser), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                               GTK_BUTTONS_OK, "“%s” is not a picture that can be opened.", name);
    g_free(name);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(s.notice),
                                             "Choose a PNG or JPEG picture.");
    gtk_window_set_title(GTK_WINDOW(s.notice), "Not a picture");
    g_signal_connect(s.notice, "response", G_CALLBACK(+[](GtkDialog*, gint, gpointer data) {
                         auto& session = *static_cast<Session*>(data);
                         g_signal_handlers_disconnect_by_data(session.notice, &session);
                         gtk_widget_destroy(session.notice);
                         session.notice = nullptr;
                     }),
                     &s);
    gtk_window_present(GTK_WINDOW(s.notice));
}

bool DesktopImagePicker::showCropStep(Session& s, const std::string& path, std::string* error) {
    auto info = graphics::readImageInfo(path, error);
    if (!info) return false;
    s.path = path;
    s.picture =
        Size{static_cast<double>(info->displayWidth()), static_cast<double>(info->displayHeight())};
    s.scale = SquareCrop::fitScale(s.picture, Size{kCropBox, kCropBox});
    s.square = SquareCrop::centred(s.picture);
    const int shownWidth = std::max(1, static_cast<int>(std::lround(s.picture.width * s.scale)));
    const int shownHeight = std::max(1, static_cast<int>(std::lround(s.picture.height * s.scale)));

    // Only as many pixels as the display needs, upright.
    graphics::DecodeOptions options;
    options.scaleDenominator = graphics::scaleDenominatorFor(
        info->width, info->height, static_cast<int>(std::ceil(info->width * s.scale)),
        static_cast<int>(std::ceil(info->height * s.scale)));
    auto decoded = graphics::decodeImageFile(path, options, error);
    if (!decoded) return false;
    GdkPixbuf* full = pixbufOf(decoded->bitmap);
    if (full == nullptr) {
        if (error) *error = "out of memory";
        return false;
    }
    s.shown = gdk_pixbuf_scale_simple(full, shownWidth, shownHeight, GDK_INTERP_BILINEAR);
    g_object_unref(full);
    if (s.shown == nullptr) {
        if (error) *error = "out of memory";
        return false;
    }

    GtkWidget* crop =
        gtk_dialog_new_with_buttons("Crop the picture", screen_, GTK_DIALOG_MODAL, "_Cancel",
                                    GTK_RESPONSE_CANCEL, "C_hoose", GTK_RESPONSE_ACCEPT, nullptr);
    s.crop = crop;
    gtk_window_set_resizable(GTK_WINDOW(crop), FALSE);
    gtk_dialog_set_default_response(GTK_DIALOG(crop), GTK_RESPONSE_ACCEPT);

    s.area = gtk_drawing_area_new();
    gtk_widget_set_size_request(s.area, shownWidth, shownHeight);
    gtk_widget_set_halign(s.area, GTK_ALIGN_CENTER);
    gtk_widget_add_events(
        s.area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK);
    g_signal_connect(s.area, "draw", G_CALLBACK(drawCrop), &s);
    g_signal_connect(s.area, "button-press-event", G_CALLBACK(pressCrop), &s);
    g_signal_connect(s.area, "motion-notify-event", G_CALLBACK(dragCrop), &s);
    g_signal_connect(s.area, "button-release-event", G_CALLBACK(releaseCrop), &s);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(crop));
    gtk_box_pack_start(GTK_BOX(content), s.area, FALSE, FALSE, 0);
    GtkWidget* hint =
        gtk_label_new("Drag the square (or use the arrow keys) over the part to keep.");
    gtk_box_pack_start(GTK_BOX(content), hint, FALSE, FALSE, 6);

    g_signal_connect(crop, "key-press-event", G_CALLBACK(keyCrop), &s);
    g_signal_connect(crop, "response", G_CALLBACK(cropResponse), &s);
    gtk_widget_show_all(crop);
    // Return chooses, as the button with the focus.
    if (GtkWidget* choose =
            gtk_dialog_get_widget_for_response(GTK_DIALOG(crop), GTK_RESPONSE_ACCEPT))
        gtk_widget_grab_focus(choose);
    gtk_window_present(GTK_WINDOW(crop));
    return true;
}

void DesktopImagePicker::cropResponse(GtkDialog*, gint response, gpointer data) {
    auto& s = *static_cast<Session*>(data);
    DesktopImagePicker* self = s.owner;
    ImagePickerController* picker = s.picker;
    const std::string path = s.path;
    const Rect square = s.square;
    // A photo taken with the camera stays until the model has read it.
    const std::string photo = std::exchange(s.photo, std::string());
    // The person is done with these windows whatever the model makes of the answer.
    self->close(picker);
    if (response != GTK_RESPONSE_ACCEPT) {
        if (!photo.empty()) DesktopCamera::discardPhoto(photo);
        picker->cancel();
        return;
    }
    std::string error;
    const bool picked = picker->pickImageFile(path, square, &error);
    if (!photo.empty()) DesktopCamera::discardPhoto(photo);
    if (!picked) {
        // The file changed or went since it was shown: the picker is still up, so choose again.
        logLine("desktop: " + path + " cannot be used (" + error + "); choose another picture");
        self->pickerShown(*picker);
    }
}

gboolean DesktopImagePicker::drawCrop(GtkWidget*, cairo_t* cr, gpointer data) {
    const auto& s = *static_cast<const Session*>(data);
    gdk_cairo_set_source_pixbuf(cr, s.shown, 0, 0);
    cairo_paint(cr);
    const double x = s.square.origin.x * s.scale, y = s.square.origin.y * s.scale;
    const double side = s.square.size.width * s.scale;
    // What stays outside the crop is dimmed; the square has a light edge.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, 0, 0, gdk_pixbuf_get_width(s.shown), gdk_pixbuf_get_height(s.shown));
    cairo_rectangle(cr, x, y, side, side);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
    cairo_fill(cr);
    cairo_rectangle(cr, x + 1, y + 1, side - 2, side - 2);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    return FALSE;
}

// A drag anywhere on the picture moves the square by as much as the pointer moves.
gboolean DesktopImagePicker::pressCrop(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto& s = *static_cast<Session*>(data);
    if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return FALSE;
    s.dragging = true;
    s.dragX = event->x;
    s.dragY = event->y;
    s.dragStart = s.square;
    return TRUE;
}

gboolean DesktopImagePicker::dragCrop(GtkWidget* area, GdkEventMotion* event, gpointer data) {
    auto& s = *static_cast<Session*>(data);
    if (!s.dragging || s.scale <= 0) return FALSE;
    s.square = SquareCrop::moved(s.dragStart, (event->x - s.dragX) / s.scale,
                                 (event->y - s.dragY) / s.scale, s.picture);
    gtk_widget_queue_draw(area);
    return TRUE;
}

gboolean DesktopImagePicker::releaseCrop(GtkWidget* area, GdkEventButton* event, gpointer data) {
    auto& s = *static_cast<Session*>(data);
    if (event->button != 1 || !s.dragging) return FALSE;
    s.dragging = false;
    if (s.scale > 0)
        s.square = SquareCrop::moved(s.dragStart, (event->x - s.dragX) / s.scale,
                                     (event->y - s.dragY) / s.scale, s.picture);
    gtk_widget_queue_draw(area);
    return TRUE;
}

// The arrow keys move the square a tenth of its side (Shift: one pixel).
gboolean DesktopImagePicker::keyCrop(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto& s = *static_cast<Session*>(data);
    double dx = 0, dy = 0;
    switch (event->keyval) {
        case GDK_KEY_Left:
        case GDK_KEY_KP_Left:
            dx = -1;
            break;
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right:
            dx = 1;
            break;
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up:
            dy = -1;
            break;
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down:
            dy = 1;
            break;
        default:
            return FALSE;
    }
    const double step = (event->state & GDK_SHIFT_MASK) != 0
                            ? 1.0
                            : std::max(1.0, std::round(s.square.size.width / 10));
    s.square = SquareCrop::moved(s.square, dx * step, dy * step, s.picture);
    gtk_widget_queue_draw(s.area);
    return TRUE;
}

DesktopAlbum::DesktopAlbum(const std::string& appName)
    : fileMode_(static_cast<mode_t>(0666 & ~currentUmask())) {
    std::string base = picturesFolder();
    if (base.empty()) base = std::string(g_get_home_dir()) + "/Pictures";
    folder_ = base + "/" + folderName(appName);
}

std::string DesktopAlbum::albumDirectory() const {
    // The folders are the person's own: their umask decides who else may look.
    return fs::makeDirectories(folder_, 0777) ? folder_ : std::string();
}

}  // namespace talvor::desktop
