#include "platform/system/Pasteboard.h"

namespace talvor {

Pasteboard& Pasteboard::generalPasteboard() {
    static Pasteboard pasteboard;
    return pasteboard;
}

std::optional<std::string> Pasteboard::string() const {
    std::lock_guard lock(mutex_);
    return text_;
}

void Pasteboard::setString(std::string text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
    ++changeCount_;
}

void Pasteboard::clear() {
    std::lock_guard lock(mutex_);
    text_.reset();
    ++changeCount_;
}

void Pasteboard::setNonTextItem() {
    clear();
}

unsigned long Pasteboard::changeCount() const {
    std::lock_guard lock(mutex_);
    return changeCount_;
}

}  // namespace talvor
