#include "platform/backends/desktop/ModelCommit.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/Backend.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/ScreenBackend.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"

namespace talvor::desktop {
namespace {

// Without a refresh rate from the display: 60 Hz.
constexpr gint64 kDefaultFrameUs = 16667;

void mix(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

void mix(std::size_t& seed, double value) {
    mix(seed, std::hash<double>{}(value));
}

void mix(std::size_t& seed, const Color& c) {
    for (double part : {c.red, c.green, c.blue, c.alpha})
        mix(seed, part);
}

void mix(std::size_t& seed, const std::optional<std::string>& text) {
    mix(seed, text ? std::hash<std::string>{}(*text) + 1 : std::size_t{0});
}

// Everything of the view and its subviews that the painter draws.
void mixView(std::size_t& seed, const View& view) {
    mix(seed, static_cast<std::size_t>(view.isHidden()));
    if (view.isHidden()) return;
    const Rect frame = view.frame();
    for (double v : {frame.origin.x, frame.origin.y, frame.size.width, frame.size.height})
        mix(seed, v);
    mix(seed, view.presentationAlpha());
    mix(seed, view.backgroundColor());
    if (const auto* label = dynamic_cast<const Label*>(&view)) {
        mix(seed, label->text());
        mix(seed, label->textColor());
        mix(seed, label->fontSize());
        mix(seed, static_cast<std::size_t>(label->textAlignment()));
    } else if (const auto* button = dynamic_cast<const Button*>(&view)) {
        mix(seed, button->currentTitle());
        mix(seed, static_cast<std::size_t>(button->state()));
    } else if (const auto* bar = dynamic_cast<const ProgressView*>(&view)) {
        mix(seed, static_cast<double>(bar->progress()));
        mix(seed, bar->progressTintColor().value_or(Color{-1, -1, -1, -1}));
        mix(seed, bar->trackTintColor().value_or(Color{-1, -1, -1, -1}));
    } else if (const auto* image = dynamic_cast<const ImageView*>(&view)) {
        mix(seed, std::hash<const void*>{}(image->image().get()));
    }
    mix(seed, view.subviews().size());
    for (const auto& subview : view.subviews()) {
        mix(seed, std::hash<const void*>{}(subview.get()));
        mixView(seed, *subview);
    }
}

// What of one view alone the painter draws (its subviews' order, not their content), and where
// it and its subviews lie in the window.
std::size_t ownState(const View& view) {
    std::size_t seed = 0;
    mix(seed, static_cast<std::size_t>(view.isHidden()));
    if (view.isHidden()) return seed;
    const Rect frame = view.frame();
    for (double v : {frame.origin.x, frame.origin.y, frame.size.width, frame.size.height})
        mix(seed, v);
    mix(seed, view.presentationAlpha());
    mix(seed, view.backgroundColor());
    if (const auto* label = dynamic_cast<const Label*>(&view)) {
        mix(seed, label->text());
        mix(seed, label->textColor());
        mix(seed, label->fontSize());
        mix(seed, static_cast<std::size_t>(label->textAlignment()));
    } else if (const auto* button = dynamic_cast<const Button*>(&view)) {
        mix(seed, button->currentTitle());
        mix(seed, static_cast<std::size_t>(button->state()));
    } else if (const auto* bar = dynamic_cast<const ProgressView*>(&view)) {
        mix(seed, static_cast<double>(bar->progress()));
        mix(seed, bar->progressTintColor().value_or(Color{-1, -1, -1, -1}));
        mix(seed, bar->trackTintColor().value_or(Color{-1, -1, -1, -1}));
    } else if (const auto* image = dynamic_cast<const ImageView*>(&view)) {
        mix(seed, std::hash<const void*>{}(image->image().get()));
    }
    mix(seed, view.subviews().size());
    for (const auto& subview : view.subviews())
        mix(seed, std::hash<const void*>{}(subview.get()));
    return seed;
}

Rect unite(const std::optional<Rect>& a, const Rect& b) {
    if (!a) return b;
    const double left = std::min(a->origin.x, b.origin.x);
    const double top = std::min(a->origin.y, b.origin.y);
    const double right = std::max(a->origin.x + a->size.width, b.origin.x + b.size.width);
    const double bottom = std::max(a->origin.y + a->size.height, b.origin.y + b.size.height);
    return {{left, top}, {right - left, bottom - top}};
}

// Records `view` (at `origin` in the window) and its shown subviews; gives the area they cover.
Rect record(const View& view, Point origin, DrawnViews& out) {
    Rect covered{origin, view.frame().size};
    if (!view.isHidden()) {
        for (const auto& subview : view.subviews()) {
            const Point at = subview->frame().origin;
            covered = unite(covered, record(*subview, {origin.x + at.x, origin.y + at.y}, out));
        }
    }
    out[&view] = DrawnView{ownState(view), covered};
    return covered;
}

}  // namespace

void recordSubviews(const View& view, DrawnViews& out) {
    if (view.isHidden()) return;
    for (const auto& subview : view.subviews())
        record(*subview, subview->frame().origin, out);
}

std::optional<Rect> changedArea(const DrawnViews& before, const DrawnViews& now) {
    std::optional<Rect> area;
    for (const auto& [view, drawn] : now) {
        auto was = before.find(view);
        if (was == before.end())
            area = unite(area, drawn.covered);
        else if (was->second.own != drawn.own)
            area = unite(unite(area, was->second.covered), drawn.covered);
    }
    for (const auto& [view, drawn] : before) {
        if (now.find(view) == now.end()) area = unite(area, drawn.covered);
    }
    return area;
}

std::size_t drawnState(const View& view) {
    std::size_t seed = 0;
    mixView(seed, view);
    return seed;
}

struct ModelCommit::Source {
    GSource base;
    ModelCommit* owner;
};

gint64 ModelCommit::frameInterval() {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
    if (monitor == nullptr && display != nullptr && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    const int milliHertz = monitor != nullptr ? gdk_monitor_get_refresh_rate(monitor) : 0;
    // A rate below 20 Hz or above 500 Hz is no display's: take the usual one.
    if (milliHertz < 20000 || milliHertz > 500000) return kDefaultFrameUs;
    return G_USEC_PER_SEC * 1000 / milliHertz;
}

ModelCommit::ModelCommit() : frameUs_(frameInterval()) {
    static GSourceFuncs funcs = {
        &ModelCommit::prepare,
        [](GSource*) -> gboolean { return FALSE; },
        [](GSource*, GSourceFunc, gpointer) -> gboolean { return G_SOURCE_CONTINUE; },
        nullptr,
        nullptr,
        nullptr,
    };
    source_ = g_source_new(&funcs, sizeof(Source));
    reinterpret_cast<Source*>(source_)->owner = this;
    // Prepared first in every iteration: a ready source of higher priority would end the
    // preparation before a lower one is asked.
    g_source_set_priority(source_, G_PRIORITY_HIGH);
    g_source_set_name(source_, "talvor model commit");
    g_source_attach(source_, nullptr);
}

ModelCommit::~ModelCommit() {
    g_source_destroy(source_);
    g_source_unref(source_);
}

unsigned ModelCommit::addFollower(Follower follow) {
    const unsigned id = nextId_++;
    followers_.emplace(id, std::move(follow));
    return id;
}

void ModelCommit::removeFollower(unsigned id) {
    followers_.erase(id);
}

bool ModelCommit::commit() {
    bool changed = false;
    std::map<const Window*, DrawnViews> now;
    for (Window* window : Window::allWindows()) {
        auto& views = now[window];
        record(*window, {0, 0}, views);
        auto before = drawn_.find(window);
        if (before == drawn_.end()) {
            Backend::get<ScreenBackend>().windowNeedsDisplay(*window);
            changed = true;
            continue;
        }
        // Only the part that changed draws again: a fading bar is not a reason to lay out every
        // text of its window, or to draw the page under it, at every frame.
        if (const auto damage = changedArea(before->second, views)) {
            Backend::get<ScreenBackend>().windowNeedsDisplayInRect(*window, *damage);
            changed = true;
        }
    }
    drawn_ = std::move(now);
    // A follower may add or remove followers.
    std::vector<unsigned> ids;
    for (const auto& [id, follow] : followers_)
        ids.push_back(id);
    for (unsigned id : ids) {
        auto it = followers_.find(id);
        if (it == followers_.end()) continue;
        Follower follow = it->second;
        changed = follow() || changed;
    }
    return changed;
}

gboolean ModelCommit::prepare(GSource* source, gint* timeout) {
    ModelCommit* self = reinterpret_cast<Source*>(source)->owner;
    const bool animating = ViewAnimations::runningCount() > 0;
    const gint64 now = g_get_monotonic_time();
    const gint64 since = now - self->lastCommitUs_;
    // An engine's own frames come at about the display's rate, a little early or late: a look
    // within the last quarter of the frame commits, or every so often a frame of the engine's
    // would show nothing new.
    if (animating && since >= 0 && since < self->frameUs_ - self->frameUs_ / 4) {
        // Committed in this frame already: the next commit is at the next frame, rounded up so
        // that the wait ends inside it.
        *timeout = static_cast<gint>((self->frameUs_ - since + 999) / 1000);
        return FALSE;
    }
    const bool changed = self->commit();
    self->lastCommitUs_ = now;
    // What the commit queued (draws, allocations) is taken up in this turn, not after the next
    // event; running animations are committed again at the next frame.
    if (changed)
        *timeout = 0;
    else
        *timeout = animating ? static_cast<gint>((self->frameUs_ + 999) / 1000) : -1;
    return FALSE;
}

}  // namespace talvor::desktop
