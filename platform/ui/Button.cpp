/*
 * Keeps one title per exact control-state bit set in a map. A lookup falls back to the Normal
 * state's title, and clearing a title erases its key so the fallback applies again.
 */
#include "platform/ui/Button.h"

namespace talvor {

std::shared_ptr<Button> Button::buttonWithType(ButtonType type) {
    return std::make_shared<Button>(type);
}

void Button::setTitle_forState(std::optional<std::string> title, std::uint32_t state) {
    if (title)
        titles_[state] = std::move(*title);
    else
        titles_.erase(state);
}

std::optional<std::string> Button::titleForState(std::uint32_t state) const {
    // The key is the whole combined state, so Highlighted|Selected (5) does not find a title set
    // for Highlighted (1) alone.
    if (auto it = titles_.find(state); it != titles_.end()) return it->second;
    if (auto it = titles_.find(kControlStateNormal); it != titles_.end()) return it->second;
    return std::nullopt;
}

}  // namespace talvor
