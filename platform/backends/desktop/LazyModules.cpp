/*
 * Loads the desktop's optional modules (web views with the system browser, sound, camera) from
 * shared libraries installed beside libTalvorDesktop.so, at their first use, and falls back to the
 * headless backends when a library, its start symbol or its start fails. LazyWeb makes one
 * attempt, set off by the first call that can need a page (load, loadHTML, showing a browser).
 * Until that attempt, its other calls go to the headless backend. Sound loads under std::call_once
 * and the camera in a function-local static, so each failure is logged once with its reason.
 */
#include "platform/backends/desktop/LazyModules.h"

#include <dlfcn.h>

#include "platform/backends/desktop/DesktopModules.h"
#include "platform/foundation/Log.h"

namespace talvor::desktop {
namespace {

// The folder of libTalvorDesktop.so: its modules are installed beside it.
std::string desktopLibraryFolder() {
    // dladdr on a function of this very library names the shared object it lives in; "." when that
    // fails or gives no file name, so the modules are then looked for relative to the working
    // directory.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&desktopLibraryFolder), &info) == 0 ||
        info.dli_fname == nullptr)
        return ".";
    std::string path = info.dli_fname;
    // For example "/opt/game/lib/libTalvorDesktop.so" gives "/opt/game/lib"; a name with no slash
    // gives ".".
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The start function of the module `library`, loaded now; nullptr with *whyNot set when it is not
// there. Never closed: what it brings (a toolkit's types, a sound thread) cannot be unloaded.
void* partStart(const char* library, const char* symbol, std::string* whyNot) {
    const std::string path = desktopLibraryFolder() + "/" + library;
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here and not at a
    // later call; RTLD_LOCAL keeps the module's symbols out of the global namespace.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror is read at once, since the next dl call replaces its message.
        const char* error = ::dlerror();
        *whyNot = error != nullptr ? error : path + " cannot be loaded";
        return nullptr;
    }
    void* start = ::dlsym(handle, symbol);
    // The handle stays open even without the symbol; the null start tells the caller to stay
    // headless.
    if (start == nullptr) *whyNot = path + " has no " + symbol;
    return start;
}

}  // namespace

LazyWeb::LazyWeb(DesktopScreen& screen, ModelCommit& commit) : screen_(screen), commit_(commit) {}

bool LazyWeb::loaded() {
    // tried_ makes this a single attempt: a failed load is never retried, and every later call
    // gets the same answer.
    if (tried_) return realWebViews_ != nullptr;
    tried_ = true;
    std::string whyNot;
    auto start = reinterpret_cast<DesktopWebStartFunction>(
        partStart(kDesktopWebLibraryName, kDesktopWebStartSymbol, &whyNot));
    DesktopWebModule part;
    // The module counts only when both backends are given; otherwise neither pointer is kept.
    if (start != nullptr && start(screen_, commit_, &part, &whyNot) && part.webViews != nullptr &&
        part.systemBrowser != nullptr) {
        realWebViews_ = part.webViews;
        realSystemBrowser_ = part.systemBrowser;
        return true;
    }
    // whyNot can be empty when start failed without a reason or left a backend null.
    logLine("desktop: no web views (" +
            (whyNot.empty() ? std::string("the module did not start") : whyNot) +
            "); pages and the system browser stay headless");
    return false;
}

WebViewBackend& LazyWeb::loadedWebViews() {
    // Going through loaded() is what triggers the load, so only the calls that can need a page use
    // this directly.
    return loaded() ? *realWebViews_ : WebViewBackend::headless();
}

SystemBrowserBackend& LazyWeb::loadedSystemBrowser() {
    return loaded() ? *realSystemBrowser_ : SystemBrowserBackend::headless();
}

void LazyWeb::WebViews::load(WebView& view, const URLRequest& request) {
    owner_.loadedWebViews().load(view, request);
}

void LazyWeb::WebViews::loadHTML(WebView& view, const std::string& html,
                                 const std::optional<URL>& baseURL) {
    owner_.loadedWebViews().loadHTML(view, html, baseURL);
}

// Stopping or dropping a view loads nothing: before the first page there is nothing of it.
void LazyWeb::WebViews::stop(WebView& view) {
    (owner_.tried_ ? owner_.loadedWebViews() : WebViewBackend::headless()).stop(view);
}

void LazyWeb::WebViews::webViewDestroyed(WebView& view) {
    (owner_.tried_ ? owner_.loadedWebViews() : WebViewBackend::headless()).webViewDestroyed(view);
}

// A page that can run a script or hold a promise was loaded by the module.
void LazyWeb::WebViews::evaluate(WebView& view, std::int64_t evaluationId,
                                 const std::string& script) {
    (owner_.tried_ ? owner_.loadedWebViews() : WebViewBackend::headless())
        .evaluate(view, evaluationId, script);
}

void LazyWeb::WebViews::settleRequest(WebView& view, std::int64_t requestId, bool success,
                                      const std::string& text) {
    (owner_.tried_ ? owner_.loadedWebViews() : WebViewBackend::headless())
        .settleRequest(view, requestId, success, text);
}

void LazyWeb::SystemBrowser::browserShown(SafariViewController& browser) {
    owner_.loadedSystemBrowser().browserShown(browser);
}

void LazyWeb::SystemBrowser::browserHidden(SafariViewController& browser) {
    (owner_.tried_ ? owner_.loadedSystemBrowser() : SystemBrowserBackend::headless())
        .browserHidden(browser);
}

AudioBackend& LazySound::loaded() {
    // call_once runs the load once even with calls from several threads; real_ stays null after a
    // failure, so every call then gets the headless backend.
    std::call_once(once_, [this] {
        std::string whyNot;
        auto start = reinterpret_cast<DesktopSoundStartFunction>(
            partStart(kDesktopSoundLibraryName, kDesktopSoundStartSymbol, &whyNot));
        if (start != nullptr) real_ = start(&whyNot);
        if (real_ == nullptr)
            logLine("desktop: no sound (" + whyNot +
                    "); the microphone and the speaker stay headless");
    });
    return real_ != nullptr ? *real_ : AudioBackend::headless();
}

std::unique_ptr<MicrophoneCapture> LazySound::openMicrophone(std::string* error) {
    return loaded().openMicrophone(error);
}

std::unique_ptr<SpeakerStream> LazySound::openSpeaker(int sampleRate, int channels,
                                                      std::string* error) {
    return loaded().openSpeaker(sampleRate, channels, error);
}

DesktopCameraModule* cameraModule() {
    // A function-local static is initialized once and thread-safely; a failure keeps null for
    // good, which callers must check.
    static DesktopCameraModule* const part = [] {
        std::string whyNot;
        auto start = reinterpret_cast<DesktopCameraStartFunction>(
            partStart(kDesktopCameraLibraryName, kDesktopCameraStartSymbol, &whyNot));
        DesktopCameraModule* started = start != nullptr ? start(&whyNot) : nullptr;
        if (started == nullptr) logLine("desktop: no camera (" + whyNot + ")");
        return started;
    }();
    return part;
}

}  // namespace talvor::desktop
