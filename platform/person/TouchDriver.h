// Acts as the user's finger on the headless screen: taps controls and makes swipes.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"

namespace talvor::person {

class TouchDriver {
  public:
    // Whether a person could touch the view: in a window, and neither it nor a view above it
    // hidden or (nearly) transparent.
    static bool isOnScreen(const View& view);
    // A touch down and up inside the control. False when it is disabled or not on screen.
    static bool tap(Control& control);
    // The topmost button on screen whose current title is `title` (highest window level first,
    // then the later window, then the later subview), or nullptr.
    static std::shared_ptr<Button> findButton(std::string_view title);
    static bool tapButton(std::string_view title);
    // A swipe across the view in `direction`: the first enabled swipe recognizer for it, on the
    // view or else on the nearest view above it, acts. False when none does.
    static bool swipe(View& view, std::uint32_t direction = kSwipeDirectionRight);
};

}  // namespace talvor::person
