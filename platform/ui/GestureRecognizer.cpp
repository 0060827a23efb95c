#include "platform/ui/GestureRecognizer.h"

#include <algorithm>
#include <memory>

#include "platform/ui/View.h"

namespace talvor {

void GestureRecognizer::addTarget_action(Object* target, Action action) {
    if (action) targets_.push_back({target, std::move(action)});
}

void GestureRecognizer::removeTarget_action(const Object* target) {
    std::erase_if(targets_, [target](const Target& t) { return !target || t.target == target; });
}

bool GestureRecognizer::recognize() {
    if (!enabled_ || !view_ || state_ != GestureRecognizerState::Possible) return false;
    state_ = GestureRecognizerState::Recognized;
    // An action may detach this recognizer, remove targets or add new ones: act on the list as
    // it stood when the gesture was made.
    const auto targets = targets_;
    for (const auto& t : targets)
        t.action(this);
    state_ = GestureRecognizerState::Possible;
    return true;
}

// View's recognizer list.

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer) {
    if (!recognizer || recognizer->view_ == this) return;
    if (recognizer->view_) recognizer->view_->removeGestureRecognizer(recognizer.get());
    recognizer->view_ = this;
    gestureRecognizers_.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
    auto it = std::find_if(gestureRecognizers_.begin(), gestureRecognizers_.end(),
                           [recognizer](const auto& r) { return r.get() == recognizer; });
    if (it == gestureRecognizers_.end()) return;
    // Released last: the list may hold the only reference.
    std::shared_ptr<GestureRecognizer> keep = std::move(*it);
    gestureRecognizers_.erase(it);
    keep->view_ = nullptr;
}

}  // namespace talvor
