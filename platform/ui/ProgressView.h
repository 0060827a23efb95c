// Progress views: a bar filled to a fraction, with a track and a progress colour.
#pragma once

#include <optional>

#include "platform/ui/View.h"

namespace talvor {

enum class ProgressViewStyle : int { Default = 0, Bar = 1 };

class ProgressView : public View {
  public:
    // initWithProgressViewStyle: an empty frame of the style's height (2 points for both).
    explicit ProgressView(ProgressViewStyle style = ProgressViewStyle::Default);

    ProgressViewStyle progressViewStyle() const { return style_; }

    // The fraction shown, 0 to 1 (values outside are held to the range, not a number is 0).
    float progress() const { return progress_; }
    void setProgress(float progress) { setProgress_animated(progress, false); }
    void setProgress_animated(float progress, bool animated);
    // Whether the last change asked to move the bar smoothly.
    bool lastChangeAnimated() const { return lastAnimated_; }

    // nullopt: the system's colour (tint colour for progress, a light grey track).
    std::optional<Color> progressTintColor() const { return progressTint_; }
    void setProgressTintColor(std::optional<Color> color) { progressTint_ = color; }
    std::optional<Color> trackTintColor() const { return trackTint_; }
    void setTrackTintColor(std::optional<Color> color) { trackTint_ = color; }

  private:
    ProgressViewStyle style_;
    float progress_ = 0;
    bool lastAnimated_ = false;
    std::optional<Color> progressTint_, trackTint_;
};

}  // namespace talvor
