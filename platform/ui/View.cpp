/*
 * Builds and edits the view tree and answers geometry questions about it. Every setter of an
 * animatable property first reports to ViewAnimations, so an open animation block can capture the
 * value on screen before it changes. A size change goes to the layout engine from setFrame, while
 * applyFrame resizes filling subviews directly. Parents hold subviews through shared_ptr, and the
 * destructor clears the raw back links kept by subviews, recognizers and constraints.
 */
#include "platform/ui/View.h"

#include <algorithm>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace talvor {

namespace {

// std::clamp needs low <= high, so a negative limit (a view of negative size) is raised to zero.
// The inset then stays between zero and the view's extent.
double clampTo(double value, double limit) {
    return std::clamp(value, 0.0, std::max(limit, 0.0));
}

}  // namespace

View::View() = default;

View::View(Rect frame) : frame_(frame) {}

View::~View() {
    for (auto& subview : subviews_)
        subview->superview_ = nullptr;
    for (auto& recognizer : gestureRecognizers_)
        recognizer->view_ = nullptr;
    for (auto& constraint : constraints_)
        constraint->holder_ = nullptr;
    // Removes every track pointing at this view, so the animation state never reads a destroyed
    // View.
    ViewAnimations::viewDestroyed(*this);
}

void View::setFrame(Rect frame) {
    // Must run before frame_ is assigned: inside an animation block it reads the old value as the
    // animation's start.
    ViewAnimations::willChange(*this, AnimatedProperty::Frame);
    const bool resized = frame.size != frame_.size;
    frame_ = frame;
    if (resized) LayoutEngine::sizeChanged(*this);
}

void View::applyFrame(Rect frame) {
    ViewAnimations::willChange(*this, AnimatedProperty::Frame);
    const bool resized = frame.size != frame_.size;
    frame_ = frame;
    // Called by layout itself, so filling subviews are resized here rather than by asking the
    // layout engine again, which would start a new layout.
    if (resized) layoutFillingSubviews();
}

void View::setBackgroundColor(Color color) {
    ViewAnimations::willChange(*this, AnimatedProperty::BackgroundColor);
    backgroundColor_ = color;
}

void View::setAlpha(double alpha) {
    ViewAnimations::willChange(*this, AnimatedProperty::Alpha);
    alpha_ = alpha;
}

void View::layoutFillingSubviews() {
    for (auto& subview : subviews_) {
        if (subview->fillsSuperview_) subview->setFrame(bounds());
    }
}

double View::contentScaleFactor() const {
    return contentScaleFactor_.value_or(Screen::mainScreen().scale());
}

std::optional<EdgeInsets> View::safeAreaInsets() const {
    const Screen& screen = Screen::mainScreen();
    if (!screen.supportsSafeAreaInsets()) return std::nullopt;
    const Window* host = window();
    // A view in no window gets zero insets; nullopt means only that the screen has no safe areas.
    if (!host) return EdgeInsets{};
    // The view's rectangle on the screen, against the screen's unsafe margins.
    Rect r = frameInWindow();
    r.origin.x += host->frame().origin.x;
    r.origin.y += host->frame().origin.y;
    const Size s = screen.bounds().size;
    const EdgeInsets i = screen.safeAreaInsets();
    EdgeInsets insets;
    // Example: screen 844 high with top inset 47 and bottom inset 34. A view at y 20 and 100 high
    // gets top 47 - 20 = 27. At y 800 it gets bottom 900 - 810 = 90, below the limit 100.
    insets.top = clampTo(i.top - r.origin.y, r.size.height);
    insets.left = clampTo(i.left - r.origin.x, r.size.width);
    insets.bottom = clampTo(r.origin.y + r.size.height - (s.height - i.bottom), r.size.height);
    insets.right = clampTo(r.origin.x + r.size.width - (s.width - i.right), r.size.width);
    return insets;
}

void View::addSubview(std::shared_ptr<View> view) {
    insertSubview(std::move(view), subviews_.size());
}

void View::insertSubview(std::shared_ptr<View> view, std::size_t index) {
    if (!view || isSelfOrAncestor(view.get())) return;
    // Removing first matters when the view is already a child of this one: subviews_ shrinks, and
    // the index is clamped against the new size.
    view->removeFromSuperview();
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->superview_ = this;
    if (view->fillsSuperview_) view->setFrame(bounds());
}

void View::removeFromSuperview() {
    if (!superview_) return;
    LayoutEngine::willLeaveSuperview(*this);
    auto& siblings = superview_->subviews_;
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [this](const auto& candidate) { return candidate.get() == this; });
    superview_ = nullptr;
    if (it == siblings.end()) return;
    // The superview may have held the only reference: release it last, touching nothing after.
    std::shared_ptr<View> keep = std::move(*it);
    siblings.erase(it);
}

bool View::isSelfOrAncestor(const View* view) const {
    for (const View* v = this; v; v = v->superview_) {
        if (v == view) return true;
    }
    return false;
}

Window* View::window() const {
    return superview_ ? superview_->window() : nullptr;
}

Responder* View::nextResponder() const {
    if (viewController_) return viewController_;
    return superview_;
}

Rect View::frameInWindow() const {
    if (window() == this) return bounds();
    Rect r = frame_;
    // Sums the origins of the ancestors below the view that is its own window, so the window's own
    // origin is left out. A view at (10, 5) in a subview at (20, 30) gives (30, 35).
    for (const View* s = superview_; s && s->window() != s; s = s->superview_) {
        r.origin.x += s->frame_.origin.x;
        r.origin.y += s->frame_.origin.y;
    }
    return r;
}

}  // namespace talvor
