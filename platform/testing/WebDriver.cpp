/*
 * Finds the topmost web view on screen and forwards each simulated web event to it. Each action
 * returns false when there is no such view or the view rejects the event.
 */
#include "platform/testing/WebDriver.h"

#include <algorithm>

#include "platform/testing/TouchDriver.h"
#include "platform/ui/Window.h"

namespace talvor::testing {

namespace {

// Depth-first, last subview first, returning the first web view on screen. A web view that is not
// on screen is still searched for web views nested inside it.
std::shared_ptr<WebView> search(const View& view) {
    const auto& subviews = view.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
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
    // The stable sort keeps windows of equal level in list order, so the reverse walk tries the
    // highest level first and, among equals, the later-listed window.
    std::stable_sort(windows.begin(), windows.end(), [](const Window* a, const Window* b) {
        return a->windowLevel() < b->windowLevel();
    });
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if ((*it)->isHidden()) continue;
        if (auto found = search(**it)) return found;
    }
    return nullptr;
}

// Each action keeps the web view alive through the delegates' calls it causes.

bool WebDriver::started() {
    auto web = webView();
    return web && web->pageStarted();
}

bool WebDriver::progress(double value) {
    auto web = webView();
    return web && web->pageProgressed(value);
}

bool WebDriver::finished(std::optional<std::string> title) {
    auto web = webView();
    return web && web->pageFinished(std::move(title));
}

bool WebDriver::failed() {
    auto web = webView();
    // Always reports the same timeout error, whatever the page was doing.
    return web && web->pageFailed({"NSURLErrorDomain", -1001, "The request timed out."});
}

bool WebDriver::clickLink(const std::string& url, WebView::LinkTarget target) {
    auto web = webView();
    auto parsed = URL::URLWithString(url);
    // A URL the parser refuses yields false without reaching the view.
    return web && parsed && web->linkActivated(URLRequest::requestWithURL(parsed), target);
}

bool WebDriver::swipe() {
    auto web = webView();
    return web && TouchDriver::swipe(*web, kSwipeDirectionRight);
}

}  // namespace talvor::testing
