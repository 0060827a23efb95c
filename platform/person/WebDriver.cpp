/*
 * Plays the web and the page for the topmost web view. webView() ranks windows as the touch driver
 * does and takes the first web view on screen. The load, link and swipe actions run through
 * onWebView(), so navigation decisions are settled around them. post(), request() and
 * evaluationResult() use the page channel at the current history item's address, without that
 * settling.
 */
#include "platform/person/WebDriver.h"

#include <algorithm>

#include "platform/person/TouchDriver.h"
#include "platform/ui/Window.h"

namespace talvor::person {

namespace {

std::shared_ptr<WebView> search(const View& view) {
    const auto& subviews = view.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        // A web view is taken before its own subviews are searched, so an outer web view wins over
        // one nested in it; later subviews still come first.
        if (auto web = std::dynamic_pointer_cast<WebView>(*it)) {
            if (TouchDriver::isOnScreen(*web)) return web;
        }
        if (auto found = search(**it)) return found;
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<WebView> WebDriver::webView() {
    auto windows = Window::allWindows();
    std::stable_sort(windows.begin(), windows.end(), [](const Window* a, const Window* b) {
        return a->windowLevel() < b->windowLevel();
    });
    // Highest window level first, and the later window among equal levels; hidden windows are
    // skipped.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if ((*it)->isHidden()) continue;
        if (auto found = search(**it)) return found;
    }
    return nullptr;
}

namespace {

// Runs one action of the web on the topmost web view, with the delegate's decisions settled
// before (the web answers only what was allowed) and after (what the action asked for is
// decided when the driver returns). The web view is kept alive through the delegates' calls.
template <class Action>
bool onWebView(Action&& action) {
    auto web = WebDriver::webView();
    if (!web) return false;
    // Settling first means the action meets only navigations the delegate already allowed.
    web->settleNavigationDecisions();
    const bool acted = action(*web);
    web->settleNavigationDecisions();
    return acted;
}

}  // namespace

bool WebDriver::started() {
    return onWebView([](WebView& web) { return web.pageStarted(); });
}

bool WebDriver::progress(double value) {
    return onWebView([value](WebView& web) { return web.pageProgressed(value); });
}

bool WebDriver::finished(std::optional<std::string> title) {
    return onWebView([&](WebView& web) { return web.pageFinished(std::move(title)); });
}

bool WebDriver::titleChanged(const std::string& title) {
    return onWebView([&](WebView& web) { return web.pageTitleChanged(title); });
}

bool WebDriver::failed() {
    return onWebView([](WebView& web) {
        // Every failure is reported with the same fixed timeout error.
        return web.pageFailed({"NSURLErrorDomain", -1001, "The request timed out."});
    });
}

bool WebDriver::clickLink(const std::string& url, WebView::LinkTarget target) {
    auto parsed = URL::URLWithString(url);
    // An address the URL parser refuses fails here, before any web view is looked up.
    if (!parsed) return false;
    return onWebView([&](WebView& web) {
        return web.linkActivated(URLRequest::requestWithURL(parsed), target);
    });
}

bool WebDriver::swipe() {
    // Runs through onWebView(), so any navigation the swipe's action causes is decided before this
    // returns.
    return onWebView([](WebView& web) { return TouchDriver::swipe(web, kSwipeDirectionRight); });
}

namespace {

// The address of the page on screen, as the page has it; empty without a page.
std::string pageAddress(const WebView& web) {
    const int index = web.currentItemIndex();
    // Any negative index gives an empty address. Index 2, for example, reads the third history
    // entry's address.
    if (index < 0) return {};
    return web.backForwardList()[static_cast<std::size_t>(index)].url.absoluteString();
}

}  // namespace

bool WebDriver::post(const std::string& text) {
    auto web = webView();
    // Unlike the load actions, no navigation decisions are settled around the channel calls.
    return web && web->channel().pagePosted(text, pageAddress(*web), true);
}

std::int64_t WebDriver::request(const std::string& name, const std::string& argumentsJson) {
    auto web = webView();
    return web ? web->channel().pageRequested(name, argumentsJson, pageAddress(*web), true) : 0;
}

bool WebDriver::evaluationResult(std::optional<std::string> json,
                                 std::optional<std::string> error) {
    auto web = webView();
    if (!web) return false;
    const std::int64_t id = web->channel().oldestPendingEvaluation();
    // oldestPendingEvaluation() gives 0 when nothing waits, and the && then skips
    // evaluationFinished().
    return id && web->channel().evaluationFinished(id, std::move(json), std::move(error));
}

void WebDriver::onRequestSettled(HeadlessWebViewBackend::SettledListener listener) {
    HeadlessWebViewBackend::setSettledListener(std::move(listener));
}

}  // namespace talvor::person
