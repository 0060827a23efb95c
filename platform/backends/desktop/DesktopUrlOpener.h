// Opening addresses on the desktop: the desktop's default handler for the address's scheme
// (g_app_info_launch_default_for_uri; never a shell). The app's own settings address opens the
// settings window instead. Local files and texts without a scheme are refused here as well as
// by the application's check before it.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/UrlOpenerBackend.h"

namespace talvor::desktop {

class DesktopUrlOpener final : public UrlOpenerBackend {
  public:
    explicit DesktopUrlOpener(std::function<void()> openSettings)
        : openSettings_(std::move(openSettings)) {}

    bool open(const std::string& address) override;

  private:
    std::function<void()> openSettings_;
};

}  // namespace talvor::desktop
