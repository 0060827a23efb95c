// Labels: a view that shows one text.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/View.h"

namespace talvor {

enum class TextAlignment : int { Left = 0, Center = 1, Right = 2, Justified = 3, Natural = 4 };

class Label : public View {
  public:
    using View::View;

    // No text (nullopt) until set; an empty text is a text.
    const std::optional<std::string>& text() const { return text_; }
    void setText(std::optional<std::string> text) { text_ = std::move(text); }

    // The device's defaults: black, natural alignment, the 17-point system font, one line.
    Color textColor() const { return textColor_; }
    void setTextColor(Color color) { textColor_ = color; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; }
    double fontSize() const { return fontSize_; }
    void setFontSize(double size) { fontSize_ = size; }
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines) { numberOfLines_ = lines; }

  private:
    std::optional<std::string> text_;
    Color textColor_ = Color::blackColor();
    TextAlignment alignment_ = TextAlignment::Natural;
    double fontSize_ = 17;
    int numberOfLines_ = 1;
};

}  // namespace talvor
