// The bookkeeping behind View's animations: which property of which view is moving from what to
// what, on which curve, until when. Views report their changes here; main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvor {

class View;

enum class AnimatedProperty { Alpha, Frame, BackgroundColor };

class ViewAnimations {
  public:
    // Called before a view changes an animatable property. Inside an animation block the change
    // becomes part of that animation (from the value on screen now); outside one it takes
    // effect on screen at once, ending any animation of that property of that view.
    static void willChange(View& view, AnimatedProperty property);
    // Forgets the view's animations (their completions still run).
    static void viewDestroyed(const View& view);
    // How many animations are running (begun and not yet completed).
    static std::size_t runningCount();

    // The timing curve of `options` at `fraction` (0 to 1) of the duration: cubic Bezier curves
    // with the device's control points.
    static double curveValue(std::uint32_t options, double fraction);
};

}  // namespace talvor
