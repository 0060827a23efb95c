// The plugin inside an engine that owns the main loop: the application attached to the engine's
// thread, pumped once a frame, and ended on detach so that it can be attached again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

class ZV_Host {
  public:
    // The process's host state, made on first use.
    static ZV_Host& shared();

    // The operations behind the host exports; each logs why it refuses.
    bool attach(const char* bundlePath, const char* homePath);
    int pump();
    int wakeFd();
    void setNativeWindow(std::uint64_t x11Window);
    void detach();

  private:
    ZV_Host() = default;
    // True on the thread that attached; elsewhere logs `what` once per process and gives false.
    bool onAttachingThread(const char* what, bool& logged);
    // Takes down what the plugin shows and stops its sound, before the application ends.
    void closeWhatIsShown();

    bool attached_ = false;  // main thread only
    bool pumpOffThreadLogged_ = false;
    bool detachOffThreadLogged_ = false;
    std::shared_ptr<talvor::Window> window_;  // the engine's view, as the key window
};
