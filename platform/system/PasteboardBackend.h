// Where the general pasteboard keeps its text: in process (headless), or the desktop's clipboard
// that other programs read and write too.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace talvor {

class PasteboardBackend {
  public:
    static constexpr std::string_view kBackendFamily = "pasteboard";
    // Kept in process.
    static PasteboardBackend& headless();

    virtual ~PasteboardBackend() = default;
    // The text on the pasteboard; nullopt when it is empty or holds something that is not text.
    // Any thread.
    virtual std::optional<std::string> readString() = 0;
    // Replaces the contents with this text. Any thread.
    virtual void writeString(const std::string& text) = 0;
    // Empties the pasteboard. Any thread.
    virtual void clear() = 0;
};

}  // namespace talvor
