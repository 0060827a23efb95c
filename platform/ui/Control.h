// Controls: views that send actions to targets for touch events (target-action), with the
// enabled, highlighted and selected states.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ui/View.h"

namespace talvor {

// Event masks as on the device.
enum ControlEvents : std::uint32_t {
    kControlEventTouchDown = 1u << 0,
    kControlEventTouchDownRepeat = 1u << 1,
    kControlEventTouchDragInside = 1u << 2,
    kControlEventTouchDragOutside = 1u << 3,
    kControlEventTouchDragEnter = 1u << 4,
    kControlEventTouchDragExit = 1u << 5,
    kControlEventTouchUpInside = 1u << 6,
    kControlEventTouchUpOutside = 1u << 7,
    kControlEventTouchCancel = 1u << 8,
    kControlEventValueChanged = 1u << 12,
    kControlEventPrimaryActionTriggered = 1u << 13,
    kControlEventAllTouchEvents = 0x0FFFu,
    kControlEventAllEvents = 0xFFFFFFFFu,
};

// State bits as on the device; Normal is no bit set.
enum ControlState : std::uint32_t {
    kControlStateNormal = 0,
    kControlStateHighlighted = 1u << 0,
    kControlStateDisabled = 1u << 1,
    kControlStateSelected = 1u << 2,
};

class Control : public View {
  public:
    using Action = std::function<void(Control* sender)>;

    using View::View;

    // The target is held by plain pointer, as the device holds it weakly: a target removes
    // itself (removeTarget_action_forControlEvents) before it goes away.
    void addTarget_action_forControlEvents(Object* target, Action action, std::uint32_t events);
    template <class T>
    void addTarget_action_forControlEvents(T* target, void (T::*action)(), std::uint32_t events) {
        addTarget_action_forControlEvents(
            target, [target, action](Control*) { (target->*action)(); }, events);
    }
    // Takes `events` off the target's registrations (nullptr: every target's); a registration
    // left with no event goes.
    void removeTarget_action_forControlEvents(const Object* target, std::uint32_t events);
    // The events any target listens to.
    std::uint32_t allControlEvents() const;

    // Calls, in the order added, the action of every registration for any of `events`. An
    // action may remove the control from the screen: callers keep a reference for the call.
    void sendActionsForControlEvents(std::uint32_t events);

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { selected_ = selected; }
    std::uint32_t state() const;

  private:
    struct Registration {
        const Object* target;
        Action action;
        std::uint32_t events;
    };
    std::vector<Registration> registrations_;
    bool enabled_ = true, highlighted_ = false, selected_ = false;
};

}  // namespace talvor
