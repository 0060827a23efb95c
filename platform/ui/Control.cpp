/*
 * Keeps target-action registrations as a list of target, action and event-mask entries. Adding
 * appends an entry, removing clears mask bits and drops entries left at zero, and sending fires
 * the matching entries from a copy of the list. state() turns the three flags into state bits.
 */
#include "platform/ui/Control.h"

namespace talvor {

void Control::addTarget_action_forControlEvents(Object* target, Action action,
                                                std::uint32_t events) {
    if (action && events) registrations_.push_back({target, std::move(action), events});
}

void Control::removeTarget_action_forControlEvents(const Object* target, std::uint32_t events) {
    for (auto& r : registrations_) {
        // A null target strips the events from every entry. For example, removing TouchDown from
        // an entry for TouchDown|TouchUpInside (0x41) leaves 0x40, so that entry stays.
        if (!target || r.target == target) r.events &= ~events;
    }
    std::erase_if(registrations_, [](const Registration& r) { return r.events == 0; });
}

std::uint32_t Control::allControlEvents() const {
    std::uint32_t all = 0;
    for (const auto& r : registrations_)
        all |= r.events;
    return all;
}

void Control::sendActionsForControlEvents(std::uint32_t events) {
    // Actions may change the registrations: act on them as they stood.
    const auto registrations = registrations_;
    for (const auto& r : registrations) {
        if (r.events & events) r.action(this);
    }
}

std::uint32_t Control::state() const {
    std::uint32_t s = kControlStateNormal;
    if (highlighted_) s |= kControlStateHighlighted;
    if (!enabled_) s |= kControlStateDisabled;
    if (selected_) s |= kControlStateSelected;
    return s;
}

}  // namespace talvor
