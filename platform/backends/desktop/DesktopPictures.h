// The desktop's picture families. The image picker is a GTK file chooser in the person's Pictures
// folder, then a crop step where the person moves a square over the picture; what they chose goes
// to the model the same way the headless driver's pick does. A camera picker shows the camera
// window (DesktopCamera) instead of the chooser, once the camera's permission is granted; the
// photo taken goes through the same crop step. The saved-photos album is a folder named after the
// app in the Pictures folder.
#pragma once

#include <gtk/gtk.h>
#include <sys/types.h>

#include <map>
#include <memory>
#include <string>

#include "platform/ui/ImagePickerBackend.h"
#include "platform/ui/PhotoAlbumBackend.h"

namespace talvor::desktop {

// The person's Pictures folder (XDG user dirs), or nothing when they have none.
std::string picturesFolder();

class DesktopImagePicker final : public ImagePickerBackend {
  public:
    // The chooser and the crop step sit on top of `screen` (main thread, GTK initialised).
    explicit DesktopImagePicker(GtkWindow* screen);
    ~DesktopImagePicker() override;

    bool isSourceTypeAvailable(ImagePickerControllerSourceType source) const override;
    bool isCameraDeviceAvailable(ImagePickerControllerCameraDevice device) const override;
    void pickerShown(ImagePickerController& picker) override;
    void pickerHidden(ImagePickerController& picker) override;

  private:
    struct Session;
    void showChooser(Session& session);
    // Asks for the camera's permission, then shows the camera window; refused, the picker
    // cancels.
    void showCamera(Session& session);
    void cameraAnswered(ImagePickerController* picker, const std::weak_ptr<bool>& alive,
                        bool granted);
    // Tells the person over the chooser that `path` is no picture.
    void showNotice(Session& session, const std::string& path);
    // False when the file is no picture this platform shows.
    bool showCropStep(Session& session, const std::string& path, std::string* error);
    // Closes the session's windows; the session is gone afterwards.
    void close(ImagePickerController* picker);

    static void chooserResponse(GtkDialog* dialog, gint response, gpointer data);
    static void cropResponse(GtkDialog* dialog, gint response, gpointer data);
    static gboolean drawCrop(GtkWidget* area, cairo_t* cr, gpointer data);
    static gboolean pressCrop(GtkWidget* area, GdkEventButton* event, gpointer data);
    static gboolean dragCrop(GtkWidget* area, GdkEventMotion* event, gpointer data);
    static gboolean releaseCrop(GtkWidget* area, GdkEventButton* event, gpointer data);
    static gboolean keyCrop(GtkWidget* dialog, GdkEventKey* event, gpointer data);

    GtkWindow* screen_;
    std::map<ImagePickerController*, std::unique_ptr<Session>> sessions_;
};

class DesktopAlbum final : public PhotoAlbumBackend {
  public:
    // Main thread, at start: the folder <Pictures>/<appName> (<home>/Pictures without a Pictures
    // folder) and the person's usual mode for new files.
    explicit DesktopAlbum(const std::string& appName);
    std::string albumDirectory() const override;
    mode_t pictureFileMode() const override { return fileMode_; }

  private:
    std::string folder_;
    mode_t fileMode_;
};

}  // namespace talvor::desktop
