/*
 * Keeps a bounded deque of text lines and its styling, and asks the screen backend to redraw the
 * view's window after each change.
 */
#include "platform/ui/TextView.h"

#include <string_view>

#include "platform/runtime/Backend.h"
#include "platform/ui/ScreenBackend.h"
#include "platform/ui/Window.h"

namespace talvor {

void TextView::appendLine(std::string_view line) {
    // "a\nb" adds "a" and then "b"; a trailing newline, as in "a\n", adds a final empty line.
    for (;;) {
        const auto end = line.find('\n');
        lines_.emplace_back(line.substr(0, end));
        if (end == std::string_view::npos) break;
        line.remove_prefix(end + 1);
    }
    // The oldest lines are dropped first; a maximum of 0 keeps the deque empty.
    while (lines_.size() > maximumLines_)
        lines_.pop_front();
    setNeedsDisplay();
}

void TextView::setMaximumLines(std::size_t count) {
    maximumLines_ = count;
    while (lines_.size() > maximumLines_)
        lines_.pop_front();
    setNeedsDisplay();
}

void TextView::setTextColor(Color color) {
    textColor_ = color;
    setNeedsDisplay();
}

void TextView::setFontSize(double size) {
    fontSize_ = size;
    setNeedsDisplay();
}

void TextView::setNeedsDisplay() {
    // A view that is not in a window has nothing on screen to redraw.
    if (Window* shownIn = window()) Backend::get<ScreenBackend>().windowNeedsDisplay(*shownIn);
}

}  // namespace talvor
