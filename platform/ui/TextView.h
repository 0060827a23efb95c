// A view showing lines of text, the newest at the bottom, older ones scrolling away: the console
// game's transcript. Main thread only, like every view.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "platform/ui/View.h"

namespace talvor {

class TextView : public View {
  public:
    using View::View;

    // Adds a line (line breaks inside it start new lines), dropping the oldest beyond
    // maximumLines().
    void appendLine(std::string_view line);
    const std::deque<std::string>& lines() const { return lines_; }
    std::size_t maximumLines() const { return maximumLines_; }
    void setMaximumLines(std::size_t count);

    Color textColor() const { return textColor_; }
    void setTextColor(Color color);
    // Font size in points.
    double fontSize() const { return fontSize_; }
    void setFontSize(double size);

  private:
    void setNeedsDisplay();

    std::deque<std::string> lines_;
    std::size_t maximumLines_ = 200;
    Color textColor_ = Color::blackColor();
    double fontSize_ = 12;
};

}  // namespace talvor
