// What shows the system browser screen (SafariViewController.h). The controller's presentation
// is the model's; a backend shows the address while the controller is presented and reports the
// user's Done through SafariViewController::done on the main thread. Headless: nothing is
// shown, the person driver taps Done.
#pragma once

#include <string_view>

namespace talvor {

class SafariViewController;

class SystemBrowserBackend {
  public:
    static constexpr std::string_view kBackendFamily = "system-browser";
    // Shows nothing; lives for the whole process.
    static SystemBrowserBackend& headless();

    virtual ~SystemBrowserBackend() = default;
    // Main thread. The controller stays valid until browserHidden for it.
    virtual void browserShown(SafariViewController& browser) = 0;
    virtual void browserHidden(SafariViewController& browser) = 0;
};

}  // namespace talvor
