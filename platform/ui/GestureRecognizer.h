// Gesture recognizers: attached to a view, they call their targets' actions when the gesture they
// watch for is made on it. On the headless backend the touch driver makes the gestures
// (platform/person/TouchDriver.h).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/runtime/Object.h"

namespace talvor {

class View;

// States as on the device; a discrete gesture goes from Possible to Recognized (Ended) and back.
enum class GestureRecognizerState : int {
    Possible = 0,
    Began = 1,
    Changed = 2,
    Ended = 3,
    Cancelled = 4,
    Failed = 5,
    Recognized = Ended,
};

class GestureRecognizer : public Object {
  public:
    using Action = std::function<void(GestureRecognizer* sender)>;

    GestureRecognizer() = default;
    // initWithTarget:action: with a member function of the target.
    template <class T>
    GestureRecognizer(T* target, void (T::*action)()) {
        addTarget_action(target, action);
    }
    ~GestureRecognizer() override = default;
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    // The target is held by plain pointer, as the device holds it weakly: a target removes
    // itself (removeTarget_action) or detaches the recognizer before it goes away.
    void addTarget_action(Object* target, Action action);
    template <class T>
    void addTarget_action(T* target, void (T::*action)()) {
        addTarget_action(target, [target, action](GestureRecognizer*) { (target->*action)(); });
    }
    // Removes every action of `target` (nullptr: of every target).
    void removeTarget_action(const Object* target);

    // The view the recognizer is attached to, or nullptr.
    View* view() const { return view_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    GestureRecognizerState state() const { return state_; }

    // The gesture was made: a recognizer that is enabled and attached calls each action once,
    // in the order added, with state Recognized, then goes back to Possible. False when it did
    // not act. Backends and the touch driver call it.
    bool recognize();

  private:
    friend class View;
    struct Target {
        const Object* target;
        Action action;
    };
    std::vector<Target> targets_;
    View* view_ = nullptr;
    bool enabled_ = true;
    GestureRecognizerState state_ = GestureRecognizerState::Possible;
};

// Directions as on the device; a recognizer may accept several.
enum SwipeGestureRecognizerDirection : std::uint32_t {
    kSwipeDirectionRight = 1u << 0,
    kSwipeDirectionLeft = 1u << 1,
    kSwipeDirectionUp = 1u << 2,
    kSwipeDirectionDown = 1u << 3,
};

class SwipeGestureRecognizer : public GestureRecognizer {
  public:
    SwipeGestureRecognizer() = default;
    template <class T>
    SwipeGestureRecognizer(T* target, void (T::*action)()) : GestureRecognizer(target, action) {}

    // Rightward unless set.
    std::uint32_t direction() const { return direction_; }
    void setDirection(std::uint32_t direction) { direction_ = direction; }

  private:
    std::uint32_t direction_ = kSwipeDirectionRight;
};

}  // namespace talvor
