// The desktop's clipboard (the CLIPBOARD selection) behind the general pasteboard: text the game
// copies can be pasted in any other program, and text copied elsewhere reaches the game.
#pragma once

#include "platform/system/PasteboardBackend.h"

namespace talvor::desktop {

class DesktopClipboard final : public PasteboardBackend {
  public:
    std::optional<std::string> readString() override;
    void writeString(const std::string& text) override;
    void clear() override;
};

}  // namespace talvor::desktop
