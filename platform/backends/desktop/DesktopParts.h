// The desktop's heavy parts, each a library of its own beside libTalvorDesktop.so, loaded by name
// the first time the game needs it (the way the platform loads the desktop library): the web
// views (WebKitGTK, JavaScriptCore and libsoup, libTalvorDesktopWeb.so) when a page is first
// shown, and the sound (SDL2, libTalvorDesktopSound.so) when the first recording or playback
// opens a device. A desktop that never shows a page or plays a sound never maps them. A part
// that cannot load is logged once and its families stay headless.
#pragma once

#include <string>

// What libTalvorDesktop.so lends to the parts it loads; everything else in it stays hidden.
#define TALVOR_DESKTOP_SHARED __attribute__((visibility("default")))

namespace talvor {
class AudioBackend;
class SystemBrowserBackend;
class WebViewBackend;
}  // namespace talvor

namespace talvor::desktop {

class DesktopScreen;
class ModelCommit;

// The web part's start, main thread, GTK running and the screen window up. Both backends it
// gives live until the process ends. False with *whyNot set to one line when it cannot run.
struct DesktopWebPart {
    WebViewBackend* webViews = nullptr;
    SystemBrowserBackend* systemBrowser = nullptr;
};
using DesktopWebStartFunction = bool (*)(DesktopScreen& screen, ModelCommit& commit,
                                         DesktopWebPart* part, std::string* whyNot);
inline constexpr const char* kDesktopWebLibraryName = "libTalvorDesktopWeb.so";
inline constexpr const char* kDesktopWebStartSymbol = "TalvorDesktopWeb_Start";

// The sound part's start, any thread (once). The backend lives until the process ends; nullptr
// with *whyNot set to one line when there is no sound system.
using DesktopSoundStartFunction = AudioBackend* (*)(std::string* whyNot);
inline constexpr const char* kDesktopSoundLibraryName = "libTalvorDesktopSound.so";
inline constexpr const char* kDesktopSoundStartSymbol = "TalvorDesktopSound_Start";

}  // namespace talvor::desktop
