#include "platform/ui/EngineGraphicsState.h"

#include <dlfcn.h>
#include <link.h>

#include <cstddef>
#include <cstdint>

#include "platform/foundation/Log.h"

namespace talvor {
namespace {

// EGL's own names, without its header: the library is looked up only once something loaded it.
using Handle = void*;
constexpr std::int32_t kDraw = 0x3059;  // EGL_DRAW
constexpr std::int32_t kRead = 0x305A;  // EGL_READ

struct Egl {
    Handle (*currentDisplay)() = nullptr;
    Handle (*currentContext)() = nullptr;
    Handle (*currentSurface)(std::int32_t) = nullptr;
    unsigned (*makeCurrent)(Handle, Handle, Handle, Handle) = nullptr;
};

// How many objects the process has loaded so far: the loader's own count, read from the first
// object it lists.
unsigned long long loadsSoFar() {
    unsigned long long adds = 0;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            *static_cast<unsigned long long*>(data) = info->dlpi_adds;
            return 1;
        },
        &adds);
    return adds;
}

// The process's EGL once some library loaded it (the engine's or the web engine's), else null:
// looked for again only after the process loaded something new, never loaded here. (A look by
// name searches the library path: about 20 us, at every pump of an engine without EGL.)
const Egl* loadedEgl() {
    static Egl egl;
    static bool found = false;
    static unsigned long long lookedAt = ~0ull;
    if (found) return &egl;
    const unsigned long long loads = loadsSoFar();
    if (loads == lookedAt) return nullptr;
    lookedAt = loads;
    void* library = ::dlopen("libEGL.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) return nullptr;
    egl.currentDisplay = reinterpret_cast<Handle (*)()>(::dlsym(library, "eglGetCurrentDisplay"));
    egl.currentContext = reinterpret_cast<Handle (*)()>(::dlsym(library, "eglGetCurrentContext"));
    egl.currentSurface =
        reinterpret_cast<Handle (*)(std::int32_t)>(::dlsym(library, "eglGetCurrentSurface"));
    egl.makeCurrent = reinterpret_cast<unsigned (*)(Handle, Handle, Handle, Handle)>(
        ::dlsym(library, "eglMakeCurrent"));
    // The reference stays: the library is in the process for good anyway.
    found = egl.currentDisplay && egl.currentContext && egl.currentSurface && egl.makeCurrent;
    return found ? &egl : nullptr;
}

}  // namespace

EngineGraphicsState::EngineGraphicsState() {
    const Egl* egl = loadedEgl();
    if (egl == nullptr) return;
    display_ = egl->currentDisplay();
    context_ = egl->currentContext();
    draw_ = egl->currentSurface(kDraw);
    read_ = egl->currentSurface(kRead);
}

EngineGraphicsState::~EngineGraphicsState() {
    // EGL loaded during the pump: nothing was current before it.
    const Egl* egl = loadedEgl();
    if (egl == nullptr) return;
    Handle display = egl->currentDisplay();
    Handle context = egl->currentContext();
    if (context == context_ && display == display_ && egl->currentSurface(kDraw) == draw_ &&
        egl->currentSurface(kRead) == read_)
        return;
    const bool restored = context_ != nullptr
                              ? egl->makeCurrent(display_, draw_, read_, context_) != 0
                              // None was: the one made current meanwhile is let go of.
                              : egl->makeCurrent(display, nullptr, nullptr, nullptr) != 0;
    if (!restored) {
        static bool logged = false;
        if (!logged) logLine("host: the engine's EGL context could not be made current again");
        logged = true;
    }
}

}  // namespace talvor
