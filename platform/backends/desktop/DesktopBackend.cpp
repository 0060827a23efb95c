// libTalvorDesktop.so's start: GTK on the display, GLib's main context inside the platform's main
// run loop, the screen window, the clipboard and the dialogs, each installed in the platform's
// backend registry; the web views and the sound stand there too, loaded on first use
// (DesktopModules.h). Everything here runs on the main thread unless a contract says otherwise.
#include <gtk/gtk.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/audio/AudioBackend.h"
#include "platform/backends/desktop/ControlClicks.h"
#include "platform/backends/desktop/DesktopAlerts.h"
#include "platform/backends/desktop/DesktopClipboard.h"
#include "platform/backends/desktop/DesktopPermissions.h"
#include "platform/backends/desktop/DesktopPictures.h"
#include "platform/backends/desktop/DesktopScreen.h"
#include "platform/backends/desktop/DesktopUrlOpener.h"
#include "platform/backends/desktop/GLibLoop.h"
#include "platform/backends/desktop/LazyModules.h"
#include "platform/backends/desktop/ModelCommit.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/runtime/Backend.h"
#include "platform/system/PasteboardBackend.h"
#include "platform/ui/AlertBackend.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImagePickerBackend.h"
#include "platform/ui/Permissions.h"
#include "platform/ui/PhotoAlbumBackend.h"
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
    LazySound sound;
    std::unique_ptr<DesktopAlerts> alerts;
    std::unique_ptr<DesktopPermissions> permissions;
    std::unique_ptr<DesktopUrlOpener> opener;
    std::unique_ptr<DesktopImagePicker> picker;
    std::unique_ptr<DesktopAlbum> album;
    // Made once the screen window is up.
    std::unique_ptr<ModelCommit> commit;
    std::unique_ptr<ControlClicks> clicks;
    std::unique_ptr<LazyWeb> web;
};

// What GDK tried to open, named as a person would set it: the backends GDK_BACKEND lets it try
// (Wayland before X11 when unset) and the display each one was given.
std::string displaysTried() {
    const char* backends = g_getenv("GDK_BACKEND");
    const auto allows = [backends](const char* name) {
        return backends == nullptr || std::strstr(backends, name) != nullptr ||
               std::strstr(backends, "*") != nullptr;
    };
    const auto quoted = [](const char* value) { return std::string("\"") + value + "\""; };
    std::string tried;
    if (allows("wayland")) {
        const char* socket = g_getenv("WAYLAND_DISPLAY");
        tried += socket != nullptr ? "Wayland " + quoted(socket) + " (WAYLAND_DISPLAY)"
                                   : std::string("Wayland \"wayland-0\" (WAYLAND_DISPLAY unset)");
    }
    if (allows("x11")) {
        const char* display = g_getenv("DISPLAY");
        if (!tried.empty()) tried += ", ";
        tried += display != nullptr ? "X11 " + quoted(display) + " (DISPLAY)"
                                    : std::string("no X11 display (DISPLAY unset)");
    }
    if (tried.empty()) tried = "no backend GDK knows";
    return "tried " + tried +
           (backends != nullptr ? "; GDK_BACKEND=" + quoted(backends) : "; GDK_BACKEND unset");
}

bool start(std::string* whyNot) {
    // The screen draws with cairo: GDK's OpenGL probe at start would load Mesa (and LLVM with
    // it) for nothing, the larger part of the start-up. A person's own GDK_GL setting stands.
    g_setenv("GDK_GL", "disable", FALSE);
    // An engine hands over its window as an X11 one, and GDK adopts windows of its own display
    // only. Engines run on X11 even in a Wayland session (on Xwayland: SDL2's default, and most
    // engines' only choice), so a desktop started for an engine opens on X11 wherever there is
    // an X server, unless the person chose GDK's backend.
    const char* display = g_getenv("DISPLAY");
    if (Application::isHosted() && g_getenv("GDK_BACKEND") == nullptr && display != nullptr &&
        *display != '\0')
        gdk_set_allowed_backends("x11,*");
    if (!gtk_init_check(nullptr, nullptr)) {
        *whyNot = "cannot open the display: " + displaysTried();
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
    desktop->picker = std::make_unique<DesktopImagePicker>(desktop->screen.window());
    Backend::install<ImagePickerBackend>(desktop->picker.get());
    desktop->album = std::make_unique<DesktopAlbum>(appDisplayName());
    Backend::install<PhotoAlbumBackend>(desktop->album.get());

    desktop->alerts = std::make_unique<DesktopAlerts>(desktop->screen.window());
    Backend::install<AlertBackend>(desktop->alerts.get());
    desktop->permissions = std::make_unique<DesktopPermissions>(desktop->screen.window(),
                                                                PermissionStore::defaultPath());
    desktop->permissions->restore();
    Backend::install<PermissionPromptBackend>(desktop->permissions.get());
    desktop->opener = std::make_unique<DesktopUrlOpener>(
        [permissions = desktop->permissions.get()] { permissions->showSettings(); });
    Backend::install<UrlOpenerBackend>(desktop->opener.get());

    desktop->commit = std::make_unique<ModelCommit>();
    desktop->clicks = std::make_unique<ControlClicks>(GTK_WIDGET(desktop->screen.window()),
                                                      desktop->screen.area());
    desktop->web = std::make_unique<LazyWeb>(desktop->screen, *desktop->commit);
    Backend::install<WebViewBackend>(&desktop->web->webViews());
    Backend::install<SystemBrowserBackend>(&desktop->web->systemBrowser());
    Backend::install<AudioBackend>(&desktop->sound);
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
