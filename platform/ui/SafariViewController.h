// The system browser screen: a presented controller that shows one address with the system's
// own browser and its own controls. The app cannot read what the user does in it; the user
// closes it (the headless device: the person driver; the desktop: its window's Done button).
// What shows it is the family's backend (SystemBrowserBackend.h).
#pragma once

#include <cctype>
#include <memory>
#include <string>

#include "platform/foundation/URL.h"
#include "platform/ui/ViewController.h"

namespace talvor {

class SafariViewController : public ViewController {
  public:
    explicit SafariViewController(URL url) : url_(std::move(url)) {}
    ~SafariViewController() override;
    // Only web addresses: the device throws for any other scheme; here the screen is simply not
    // made (nullptr).
    static std::shared_ptr<SafariViewController> initWithURL(URL url) {
        std::string scheme = url.scheme();
        for (char& c : scheme)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (scheme != "http" && scheme != "https") return nullptr;
        return std::make_shared<SafariViewController>(std::move(url));
    }

    const URL& url() const { return url_; }

    // The user tapped the screen's Done button: it is dismissed. False when it is not on screen.
    // Main thread.
    bool done() {
        if (!presentingViewController()) return false;
        presentingViewController()->dismissViewControllerAnimated_completion(true);
        return true;
    }

  protected:
    void didPresent() override;
    void didDismiss() override;

  private:
    URL url_;
    bool shown_ = false;
};

}  // namespace talvor
