// libTalvorDesktop.so's start: GTK on the display, GLib's main context inside the platform's main
// run loop, the screen window, the clipboard and SDL's sound, each installed in the platform's
// backend registry. Everything here runs on the main thread unless a contract says otherwise.
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/audio/AudioBackend.h"
#include "platform/backends/Backend.h"
#include "platform/backends/desktop/ControlClicks.h"
#include "platform/backends/desktop/DesktopClipboard.h"
#include "platform/backends/desktop/DesktopScreen.h"
#include "platform/backends/desktop/DesktopWebViews.h"
#include "platform/backends/desktop/GLibLoop.h"
#include "platform/backends/desktop/ModelCommit.h"
#include "platform/backends/desktop/SdlAudio.h"
#include "platform/backends/desktop/SystemBrowserWindow.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Log.h"
#include "platform/system/PasteboardBackend.h"
#include "platform/ui/ScreenBackend.h"
#include "platform/ui/SystemBrowserBackend.h"
#include "platform/ui/WebViewBackend.h"

namespace talvor::desktop {
namespace {

// The backend lives as long as the process: families are looked up until the very end.
struct Desktop {
    GLibLoop* loop = nullptr;
    DesktopScreen screen;
    DesktopClipboard clipboard;
    SdlAudio audio;
    // Made once the screen window is up.
    std::unique_ptr<ModelCommit> commit;
    std::unique_ptr<ControlClicks> clicks;
    std::unique_ptr<DesktopWebViews> webViews;
    std::unique_ptr<SystemBrowserWindow> systemBrowser;
};

bool start(std::string* whyNot) {
    // The screen draws with cairo: GDK's OpenGL probe at start would load Mesa (and LLVM with
    // it) for nothing, the larger part of the start-up. A person's own GDK_GL setting stands.
    g_setenv("GDK_GL", "disable", FALSE);
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        *whyNot = std::string("cannot open the display") +
                  (display != nullptr ? std::string(" \"") + display + "\"" : std::string());
        return false;
    }
    auto* desktop = new Desktop;
    desktop->loop = new GLibLoop(g_main_context_default());
    RunLoop::main().setExternalPoll(desktop->loop);

    if (!desktop->screen.show(whyNot)) {
        RunLoop::main().setExternalPoll(nullptr);
        return false;
    }
    Backend::install<ScreenBackend>(&desktop->screen);
    Backend::install<PasteboardBackend>(&desktop->clipboard);
    desktop->commit = std::make_unique<ModelCommit>();
    desktop->clicks = std::make_unique<ControlClicks>(desktop->screen.toplevel());
    desktop->webViews = std::make_unique<DesktopWebViews>(desktop->screen, *desktop->commit);
    Backend::install<WebViewBackend>(desktop->webViews.get());
    desktop->systemBrowser = std::make_unique<SystemBrowserWindow>(desktop->screen);
    Backend::install<SystemBrowserBackend>(desktop->systemBrowser.get());

    std::string noSound;
    if (desktop->audio.start(&noSound)) {
        Backend::install<AudioBackend>(&desktop->audio);
    } else {
        logLine("desktop: no sound (" + noSound +
                "); the microphone and the speaker stay headless");
    }
    return true;
}

}  // namespace
}  // namespace talvor::desktop

extern "C" __attribute__((visibility("default"))) bool TalvorDesktop_Start(std::string* whyNot) {
    std::string reason;
    try {
        if (talvor::desktop::start(&reason)) return true;
    } catch (const std::exception& e) {
        reason = e.what();
    }
    if (whyNot) *whyNot = reason;
    return false;
}
