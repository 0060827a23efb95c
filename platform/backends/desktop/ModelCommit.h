// The screen catching up with the model once per turn of the main loop, before the loop waits,
// the way the device commits its layer tree at the end of a run-loop turn: a window whose drawn
// state changed (frames, colours, alpha as on screen, texts, titles, progress) draws again, and
// the toolkit widgets that families place over views follow them. While view animations run,
// the loop wakes about every frame so that a fade is seen as it runs.
#pragma once

#include <glib.h>

#include <cstddef>
#include <functional>
#include <map>

#include "platform/backends/desktop/DesktopModules.h"

namespace talvor {
class Window;
class View;
}  // namespace talvor

namespace talvor::desktop {

// A digest of everything of `view` and its subviews that the painter draws: equal digests,
// equal pixels.
TALVOR_DESKTOP_SHARED std::size_t drawnState(const View& view);

class TALVOR_DESKTOP_SHARED ModelCommit {
  public:
    // Main thread, on the default main context (merged into the platform's main run loop).
    ModelCommit();
    ~ModelCommit();
    ModelCommit(const ModelCommit&) = delete;
    ModelCommit& operator=(const ModelCommit&) = delete;

    // `follow` runs at every commit, after the windows were compared; it returns whether it
    // changed anything on screen. The id removes it again.
    using Follower = std::function<bool()>;
    unsigned addFollower(Follower follow);
    void removeFollower(unsigned id);

    // Compares and follows now; true when anything changed.
    bool commit();

  private:
    struct Source;
    static gboolean prepare(GSource* source, gint* timeout);

    GSource* source_ = nullptr;
    std::map<const Window*, std::size_t> drawn_;
    std::map<unsigned, Follower> followers_;
    unsigned nextId_ = 1;
};

}  // namespace talvor::desktop
