/*
 * Stores the style and a progress fraction held to the range 0 to 1.
 */
#include "platform/ui/ProgressView.h"

#include <algorithm>
#include <cmath>

namespace talvor {

ProgressView::ProgressView(ProgressViewStyle style) : View(Rect{{0, 0}, {0, 2}}), style_(style) {}

void ProgressView::setProgress_animated(float progress, bool animated) {
    // The NaN check is needed because std::clamp passes NaN through; for example, 1.5 becomes 1
    // and -0.2 becomes 0.
    progress_ = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
    lastAnimated_ = animated;
}

}  // namespace talvor
