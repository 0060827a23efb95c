// libTalvorDesktopWeb.so's start: the web views and the system browser screen, loaded by
// libTalvorDesktop.so when the game first shows a page (DesktopModules.h).
#include <exception>
#include <string>
#include <type_traits>

#include "platform/backends/desktop/DesktopModules.h"
#include "platform/backends/desktop/DesktopWebViews.h"
#include "platform/backends/desktop/SystemBrowserWindow.h"

extern "C" __attribute__((visibility("default"))) bool TalvorDesktopWeb_Start(
    talvor::desktop::DesktopScreen& screen, talvor::desktop::ModelCommit& commit,
    talvor::desktop::DesktopWebModule* part, std::string* whyNot) {
    using namespace talvor::desktop;
    try {
        // Both live as long as the process: their families are looked up until the very end.
        part->webViews = new DesktopWebViews(screen, commit);
        part->systemBrowser = new SystemBrowserWindow(screen);
        return true;
    } catch (const std::exception& e) {
        if (whyNot) *whyNot = e.what();
        return false;
    }
}

// The signature the loader calls through.
static_assert(
    std::is_same_v<decltype(&TalvorDesktopWeb_Start), talvor::desktop::DesktopWebStartFunction>);
