// What a web view needs from whatever really shows pages. The web view model (WebView.h) keeps
// every state (history, title, progress, the delegates' decisions); a backend only fetches and
// shows what the model allowed, and reports what the page did through the web view's page
// events (WebView::pageStarted and the others), on the main thread.
//
// Headless (the default, every test): nothing is fetched. A navigation waits until the driver
// (platform/person/WebDriver.h) plays the web's answer; HTML text is shown at once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/URL.h"

namespace talvor {

class WebView;

class WebViewBackend {
  public:
    static constexpr std::string_view kBackendFamily = "web-view";
    // HeadlessWebViewBackend below; lives for the whole process.
    static WebViewBackend& headless();

    virtual ~WebViewBackend() = default;

    // A main-frame navigation the model allowed: fetch the address and show the page.
    virtual void load(WebView& view, const URLRequest& request) = 0;
    // HTML text to show as a page whose address is `baseURL` ("about:blank" when absent).
    virtual void loadHTML(WebView& view, const std::string& html,
                          const std::optional<URL>& baseURL) = 0;
    // Stop fetching for `view`; report nothing more for what was being fetched.
    virtual void stop(WebView& view) = 0;
    // `view` is being destroyed: drop everything kept for it.
    virtual void webViewDestroyed(WebView& view) = 0;

    // The page channel (PageChannel.h). Runs `script` in the page on screen of `view`; the
    // result or error comes back through view.channel().evaluationFinished, on the main thread.
    // Headless: the evaluation waits for the driver.
    virtual void evaluate(WebView& view, std::int64_t evaluationId, const std::string& script) = 0;
    // Settles the page's promise of request `requestId`: resolved with the JSON value `text`, or
    // rejected with an Error whose message is `text`. A request of a page no longer on screen
    // has no promise left to settle.
    virtual void settleRequest(WebView& view, std::int64_t requestId, bool success,
                               const std::string& text) = 0;
    // Settles many requests of `view` alike (the page went away, the browser closed): a backend
    // that can, does it in one step.
    virtual void settleRequests(WebView& view, const std::vector<std::int64_t>& requestIds,
                                bool success, const std::string& text) {
        for (std::int64_t id : requestIds)
            settleRequest(view, id, success, text);
    }
};

class HeadlessWebViewBackend : public WebViewBackend {
  public:
    void load(WebView& view, const URLRequest& request) override;
    // Local text needs no network: the page starts, reaches full progress and finishes, with
    // an empty title, before this returns.
    void loadHTML(WebView& view, const std::string& html,
                  const std::optional<URL>& baseURL) override;
    void stop(WebView& view) override;
    void webViewDestroyed(WebView& view) override;
    // The evaluation waits for the driver's answer (WebDriver::evaluationResult).
    void evaluate(WebView& view, std::int64_t evaluationId, const std::string& script) override;
    // What the page's promises hear goes to the listener (the headless driver's), in order.
    void settleRequest(WebView& view, std::int64_t requestId, bool success,
                       const std::string& text) override;
    using SettledListener =
        std::function<void(std::int64_t requestId, bool success, const std::string& text)>;
    static void setSettledListener(SettledListener listener);
};

}  // namespace talvor
