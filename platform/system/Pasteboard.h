// The general pasteboard, kept in process. Any thread may use it.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace talvor {

class Pasteboard {
  public:
    static Pasteboard& generalPasteboard();

    // The text on the pasteboard; nullopt when it is empty or holds something that is not text.
    std::optional<std::string> string() const;
    // Replaces the contents with this text.
    void setString(std::string text);

    // Driver hooks: empty the pasteboard, or put a non-text item (an image, say) on it.
    void clear();
    void setNonTextItem();
    // How many times the contents were replaced; the driver reads it to see whether a write
    // happened.
    unsigned long changeCount() const;

  private:
    Pasteboard() = default;
    mutable std::mutex mutex_;
    std::optional<std::string> text_;
    unsigned long changeCount_ = 0;
};

}  // namespace talvor
