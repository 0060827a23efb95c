// The desktop's camera: a window over the screen window with a live preview from the first
// Video4Linux capture device (or the GStreamer source that TALVOR_CAMERA_PIPELINE describes), a
// "Take Photo" button and Cancel. What is taken is written to a private temporary PNG that the
// picker hands on like a chosen file and then discards. The window and GStreamer are the camera
// module (DesktopModules.h), loaded when the camera is first asked about; built without GStreamer,
// there is no camera.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

namespace talvor::desktop {

class DesktopCameraWindow;

class DesktopCamera {
  public:
    // The source description that replaces the device (parsed by GStreamer, never by a shell).
    static constexpr const char* kPipelineVariable = "TALVOR_CAMERA_PIPELINE";

    // Whether there is a camera: the variable is set, or a Video4Linux capture device exists and
    // GStreamer has its v4l2src. Loads the camera module unless the answer is no without it. Any
    // thread.
    static bool available();
    // Removes a photo that `taken` handed over, and its private folder. Any thread.
    static void discardPhoto(const std::string& path);

    // `taken` gets the path of the photo (the window stays until this object goes); `cancelled`
    // is called when the person cancels, presses Escape or closes the window. Both on the main
    // thread, at most one of them once.
    DesktopCamera(GtkWindow* screen, std::function<void(const std::string& path)> taken,
                  std::function<void()> cancelled);
    // Closes the window and stops the source: the device is free again, no frame is kept.
    ~DesktopCamera();
    DesktopCamera(const DesktopCamera&) = delete;
    DesktopCamera& operator=(const DesktopCamera&) = delete;

    // Main thread: shows the window and starts the preview. False (the reason in *error) when
    // there is no camera to start; nothing is shown then.
    bool open(std::string* error);

  private:
    GtkWindow* screen_;
    std::function<void(const std::string&)> taken_;
    std::function<void()> cancelled_;
    std::unique_ptr<DesktopCameraWindow> window_;
};

}  // namespace talvor::desktop
