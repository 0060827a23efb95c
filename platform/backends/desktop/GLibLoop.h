// GLib's main context inside the platform's main run loop: one loop, one thread, one poll().
// Each turn of the run loop prepares and queries the context, polls its descriptors together with
// the loop's own (with the shorter of both timeouts), checks it at once, and dispatches it after
// the loop's own work, so GTK's events, platform timers and main-queue work all run on the main
// thread.
#pragma once

#include <glib.h>

#include <vector>

#include "platform/dispatch/RunLoop.h"

namespace talvor::desktop {

class GLibLoop final : public RunLoop::ExternalPoll {
  public:
    // Acquires `context` for the calling thread (the loop's thread) for good.
    explicit GLibLoop(GMainContext* context);
    ~GLibLoop() override;
    GLibLoop(const GLibLoop&) = delete;
    GLibLoop& operator=(const GLibLoop&) = delete;

    void prepare(std::vector<pollfd>& fds, int& timeoutMs) override;
    bool check(std::span<const pollfd> fds) override;
    void dispatch() override;

  private:
    GMainContext* const context_;
    std::vector<GPollFD> polled_;
    int count_ = 0;
    gint maxPriority_ = 0;
};

}  // namespace talvor::desktop
