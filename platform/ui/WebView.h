// The web view model: what a page view holds and decides, independent of what shows the pages
// (WebViewBackend.h). Navigations ask the navigation delegate first, asynchronously as on the
// device (the answer is looked at on a later turn of the main run loop); links that ask for a new
// window go to the interface delegate; committed pages make a real back-forward history. Title,
// address, progress and loading state are observable by key (key-value observation). Main thread
// only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/KeyValueObserving.h"
#include "platform/foundation/URL.h"
#include "platform/ui/PageChannel.h"
#include "platform/ui/View.h"

namespace talvor {

class WebView;

// The default configuration; nothing in it is changed by this system.
struct WebViewConfiguration {};
struct WindowFeatures {};

struct FrameInfo {
    bool mainFrame = true;
    URLRequest request;
};

enum class NavigationType : int {
    LinkActivated = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = -1,
};

struct NavigationAction {
    URLRequest request;
    NavigationType navigationType = NavigationType::Other;
    std::optional<FrameInfo> sourceFrame;
    // Absent when the page asks for a new window.
    std::optional<FrameInfo> targetFrame;
};

enum class NavigationActionPolicy : int { Cancel = 0, Allow = 1 };

// One main-frame load, as the delegates see it.
class Navigation : public Object {
  public:
    explicit Navigation(URLRequest request) : request_(std::move(request)) {}
    const URLRequest& request() const { return request_; }

  private:
    URLRequest request_;
};

struct BackForwardItem {
    URL url;
    std::string title;
};

// Held by plain pointer (the device holds it weakly): a delegate clears itself before it goes.
class WebNavigationDelegate {
  public:
    using DecisionHandler = std::function<void(NavigationActionPolicy)>;
    virtual ~WebNavigationDelegate() = default;

    // Every navigation (the first load, links, back and forward, frames inside the page, new
    // windows) asks here. The handler may be called now or later; only its first call counts,
    // and a navigation superseded or stopped in between ignores it. The default allows.
    virtual void webView_decidePolicyForNavigationAction_decisionHandler(
        WebView* webView, const NavigationAction& action, DecisionHandler decisionHandler) {
        (void)webView;
        (void)action;
        decisionHandler(NavigationActionPolicy::Allow);
    }
    virtual void webView_didStartProvisionalNavigation(WebView*, Navigation*) {}
    virtual void webView_didCommitNavigation(WebView*, Navigation*) {}
    virtual void webView_didFailProvisionalNavigation(WebView*, Navigation*, const Error&) {}
    virtual void webView_didFinishNavigation(WebView*, Navigation*) {}
    virtual void webView_didFailNavigation(WebView*, Navigation*, const Error&) {}
};

class WebUIDelegate {
  public:
    virtual ~WebUIDelegate() = default;
    // An allowed navigation asks for a new window. A web view returned here loads the request;
    // none (the default) means no new window opens.
    virtual std::shared_ptr<WebView>
    webView_createWebViewWithConfiguration_forNavigationAction_windowFeatures(
        WebView* webView, const WebViewConfiguration& configuration, const NavigationAction& action,
        const WindowFeatures& features) {
        (void)webView;
        (void)configuration;
        (void)action;
        (void)features;
        return nullptr;
    }
};

class WebView : public View {
  public:
    explicit WebView(Rect frame = {}, WebViewConfiguration configuration = {});
    ~WebView() override;

    const WebViewConfiguration& configuration() const { return configuration_; }
    WebNavigationDelegate* navigationDelegate() const;
    void setNavigationDelegate(WebNavigationDelegate* delegate);
    WebUIDelegate* UIDelegate() const;
    void setUIDelegate(WebUIDelegate* delegate);

    // Starts a main-frame navigation (it supersedes one not yet decided or not yet finished);
    // nullptr when the request has no address, which loads nothing.
    std::shared_ptr<Navigation> loadRequest(const URLRequest& request);
    // Shows `html` as a page at `baseURL` ("about:blank" when absent): a navigation like any
    // other, asked of the delegate.
    std::shared_ptr<Navigation> loadHTMLString_baseURL(const std::string& html,
                                                       const std::optional<URL>& baseURL);
    // Stops the current navigation and drops every one not yet decided. The delegates hear
    // nothing of it; the address goes back to the page on screen.
    void stopLoading();
    // Navigations to the previous or next history item; nullptr when there is none.
    std::shared_ptr<Navigation> goBack();
    std::shared_ptr<Navigation> goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    // Committed pages, oldest first, and the one on screen (-1 before the first commit).
    const std::vector<BackForwardItem>& backForwardList() const;
    int currentItemIndex() const;

    // The page's title ("" while it has none), absent before the first page.
    std::optional<std::string> title() const;
    // The page's address, or the one being started; absent before the first.
    std::optional<URL> url() const;
    double estimatedProgress() const;
    bool isLoading() const;

    // What the pages and the game say to each other (PageChannel.h). A new page on screen ends
    // what the one before left open.
    PageChannel& channel() { return *channel_; }

    // Observable keys: "estimatedProgress", "title", "URL", "loading".
    void addObserver_forKeyPath_options_context(KeyValueObserver* observer,
                                                const std::string& keyPath, std::uint32_t options,
                                                void* context);
    void removeObserver_forKeyPath(KeyValueObserver* observer, const std::string& keyPath);
    std::size_t observerCount(const std::string& keyPath) const;

    // The web's side: what the page does, reported by the backend (the headless driver plays
    // it). Each returns false when there is nothing it applies to.
    enum class LinkTarget { SameFrame, NewWindow, SubFrame };
    // The allowed navigation starts and its first response commits the page.
    bool pageStarted();
    // Load progress, 0 to 1 (held to the range; not a number is refused).
    bool pageProgressed(double progress);
    // The page finished loading: full progress, then its title (absent: the title remembered
    // for a page revisited through the history, else none), then the delegate hears of it.
    // Starts the navigation first if the web skipped that.
    bool pageFinished(std::optional<std::string> title);
    // The navigation failed (before or after it committed).
    bool pageFailed(const Error& error);
    // A link or script on the page on screen asks to navigate (a new window, the page itself or
    // a frame inside it). False without a page or without an address.
    bool linkActivated(const URLRequest& request, LinkTarget target);
    // The page navigated its main frame on its own (a link, a script, a form, a redirect) after
    // the navigation delegate allowed it where the web asked: the navigation becomes the pending
    // one, waiting for the web, without asking again. Null without an address.
    std::shared_ptr<Navigation> pageNavigated(const URLRequest& request);
    // The page on screen changed its title (a script, or a title the web reported late). False
    // before the first page.
    bool pageTitleChanged(const std::string& title);
    // Whether a main-frame navigation was allowed and waits for the web, or has started.
    bool hasPendingNavigation() const;
    // Asks the delegate now about the navigations still waiting for its decision (they are
    // otherwise asked on the next turn of the main run loop), and about those its answers
    // cause: the web answers only what was decided.
    void settleNavigationDecisions();

  private:
    struct State;
    enum class Kind { Request, HTML, BackForward };
    void request(NavigationAction action, Kind kind, std::shared_ptr<Navigation> navigation,
                 std::string html = {}, int historyIndex = -1);
    std::shared_ptr<Navigation> goToHistoryIndex(int index);

    WebViewConfiguration configuration_;
    std::shared_ptr<State> state_;
    std::unique_ptr<PageChannel> channel_;
};

}  // namespace talvor
