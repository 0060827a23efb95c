#include "platform/backends/desktop/ModelCommit.h"

#include <functional>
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

constexpr gint kAnimationFrameMs = 16;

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

}  // namespace

std::size_t drawnState(const View& view) {
    std::size_t seed = 0;
    mixView(seed, view);
    return seed;
}

struct ModelCommit::Source {
    GSource base;
    ModelCommit* owner;
};

ModelCommit::ModelCommit() {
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
    std::map<const Window*, std::size_t> now;
    for (Window* window : Window::allWindows()) {
        const std::size_t seed = drawnState(*window);
        now[window] = seed;
        auto before = drawn_.find(window);
        if (before == drawn_.end() || before->second != seed) {
            Backend::get<ScreenBackend>().windowNeedsDisplay(*window);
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
    const bool changed = self->commit();
    // What the commit queued (draws, allocations) is taken up in this turn, not after the next
    // event; running animations are looked at again in a frame.
    if (changed)
        *timeout = 0;
    else
        *timeout = ViewAnimations::runningCount() > 0 ? kAnimationFrameMs : -1;
    return FALSE;
}

}  // namespace talvor::desktop
