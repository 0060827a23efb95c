// Acts as the web for the headless web views: a page starts answering, loads, finishes with a
// title or fails; a link on it is clicked. Each action applies to the topmost web view on
// screen. The web view asks its navigation delegate on the next turn of the main run loop; the
// driver has those questions asked before it acts and again after (see
// WebView::settleNavigationDecisions), so that what an action caused is decided when it returns.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/WebView.h"

namespace talvor::testing {

class WebDriver {
  public:
    // The topmost web view on screen, or nullptr.
    static std::shared_ptr<WebView> webView();

    // Each is false when there is no web view on screen or nothing it applies to (no allowed
    // navigation waiting or running; for a link, no page or an address the parser refuses).
    static bool started();
    static bool progress(double value);
    static bool finished(std::optional<std::string> title);
    static bool failed();
    // The page on screen sets its title (a script, or a title the web reports late).
    static bool titleChanged(const std::string& title);
    static bool clickLink(const std::string& url,
                          WebView::LinkTarget target = WebView::LinkTarget::SameFrame);
    // A rightward swipe across the page.
    static bool swipe();
};

}  // namespace talvor::testing
