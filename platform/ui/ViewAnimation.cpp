/*
 * Keeps the shared animation state. An animation block pushes an Animation onto `building`, and
 * each willChange inside it adds a Track starting from the value on screen. When the block
 * returns, the targets are read from the model, and the animation moves to `running` with a
 * main-run-loop timer that removes it and runs its completion. Presentation values are
 * interpolated on demand through the cubic Bezier timing curve. Changes outside a block and
 * destroyed views remove tracks and count them as overridden, which decides the completion's flag.
 */
#include "platform/ui/ViewAnimation.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/View.h"

namespace talvor {

namespace {

using Values = std::array<double, 4>;

// One property of one view, packed into four doubles; alpha uses only the first. `to` is filled
// when the block returns.
struct Track {
    const View* view;
    AnimatedProperty property;
    Values from{}, to{};
};

// Tracks are erased when overridden, so tracksEver and tracksOverridden keep the totals the
// completion's finished flag is computed from.
struct Animation {
    Clock::time_point begin;
    Clock::duration duration{};
    std::uint32_t options = 0;
    std::vector<Track> tracks;
    std::size_t tracksEver = 0, tracksOverridden = 0;
    std::function<void(bool)> completion;
};

// Main thread only, like the views; never destroyed, as timers may still reach it at exit.
struct State {
    std::vector<std::shared_ptr<Animation>> running;
    std::vector<std::shared_ptr<Animation>> building;  // nested animation blocks
};

State& state() {
    static auto* s = new State;
    return *s;
}

Values modelValues(const View& view, AnimatedProperty property) {
    switch (property) {
        case AnimatedProperty::Alpha:
            return {view.alpha(), 0, 0, 0};
        case AnimatedProperty::Frame: {
            const Rect f = view.frame();
            return {f.origin.x, f.origin.y, f.size.width, f.size.height};
        }
        case AnimatedProperty::BackgroundColor: {
            const Color c = view.backgroundColor();
            return {c.red, c.green, c.blue, c.alpha};
        }
    }
    return {};
}

Track* findTrack(Animation& animation, const View& view, AnimatedProperty property) {
    for (auto& t : animation.tracks) {
        if (t.view == &view && t.property == property) return &t;
    }
    return nullptr;
}

// Bezier control points of the device's curves.
struct Curve {
    double x1, y1, x2, y2;
};

// Only bits 16 and 17 choose the curve; their zero value, ease-in-out, falls to the default.
Curve curveOf(std::uint32_t options) {
    switch (options & (3u << 16)) {
        case kViewAnimationOptionCurveEaseIn:
            return {0.42, 0, 1, 1};
        case kViewAnimationOptionCurveEaseOut:
            return {0, 0, 0.58, 1};
        case kViewAnimationOptionCurveLinear:
            return {0, 0, 1, 1};
        default:
            return {0.42, 0, 0.58, 1};
    }
}

// One coordinate of a cubic Bezier with end points 0 and 1, at parameter t.
double bezier(double p1, double p2, double t) {
    const double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

Values presentationValues(const View& view, AnimatedProperty property) {
    const Values model = modelValues(view, property);
    const auto now = Clock::now();
    // The first running animation with a track for this view and property decides the value.
    for (const auto& animation : state().running) {
        const Track* t = findTrack(*animation, view, property);
        if (!t) continue;
        if (now < animation->begin) return t->from;
        const auto end = animation->begin + animation->duration;
        // Past the end, or with zero duration, the model shows, even while the animation still
        // waits in `running` for its timer.
        if (now >= end || animation->duration <= Clock::duration::zero()) return model;
        // Example: 0.5 s into a 2 s linear animation gives fraction 0.25, so alpha going from 0 to
        // 1 shows 0.25.
        const double fraction = std::chrono::duration<double>(now - animation->begin) /
                                std::chrono::duration<double>(animation->duration);
        const double k = ViewAnimations::curveValue(animation->options, fraction);
        Values v{};
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = t->from[i] + (t->to[i] - t->from[i]) * k;
        return v;
    }
    return model;
}

// Ends the running animations of that property of that view: a newer value wins on screen.
void overrideTracks(const View& view, AnimatedProperty property) {
    for (auto& animation : state().running) {
        auto& tracks = animation->tracks;
        const auto before = tracks.size();
        std::erase_if(tracks,
                      [&](const Track& t) { return t.view == &view && t.property == property; });
        animation->tracksOverridden += before - tracks.size();
    }
}

Clock::duration seconds(double s) {
    // Not a number or negative is no time; far too long is held at a year.
    if (!(s > 0)) return Clock::duration::zero();
    s = std::min(s, 365.0 * 24 * 3600);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace

double ViewAnimations::curveValue(std::uint32_t options, double fraction) {
    // Written as !(fraction > 0) so that NaN also maps to 0.
    if (!(fraction > 0)) return 0;
    if (fraction >= 1) return 1;
    // With equal x and y control points, y(t) equals x(t), so the fraction itself is the answer
    // and the search is skipped.
    if ((options & (3u << 16)) == kViewAnimationOptionCurveLinear) return fraction;
    const Curve c = curveOf(options);
    // x(t) rises monotonically on [0, 1]: find t for the fraction of time, then y(t).
    double lo = 0, hi = 1;
    // Bisects t; 60 halvings leave an interval of 2^-60, finer than a double near 1.
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (bezier(c.x1, c.x2, mid) < fraction ? lo : hi) = mid;
    }
    // For ease-in-out, a fraction of 0.5 gives 0.5, since that curve is symmetric about its
    // midpoint.
    return bezier(c.y1, c.y2, (lo + hi) / 2);
}

void ViewAnimations::willChange(View& view, AnimatedProperty property) {
    auto& s = state();
    if (s.building.empty()) {
        overrideTracks(view, property);
        return;
    }
    Animation& current = *s.building.back();
    if (findTrack(current, view, property)) return;  // already moving in this block
    // The start is read before overrideTracks. Afterwards presentationValues would return the
    // model, which is the old animation's target and not the value on screen mid-flight.
    const Values from = presentationValues(view, property);
    overrideTracks(view, property);
    current.tracks.push_back({&view, property, from, {}});
    ++current.tracksEver;
}

void ViewAnimations::viewDestroyed(const View& view) {
    auto& s = state();
    // A view can be destroyed inside a block, so the blocks still being built are purged as well.
    for (auto* list : {&s.running, &s.building}) {
        for (auto& animation : *list) {
            const auto before = animation->tracks.size();
            std::erase_if(animation->tracks, [&](const Track& t) { return t.view == &view; });
            animation->tracksOverridden += before - animation->tracks.size();
        }
    }
}

std::size_t ViewAnimations::runningCount() {
    return state().running.size();
}

void View::animateWithDuration_delay_options_animations_completion(
    double duration, double delay, std::uint32_t options, const std::function<void()>& animations,
    std::function<void(bool finished)> completion) {
    auto& s = state();
    auto animation = std::make_shared<Animation>();
    animation->options = options;
    animation->duration = seconds(duration);
    animation->completion = std::move(completion);
    s.building.push_back(animation);
    // Pops `building` on every exit, even if `animations` throws, keeping it matched with the open
    // blocks.
    struct Pop {
        ~Pop() { state().building.pop_back(); }
    } pop;
    if (animations) animations();
    // The setters have already stored the new values in the model, so the targets are read there.
    for (auto& t : animation->tracks)
        t.to = modelValues(*t.view, t.property);
    const auto wait = seconds(delay);
    animation->begin = Clock::now() + wait;
    s.running.push_back(animation);
    // A block that changed nothing completes at the next turn, whatever its timing.
    const auto until =
        animation->tracksEver == 0 ? Clock::duration::zero() : wait + animation->duration;
    // The lambda's shared_ptr keeps the animation alive after its removal from `running` until the
    // completion has run.
    RunLoop::main().addTimer(until, [animation] {
        auto& running = state().running;
        std::erase(running, animation);
        const bool finished =
            animation->tracksEver == 0 || animation->tracksOverridden < animation->tracksEver;
        if (animation->completion) animation->completion(finished);
    });
}

double View::presentationAlpha() const {
    return presentationValues(*this, AnimatedProperty::Alpha)[0];
}

Rect View::presentationFrame() const {
    const Values v = presentationValues(*this, AnimatedProperty::Frame);
    return {{v[0], v[1]}, {v[2], v[3]}};
}

Color View::presentationBackgroundColor() const {
    const Values v = presentationValues(*this, AnimatedProperty::BackgroundColor);
    return {v[0], v[1], v[2], v[3]};
}

}  // namespace talvor
