// The graphics state of the thread an engine pumps the plugin on, kept across the pump. The web
// engine makes its own EGL context current on the main thread (its display's start, its drawing);
// left so, the engine's next frame draws into that context and its eglSwapBuffers fails.
#pragma once

namespace talvor {

// Saves the calling thread's current EGL display, context and draw and read surfaces; its
// destructor makes them current again when work in between changed them (or releases a context
// made current where none was). Nothing when the process has not loaded EGL. One thread.
class EngineGraphicsState {
  public:
    EngineGraphicsState();
    ~EngineGraphicsState();
    EngineGraphicsState(const EngineGraphicsState&) = delete;
    EngineGraphicsState& operator=(const EngineGraphicsState&) = delete;

  private:
    void* display_ = nullptr;
    void* context_ = nullptr;
    void* draw_ = nullptr;
    void* read_ = nullptr;
};

}  // namespace talvor
