// Acts as the web for the headless web views: a page starts answering, loads, finishes with a
// title or fails; a link on it is clicked. Each action applies to the topmost web view on
// screen. The web view asks its navigation delegate on the next turn of the main run loop; the
// driver has those questions asked before it acts and again after (see
// WebView::settleNavigationDecisions), so that what an action caused is decided when it returns.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/WebView.h"
#include "platform/ui/WebViewBackend.h"

namespace talvor::person {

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

    // The page channel, played by the page on screen (its main frame, at the address of the
    // page in the history): a message, and a request (its id, 0 when not accepted).
    static bool post(const std::string& text);
    static std::int64_t request(const std::string& name, const std::string& argumentsJson);
    // The page answers the oldest evaluation it was given: a JSON value, or the error its script
    // ended with. False when none is waiting (or the value is not JSON).
    static bool evaluationResult(std::optional<std::string> json, std::optional<std::string> error);
    // What the page's request promises hear, in order (empty: nothing).
    static void onRequestSettled(HeadlessWebViewBackend::SettledListener listener);
};

}  // namespace talvor::person
