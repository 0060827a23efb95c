// The screen catching up with the model once per turn of the main loop, before the loop waits,
// the way the device commits its layer tree at the end of a run-loop turn: a window whose drawn
// state changed (frames, colours, alpha as on screen, texts, titles, progress) draws again, and
// the toolkit widgets that families place over views follow them. While view animations run,
// the model is committed once per frame of the display, and the loop rests between frames: an
// animated value changes at every look, so committing at every turn would never let it wait.
#pragma once

#include <glib.h>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>

#include "platform/backends/desktop/DesktopModules.h"
#include "platform/system/Geometry.h"

namespace talvor {
class Window;
class View;
}  // namespace talvor

namespace talvor::desktop {

// A digest of everything of `view` and its subviews that the painter draws: equal digests,
// equal pixels.
TALVOR_DESKTOP_SHARED std::size_t drawnState(const View& view);

// One view at the last commit: what of it alone is drawn, and the window's area that it and its
// subviews cover.
struct DrawnView {
    std::size_t own = 0;
    Rect covered;
};

using DrawnViews = std::map<const View*, DrawnView>;

// Records the subviews of `view` and theirs, in the coordinates of `view`.
TALVOR_DESKTOP_SHARED void recordSubviews(const View& view, DrawnViews& out);
// The part of the picture that differs between two records: around the views that came, went,
// or draw themselves otherwise (with their subviews). Nothing when none did.
TALVOR_DESKTOP_SHARED std::optional<Rect> changedArea(const DrawnViews& before,
                                                      const DrawnViews& now);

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

    // How long one frame of the display lasts, in microseconds.
    static gint64 frameInterval();

    GSource* source_ = nullptr;
    gint64 frameUs_ = 0;
    gint64 lastCommitUs_ = 0;  // monotonic time of the last commit
    std::map<const Window*, DrawnViews> drawn_;
    std::map<unsigned, Follower> followers_;
    unsigned nextId_ = 1;
};

}  // namespace talvor::desktop
