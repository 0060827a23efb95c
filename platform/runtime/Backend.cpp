#include "platform/runtime/Backend.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Log.h"

namespace talvor {
namespace {

// Never destroyed: SDK and player threads may look a family up while the process exits.
struct State {
    std::mutex mutex;
    std::map<std::string, void*, std::less<>> families;
    bool decided = false;  // the process's choice is made (either way)
    std::string failure;   // why the desktop could not start, once it failed
};

State& state() {
    static auto* s = new State;
    return *s;
}

std::atomic<BackendKind> activeKind{BackendKind::Headless};

bool hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

// The folder of libTalvorPlatform.so: the desktop library is beside it, or in its module folder.
std::string platformLibraryFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&hasDisplay), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Loads and starts the desktop library. The state's mutex is not held: the start function
// installs families, which takes it.
bool startDesktop(std::string& whyNot) {
    if (!RunLoop::isMainThread()) {
        whyNot = "the desktop backend starts on the main thread only";
        return false;
    }
    if (!hasDisplay()) {
        whyNot = "no display to show the screen on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return false;
    }
    const std::string folder = platformLibraryFolder();
    std::string path = folder + "/" + kModuleFolderName + "/" + kDesktopLibraryName;
    if (::access(path.c_str(), F_OK) != 0) path = folder + "/" + kDesktopLibraryName;
    // Never closed: the toolkit it brings cannot be unloaded safely once it touched the display.
    // Lazy, as a GTK program binds its libraries: binding every call of the toolkit's whole stack
    // now cost the start about 3 % of its instructions. The desktop library itself is linked to
    // bind now, so a symbol it lacks still fails here, not at its first call.
    void* library = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        const char* error = ::dlerror();
        whyNot = std::string("the desktop backend is not available: ") +
                 (error != nullptr ? error : path.c_str());
        return false;
    }
    auto start = reinterpret_cast<DesktopStartFunction>(::dlsym(library, kDesktopStartSymbol));
    if (start == nullptr) {
        whyNot = path + " has no " + kDesktopStartSymbol;
        return false;
    }
    std::string reason;
    if (!start(&reason)) {
        whyNot = reason.empty() ? std::string("the desktop backend did not start") : reason;
        return false;
    }
    return true;
}

}  // namespace

BackendKind Backend::active() {
    return activeKind.load(std::memory_order_acquire);
}

const char* Backend::name(BackendKind kind) {
    return kind == BackendKind::Desktop ? "desktop" : "headless";
}

bool Backend::activateDesktop(std::string* whyNot) {
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (activeKind.load() == BackendKind::Desktop) return true;
        if (!s.failure.empty()) {
            if (whyNot) *whyNot = s.failure;
            return false;
        }
        s.decided = true;
    }
    std::string reason;
    const bool started = startDesktop(reason);
    std::lock_guard lock(s.mutex);
    if (!started) {
        s.failure = reason;
        if (whyNot) *whyNot = reason;
        return false;
    }
    activeKind.store(BackendKind::Desktop, std::memory_order_release);
    return true;
}

void Backend::activateFromEnvironment() {
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (s.decided) return;
    }
    const char* value = std::getenv("TALVOR_BACKEND");
    const std::string choice = value != nullptr ? value : "";
    if (choice == "desktop") {
        // activateDesktop() records the choice itself.
        std::string whyNot;
        if (!activateDesktop(&whyNot))
            logLine("platform: TALVOR_BACKEND=desktop: " + whyNot + "; staying headless");
        return;
    }
    {
        std::lock_guard lock(s.mutex);
        s.decided = true;
    }
    if (!choice.empty() && choice != "headless")
        logLine("platform: TALVOR_BACKEND=\"" + choice +
                "\" names no backend (headless, desktop); staying headless");
}

void Backend::installErased(std::string_view family, void* implementation) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.families[std::string(family)] = implementation;
}

void* Backend::installedErased(std::string_view family) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.families.find(family);
    return it == s.families.end() ? nullptr : it->second;
}

}  // namespace talvor
