// The desktop's clipboard behind the general pasteboard (X11's CLIPBOARD selection; on Wayland the
// compositor's clipboard, which GTK reaches through the seat): text the game copies can be pasted
// in any other program, and text copied elsewhere reaches the game. A display without a seat has
// no clipboard: writes do nothing and reads find no text (logged once).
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
