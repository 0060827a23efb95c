// libTalvorDesktopCamera.so's start: the camera's GStreamer side, loaded by libTalvorDesktop.so
// when the picker first asks about the camera or opens it (DesktopModules.h).
#include <gst/gst.h>

#include <exception>
#include <string>
#include <type_traits>

#include "platform/backends/desktop/CameraWindow.h"
#include "platform/backends/desktop/DesktopModules.h"

namespace talvor::desktop {
namespace {

// The camera side handed out once GStreamer has started: it reports whether cameras can be read
// and opens preview windows.
class GstCameraModule final : public DesktopCameraModule {
  public:
    // True when GStreamer has a Video4Linux source; the lookup returns a reference, dropped at
    // once.
    bool readsDevices() override {
        GstElementFactory* factory = gst_element_factory_find("v4l2src");
        if (factory == nullptr) return false;
        gst_object_unref(factory);
        return true;
    }

    std::unique_ptr<DesktopCameraWindow> open(GtkWindow* screen, const DesktopCameraSource& source,
                                              std::function<void(const std::string&)> taken,
                                              std::function<void()> cancelled) override {
        // The returned window belongs to the caller, together with the two callbacks moved into
        // it; destroying it stops the pipeline.
        auto window =
            std::make_unique<CameraWindow>(screen, std::move(taken), std::move(cancelled));
        window->open(source);
        return window;
    }
};

}  // namespace
}  // namespace talvor::desktop

extern "C" __attribute__((visibility("default"))) talvor::desktop::DesktopCameraModule*
TalvorDesktopCamera_Start(std::string* whyNot) {
    // Exceptions are caught so none crosses the C entry point; either failure returns nullptr with
    // the reason in whyNot when one is given.
    try {
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            if (whyNot)
                *whyNot = std::string("GStreamer does not start: ") +
                          (error != nullptr ? error->message : "unknown");
            g_clear_error(&error);
            return nullptr;
        }
        // Lives as long as the process, as GStreamer does once started.
        return new talvor::desktop::GstCameraModule;
    } catch (const std::exception& e) {
        if (whyNot) *whyNot = e.what();
        return nullptr;
    }
}

// Keeps this entry's signature identical to DesktopCameraStartFunction, so a change on either side
// fails to compile.
static_assert(std::is_same_v<decltype(&TalvorDesktopCamera_Start),
                             talvor::desktop::DesktopCameraStartFunction>);
