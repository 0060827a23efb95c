// The desktop's heavy modules, each a library of its own beside libTalvorDesktop.so, loaded by name
// the first time the game needs it (the way the platform loads the desktop library): the web
// views (WebKitGTK, JavaScriptCore and libsoup, libTalvorDesktopWeb.so) when a page is first
// shown, the sound (SDL2, libTalvorDesktopSound.so) when the first recording or playback opens a
// device, and the camera (GStreamer, libTalvorDesktopCamera.so) when the picker first asks
// whether there is one or opens it. A desktop that never shows a page, plays a sound or looks
// for a camera never maps them. A module that cannot load is logged once and its families stay
// headless (without the camera module there is no camera).
#pragma once

#include <functional>
#include <memory>
#include <string>

typedef struct _GtkWindow GtkWindow;

// What libTalvorDesktop.so lends to the modules it loads; everything else in it stays hidden.
#define TALVOR_DESKTOP_SHARED __attribute__((visibility("default")))

namespace talvor {
class AudioBackend;
class SystemBrowserBackend;
class WebViewBackend;
}  // namespace talvor

namespace talvor::desktop {

class DesktopScreen;
class ModelCommit;

// The web module's start, main thread, GTK running and the screen window up. Both backends it
// gives live until the process ends. False with *whyNot set to one line when it cannot run.
struct DesktopWebModule {
    WebViewBackend* webViews = nullptr;
    SystemBrowserBackend* systemBrowser = nullptr;
};
using DesktopWebStartFunction = bool (*)(DesktopScreen& screen, ModelCommit& commit,
                                         DesktopWebModule* part, std::string* whyNot);
inline constexpr const char* kDesktopWebLibraryName = "libTalvorDesktopWeb.so";
inline constexpr const char* kDesktopWebStartSymbol = "TalvorDesktopWeb_Start";

// The sound module's start, any thread (once). The backend lives until the process ends; nullptr
// with *whyNot set to one line when there is no sound system.
using DesktopSoundStartFunction = AudioBackend* (*)(std::string* whyNot);
inline constexpr const char* kDesktopSoundLibraryName = "libTalvorDesktopSound.so";
inline constexpr const char* kDesktopSoundStartSymbol = "TalvorDesktopSound_Start";

// What the camera shows: a GStreamer source description (TALVOR_CAMERA_PIPELINE) when set, else
// the Video4Linux capture node; both empty when there is no camera.
struct DesktopCameraSource {
    std::string described;
    std::string device;
};

// One camera window with its preview running. Main thread; destroying it closes the window and
// stops the source, and calls neither callback.
class DesktopCameraWindow {
  public:
    virtual ~DesktopCameraWindow() = default;
};

// The camera module: lives until the process ends.
class DesktopCameraModule {
  public:
    // Whether GStreamer can read a Video4Linux device (has its v4l2src). Any thread.
    virtual bool readsDevices() = 0;
    // Main thread: shows the camera window over `screen` (transient for it) and starts the
    // preview of `source`. `taken` gets the path of the photo (kCameraPhotoName in a private
    // folder named kCameraFolderPrefix...), `cancelled` is called on Cancel, Escape or closing;
    // both on the main thread, at most one of them once, and the window may be destroyed inside
    // either. A source that does not start is said in the window, whose Cancel still works.
    virtual std::unique_ptr<DesktopCameraWindow> open(
        GtkWindow* screen, const DesktopCameraSource& source,
        std::function<void(const std::string& path)> taken, std::function<void()> cancelled) = 0;

  protected:
    ~DesktopCameraModule() = default;
};

// The camera module's start, any thread (once): GStreamer started. nullptr with *whyNot set to one
// line when GStreamer does not start.
using DesktopCameraStartFunction = DesktopCameraModule* (*)(std::string* whyNot);
inline constexpr const char* kDesktopCameraLibraryName = "libTalvorDesktopCamera.so";
inline constexpr const char* kDesktopCameraStartSymbol = "TalvorDesktopCamera_Start";
inline constexpr const char* kCameraPhotoName = "photo.png";
inline constexpr const char* kCameraFolderPrefix = "talvor-camera-";

}  // namespace talvor::desktop
