/*
 * Tells the system-browser backend when a controller goes on and off screen. The shown_ flag pairs
 * each browserShown with exactly one browserHidden, which comes from dismissal or from the
 * destructor. The headless backend ignores both calls.
 */
#include "platform/ui/SafariViewController.h"

#include "platform/runtime/Backend.h"
#include "platform/ui/SystemBrowserBackend.h"

namespace talvor {
namespace {

class HeadlessSystemBrowser final : public SystemBrowserBackend {
  public:
    void browserShown(SafariViewController&) override {}
    void browserHidden(SafariViewController&) override {}
};

}  // namespace

SystemBrowserBackend& SystemBrowserBackend::headless() {
    static auto* backend = new HeadlessSystemBrowser;
    return *backend;
}

// A controller destroyed while still presented is reported hidden here, ending the backend's use
// of it.
SafariViewController::~SafariViewController() {
    if (shown_) Backend::get<SystemBrowserBackend>().browserHidden(*this);
}

void SafariViewController::didPresent() {
    shown_ = true;
    Backend::get<SystemBrowserBackend>().browserShown(*this);
}

void SafariViewController::didDismiss() {
    // A dismissal without a presentation, or a repeated one, sends no second browserHidden.
    if (!shown_) return;
    shown_ = false;
    Backend::get<SystemBrowserBackend>().browserHidden(*this);
}

}  // namespace talvor
