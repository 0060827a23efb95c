// The camera module's window (libTalvorDesktopCamera.so): "Take a photo" over the screen window, a
// live preview of the source through GStreamer, Take Photo and Cancel (DesktopCamera.h says what
// the person sees).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/backends/desktop/DesktopModules.h"

namespace talvor::desktop {

class CameraWindow final : public DesktopCameraWindow {
  public:
    CameraWindow(GtkWindow* screen, std::function<void(const std::string& path)> taken,
                 std::function<void()> cancelled);
    ~CameraWindow() override;
    CameraWindow(const CameraWindow&) = delete;
    CameraWindow& operator=(const CameraWindow&) = delete;

    // Main thread: shows the window and starts the preview of `source` (GStreamer started).
    void open(const DesktopCameraSource& source);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace talvor::desktop
