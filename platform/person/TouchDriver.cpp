/*
 * Finds and touches views as a person could. isOnScreen() decides whether a view can be reached,
 * and findButton() searches windows from the highest level down. tap() and swipe() fire a
 * control's events or a swipe recognizer directly.
 */
#include "platform/person/TouchDriver.h"

#include <algorithm>

#include "platform/ui/Window.h"

namespace talvor::person {

namespace {

std::shared_ptr<Button> search(const View& view, std::string_view title) {
    const auto& subviews = view.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        // A subview's descendants are searched before the subview itself, and later subviews
        // before earlier ones, so a match nested in the last subview wins.
        if (auto found = search(**it, title)) return found;
        if (auto button = std::dynamic_pointer_cast<Button>(*it)) {
            if (button->currentTitle() == title && TouchDriver::isOnScreen(*button)) return button;
        }
    }
    return nullptr;
}

}  // namespace

bool TouchDriver::isOnScreen(const View& view) {
    if (!view.window()) return false;
    for (const View* v = &view; v; v = v->superview()) {
        // With an alpha of 0.01 on any view up the chain, the view counts as invisible; with 0.02
        // it does not.
        if (v->isHidden() || v->alpha() <= 0.01) return false;
    }
    return true;
}

bool TouchDriver::tap(Control& control) {
    if (!control.isEnabled() || !isOnScreen(control)) return false;
    // Highlighted through the touch-down and cleared before the touch-up inside, like a finger
    // pressing and lifting.
    control.setHighlighted(true);
    control.sendActionsForControlEvents(kControlEventTouchDown);
    control.setHighlighted(false);
    control.sendActionsForControlEvents(kControlEventTouchUpInside);
    return true;
}

std::shared_ptr<Button> TouchDriver::findButton(std::string_view title) {
    auto windows = Window::allWindows();
    // Later windows of the same level are above earlier ones.
    std::stable_sort(windows.begin(), windows.end(), [](const Window* a, const Window* b) {
        return a->windowLevel() < b->windowLevel();
    });
    // Reversing the ascending sort puts the highest level first, and among equal levels the later
    // window.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if ((*it)->isHidden()) continue;
        if (auto found = search(**it, title)) return found;
    }
    return nullptr;
}

bool TouchDriver::tapButton(std::string_view title) {
    auto button = findButton(title);  // kept for the call: the action may take it off screen
    return button && tap(*button);
}

bool TouchDriver::swipe(View& view, std::uint32_t direction) {
    if (!isOnScreen(view)) return false;
    for (View* v = &view; v; v = v->superview()) {
        for (const auto& r : v->gestureRecognizers()) {
            auto swipe = std::dynamic_pointer_cast<SwipeGestureRecognizer>(r);
            // direction is a bit mask that matches on any shared bit. The first match ends the
            // walk with recognize()'s result, even when that is false.
            if (!swipe || !swipe->isEnabled() || !(swipe->direction() & direction)) continue;
            return swipe->recognize();  // `swipe` keeps it alive through its actions
        }
    }
    return false;
}

}  // namespace talvor::person
