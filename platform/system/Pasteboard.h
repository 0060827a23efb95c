// The general pasteboard: text kept in process, or on the desktop the desktop's clipboard
// (PasteboardBackend.h). Any thread may use it.
#pragma once

#include <atomic>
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
    // How many times this process replaced the contents; the driver reads it to see whether a
    // write happened.
    unsigned long changeCount() const;

  private:
    Pasteboard() = default;
    std::atomic<unsigned long> changeCount_{0};
};

}  // namespace talvor
