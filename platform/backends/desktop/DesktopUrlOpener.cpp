#include "platform/backends/desktop/DesktopUrlOpener.h"

#include <gdk/gdk.h>
#include <gio/gio.h>

#include "platform/backends/desktop/MainThread.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"

namespace talvor::desktop {

bool DesktopUrlOpener::open(const std::string& address) {
    // GTK and the launch context live on the main thread; a caller elsewhere waits (bounded).
    if (!RunLoop::isMainThread())
        return onMainThread([this, address] { return open(address); }).value_or(false);

    // Only what the desktop can route by scheme, never a local file: an app must not make the
    // system open files on its behalf.
    gchar* scheme = g_uri_parse_scheme(address.c_str());
    const bool routable = scheme != nullptr && g_ascii_strcasecmp(scheme, "file") != 0 &&
                          address.find('\0') == std::string::npos;
    g_free(scheme);
    if (!routable) {
        logLine("desktop: refused to open \"" + address + "\"");
        return false;
    }
    if (address == kApplicationOpenSettingsURLString) {
        if (!openSettings_) return false;
        openSettings_();
        return true;
    }
    GAppLaunchContext* context =
        G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(gdk_display_get_default()));
    GError* error = nullptr;
    const bool launched = g_app_info_launch_default_for_uri(address.c_str(), context, &error);
    g_object_unref(context);
    if (!launched) {
        logLine("desktop: nothing opens \"" + address +
                "\": " + (error != nullptr ? error->message : "no handler"));
        g_clear_error(&error);
    }
    return launched;
}

}  // namespace talvor::desktop
