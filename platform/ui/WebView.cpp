/*
 * Keeps the web view's navigation state in one shared State object and moves each main-frame load
 * through four stages: request, the delegate's decision, the backend load, and the page events the
 * backend reports. request queues a question for the navigation delegate and asks it on a later
 * main run loop turn, or at once through settleNavigationDecisions. The handler's answer reaches
 * State::decided, which records the pending navigation and calls the backend. pageStarted,
 * pageFinished and pageFailed then commit to history, update the observable keys and tell the
 * delegate, checking after each outside call that the same navigation is still pending. Tickets
 * and a generation counter let stopLoading and newer loads make older answers stale.
 */
#include "platform/ui/WebView.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "platform/dispatch/RunLoop.h"
#include "platform/runtime/Backend.h"
#include "platform/ui/WebViewBackend.h"

namespace talvor {

namespace {

// Absent text becomes an empty Value and present text its string, as handed to key-value
// observers.
Value valueOf(const std::optional<std::string>& text) {
    return text ? Value(*text) : Value();
}

// A URL is reported to observers by its absolute string; absent gives an empty Value.
Value valueOf(const std::optional<URL>& url) {
    return url ? Value(url->absoluteString()) : Value();
}

}  // namespace

// Shared so that queued questions and decision handlers can capture it weakly and find, after the
// view is gone, nothing left to act on.
struct WebView::State {
    enum class Phase { Waiting, Committed };
    // The one main-frame navigation the model waits on, either allowed but not started (Waiting)
    // or committed to history (Committed); historyIndex is the target item of a back-forward move,
    // -1 otherwise.
    struct Pending {
        std::shared_ptr<Navigation> navigation;
        NavigationAction action;
        Kind kind;
        int historyIndex;
        Phase phase;
    };

    WebView* view;  // cleared when the view goes; decisions that arrive later are dropped
    WebNavigationDelegate* navigationDelegate = nullptr;
    WebUIDelegate* uiDelegate = nullptr;
    // Set by an allowed main-frame decision or by pageNavigated, and cleared when the page
    // finishes, fails or is stopped, or when the view is destroyed.
    std::optional<Pending> pending;
    // The latest main-frame request; a decision for an older one is stale.
    std::uint64_t ticket = 0;
    std::uint64_t awaiting = 0;  // ticket of a main-frame request still being decided
    // Bumped by stopLoading: every decision asked before it is dropped.
    std::uint64_t generation = 0;
    // Committed pages; current indexes the one on screen and stays -1 while history is empty.
    std::vector<BackForwardItem> history;
    int current = -1;
    std::optional<std::string> title;
    std::optional<URL> url;
    double progress = 0;
    bool loading = false;
    KeyValueObservers observers;
    // Requests whose delegate question is still to be asked, oldest first.
    std::deque<std::function<void()>> undecided;

    explicit State(WebView* v) : view(v) {}

    // Asks about every waiting request, including those that the answers make.
    void askDelegate() {
        // Each question is moved out before it runs, so one that queues another is asked later in
        // this same loop, and none is asked twice.
        while (!undecided.empty()) {
            auto ask = std::move(undecided.front());
            undecided.pop_front();
            ask();
        }
    }

    // Page events check this after every delegate or observer call and return early once another
    // navigation has replaced or stopped this one.
    bool isCurrent(const std::shared_ptr<Navigation>& navigation) const {
        return view && pending && pending->navigation == navigation;
    }

    // Unknown keys give an empty Value; this supplies the key's current value when an observer is
    // added.
    Value valueForKey(std::string_view key) const {
        if (key == "estimatedProgress") return Value(progress);
        if (key == "title") return valueOf(title);
        if (key == "URL") return valueOf(url);
        if (key == "loading") return Value(loading);
        return Value();
    }

    // Each setter announces a real change only.
    void setProgress(double p) {
        // An exact comparison: pageFinished's setProgress(1.0) notifies only when progress was not
        // already 1.
        if (p == progress) return;
        const Value old(progress);
        progress = p;
        observers.didChange(view, "estimatedProgress", old, Value(p));
    }
    void setTitle(std::optional<std::string> t) {
        if (t == title) return;
        const Value old = valueOf(title);
        title = std::move(t);
        if (view) observers.didChange(view, "title", old, valueOf(title));
    }
    void setURL(std::optional<URL> u) {
        if (u == url) return;
        const Value old = valueOf(url);
        url = std::move(u);
        if (view) observers.didChange(view, "URL", old, valueOf(url));
    }
    void updateLoading() {
        // Loading covers an outstanding main-frame decision as well as a pending navigation, so
        // loading turns true as soon as request takes a ticket, before the delegate is asked; the
        // old value sent is simply the negation.
        const bool now = pending.has_value() || awaiting != 0;
        if (now == loading) return;
        loading = now;
        if (view) observers.didChange(view, "loading", Value(!now), Value(now));
    }

    void decided(NavigationActionPolicy policy, const NavigationAction& action, Kind kind,
                 const std::shared_ptr<Navigation>& navigation, const std::string& html,
                 const std::optional<URL>& baseURL, int historyIndex, std::uint64_t forTicket) {
        // A frame or new-window request carries ticket 0 and leaves awaiting alone; a main-frame
        // one clears it only if no newer request has taken its place.
        if (forTicket && forTicket == awaiting) awaiting = 0;
        if (policy != NavigationActionPolicy::Allow) {
            updateLoading();
            return;
        }
        if (!action.targetFrame) {
            // A new window: the interface delegate may give one, which then loads the request.
            if (!uiDelegate) return;
            // Only the created view loads the request, through its own loadRequest and so its own
            // delegate; this view's state records nothing of it.
            auto created =
                uiDelegate
                    ->webView_createWebViewWithConfiguration_forNavigationAction_windowFeatures(
                        view, view->configuration(), action, WindowFeatures{});
            if (created) created->loadRequest(action.request);
            return;
        }
        if (!action.targetFrame->mainFrame) return;  // a frame inside the page: its own business
        // Replaces any earlier pending navigation, so a page event still running for that one
        // fails its next isCurrent check.
        pending = Pending{navigation, action, kind, historyIndex, Phase::Waiting};
        updateLoading();
        // Pending and loading are set before the backend runs because the headless loadHTML
        // reports the start and finish synchronously, and those events need pending already set.
        auto& backend = Backend::get<WebViewBackend>();
        if (kind == Kind::HTML)
            backend.loadHTML(*view, html, baseURL);
        else
            backend.load(*view, action.request);
    }
};

// The headless backend.

void HeadlessWebViewBackend::load(WebView&, const URLRequest&) {}

// Finishes only when pageStarted found a waiting navigation; the empty title then becomes the
// history item's title.
void HeadlessWebViewBackend::loadHTML(WebView& view, const std::string&,
                                      const std::optional<URL>&) {
    if (view.pageStarted()) view.pageFinished(std::string());
}

void HeadlessWebViewBackend::stop(WebView&) {}

void HeadlessWebViewBackend::webViewDestroyed(WebView&) {}

namespace {
// Allocated once and never destroyed, so settleRequest can still reach it during static teardown.
HeadlessWebViewBackend::SettledListener& settledListener() {
    static auto* listener = new HeadlessWebViewBackend::SettledListener;
    return *listener;
}
}  // namespace

void HeadlessWebViewBackend::evaluate(WebView&, std::int64_t, const std::string&) {}

void HeadlessWebViewBackend::settleRequest(WebView&, std::int64_t requestId, bool success,
                                           const std::string& text) {
    // Nothing is called when no listener is set, since an empty std::function tests false.
    if (auto& listener = settledListener()) listener(requestId, success, text);
}

void HeadlessWebViewBackend::setSettledListener(SettledListener listener) {
    settledListener() = std::move(listener);
}

WebViewBackend& WebViewBackend::headless() {
    // The same never-destroyed singleton pattern as the listener.
    static auto* backend = new HeadlessWebViewBackend;
    return *backend;
}

// The model.

WebView::WebView(Rect frame, WebViewConfiguration configuration)
    : View(frame),
      configuration_(configuration),
      state_(std::make_shared<State>(this)),
      channel_(std::make_unique<PageChannel>(*this)) {}

WebView::~WebView() {
    // Clearing view first makes every queued question and late decision handler that still holds
    // the State drop out; the pending navigation is discarded without any delegate callback.
    channel_->close();
    state_->view = nullptr;
    state_->pending.reset();
    Backend::get<WebViewBackend>().webViewDestroyed(*this);
}

WebNavigationDelegate* WebView::navigationDelegate() const {
    return state_->navigationDelegate;
}

void WebView::setNavigationDelegate(WebNavigationDelegate* delegate) {
    state_->navigationDelegate = delegate;
}

WebUIDelegate* WebView::UIDelegate() const {
    return state_->uiDelegate;
}

void WebView::setUIDelegate(WebUIDelegate* delegate) {
    state_->uiDelegate = delegate;
}

// A main-frame request takes a fresh ticket, which makes every earlier main-frame question stale,
// and marks loading at once. Frame and new-window requests keep ticket 0, so only a generation
// bump or the view going away drops them. The base URL is the request's address except
// about:blank, so a loadHTMLString_baseURL call with no base reaches the backend with none.
void WebView::request(NavigationAction action, Kind kind, std::shared_ptr<Navigation> navigation,
                      std::string html, int historyIndex) {
    auto s = state_;
    const bool mainFrame = action.targetFrame && action.targetFrame->mainFrame;
    std::uint64_t ticket = 0;
    if (mainFrame) {
        ticket = ++s->ticket;
        s->awaiting = ticket;
        s->updateLoading();
    }
    const auto generation = s->generation;
    std::optional<URL> baseURL;
    if (kind == Kind::HTML && action.request.url() &&
        action.request.url()->absoluteString() != "about:blank")
        baseURL = action.request.url();
    std::weak_ptr<State> weak = s;
    // Everything is captured by value and the State weakly, so a queued question never keeps a
    // destroyed view's state alive.
    s->undecided.push_back([weak, action = std::move(action), kind,
                            navigation = std::move(navigation), html = std::move(html), baseURL,
                            historyIndex, ticket, generation] {
        auto s = weak.lock();
        auto stale = [&] {
            return !s || !s->view || s->generation != generation || (ticket && ticket != s->ticket);
        };
        // A question superseded between queuing and this turn never reaches the delegate.
        if (stale()) return;
        // Shared by every copy of the handler, so only the first call counts even if the delegate
        // copies it and calls it again.
        auto answered = std::make_shared<bool>(false);
        WebNavigationDelegate::DecisionHandler handler = [weak, answered, action, kind, navigation,
                                                          html, baseURL, historyIndex, ticket,
                                                          generation](NavigationActionPolicy p) {
            if (*answered) return;
            *answered = true;
            auto s = weak.lock();
            // Checked again because the delegate may answer later, after a stop, a newer
            // main-frame request or the view's destruction.
            if (!s || !s->view || s->generation != generation || (ticket && ticket != s->ticket))
                return;
            s->decided(p, action, kind, navigation, html, baseURL, historyIndex, ticket);
        };
        if (auto* delegate = s->navigationDelegate)
            delegate->webView_decidePolicyForNavigationAction_decisionHandler(s->view, action,
                                                                              handler);
        else
            handler(NavigationActionPolicy::Allow);
    });
    // Asked on a later turn, as the device asks: whatever the caller does next in this turn
    // (stop, clear the delegate) happens before the delegate hears of the navigation.
    RunLoop::main().perform([weak] {
        if (auto s = weak.lock()) s->askDelegate();
    });
}

void WebView::settleNavigationDecisions() {
    // The extra reference keeps State alive if an answer destroys the view during the loop.
    auto keep = state_;
    keep->askDelegate();
}

std::shared_ptr<Navigation> WebView::loadRequest(const URLRequest& request) {
    // A request without a URL creates nothing; otherwise the returned Navigation is the object the
    // delegate callbacks receive.
    if (!request.url()) return nullptr;
    auto navigation = std::make_shared<Navigation>(request);
    this->request({request, NavigationType::Other, std::nullopt, FrameInfo{true, request}},
                  Kind::Request, navigation);
    return navigation;
}

std::shared_ptr<Navigation> WebView::loadHTMLString_baseURL(const std::string& html,
                                                            const std::optional<URL>& baseURL) {
    // The address is the base URL or about:blank; request then drops about:blank again when it
    // derives the base URL for the backend.
    auto request =
        URLRequest::requestWithURL(baseURL ? baseURL : URL::URLWithString("about:blank"));
    auto navigation = std::make_shared<Navigation>(request);
    this->request({request, NavigationType::Other, std::nullopt, FrameInfo{true, request}},
                  Kind::HTML, navigation, html);
    return navigation;
}

void WebView::stopLoading() {
    auto s = state_;
    // The generation bump makes every queued question and outstanding handler stale, main-frame or
    // not; the ticket bump and cleared awaiting let loading fall to false. The backend is told to
    // stop only when a navigation had been handed to it.
    ++s->generation;
    ++s->ticket;
    s->awaiting = 0;
    const bool hadPending = s->pending.has_value();
    s->pending.reset();
    s->updateLoading();
    if (hadPending) Backend::get<WebViewBackend>().stop(*this);
}

std::shared_ptr<Navigation> WebView::goToHistoryIndex(int index) {
    // index must lie within history, which goBack and goForward ensure through canGoBack and
    // canGoForward; it travels as historyIndex so that pageStarted moves current instead of
    // appending.
    const auto& item = state_->history[static_cast<std::size_t>(index)];
    auto request = URLRequest::requestWithURL(item.url);
    auto navigation = std::make_shared<Navigation>(request);
    this->request(
        {request, NavigationType::BackForward,
         FrameInfo{true, URLRequest::requestWithURL(state_->url)}, FrameInfo{true, request}},
        Kind::BackForward, navigation, {}, index);
    return navigation;
}

std::shared_ptr<Navigation> WebView::goBack() {
    return canGoBack() ? goToHistoryIndex(state_->current - 1) : nullptr;
}

std::shared_ptr<Navigation> WebView::goForward() {
    return canGoForward() ? goToHistoryIndex(state_->current + 1) : nullptr;
}

bool WebView::canGoBack() const {
    return state_->current > 0;
}

bool WebView::canGoForward() const {
    // Checking current >= 0 keeps the cast valid. For example, with 3 items, current 1 can go
    // forward but current 2 cannot.
    return state_->current >= 0 &&
           static_cast<std::size_t>(state_->current) + 1 < state_->history.size();
}

const std::vector<BackForwardItem>& WebView::backForwardList() const {
    return state_->history;
}

int WebView::currentItemIndex() const {
    return state_->current;
}

std::optional<std::string> WebView::title() const {
    return state_->title;
}

std::optional<URL> WebView::url() const {
    return state_->url;
}

double WebView::estimatedProgress() const {
    return state_->progress;
}

bool WebView::isLoading() const {
    return state_->loading;
}

void WebView::addObserver_forKeyPath_options_context(KeyValueObserver* observer,
                                                     const std::string& keyPath,
                                                     std::uint32_t options, void* context) {
    state_->observers.add(observer, keyPath, options, context, this, state_->valueForKey(keyPath));
}

void WebView::removeObserver_forKeyPath(KeyValueObserver* observer, const std::string& keyPath) {
    state_->observers.remove(observer, keyPath);
}

std::size_t WebView::observerCount(const std::string& keyPath) const {
    return state_->observers.count(keyPath);
}

// The web's side. Delegates and observers may do anything from their calls, including stopping
// or replacing this navigation: after each call the navigation must still be the pending one.

bool WebView::pageStarted() {
    auto s = state_;
    // Only a Waiting navigation starts. The request is copied because the delegate call below may
    // replace pending.
    if (!s->pending || s->pending->phase != State::Phase::Waiting) return false;
    const auto navigation = s->pending->navigation;
    const URLRequest request = s->pending->action.request;
    if (auto* d = s->navigationDelegate)
        d->webView_didStartProvisionalNavigation(this, navigation.get());
    // Still true when the delegate replaced the navigation: the event applied, and the new
    // navigation is left for its own events.
    if (!s->isCurrent(navigation)) return true;

    auto& p = *s->pending;
    p.phase = State::Phase::Committed;
    const int target = p.historyIndex;
    // A back-forward move whose index is still in range only moves current; a stale index falls
    // through and is committed as a new page.
    if (p.kind == Kind::BackForward && target >= 0 &&
        static_cast<std::size_t>(target) < s->history.size()) {
        s->current = target;
    } else {
        // Forward items are dropped before appending. For example, history [A,B,C] with current 0,
        // committing D, gives [A,D] with current 1.
        s->history.erase(s->history.begin() + (s->current + 1), s->history.end());
        s->history.push_back({*request.url(), std::string()});
        s->current = static_cast<int>(s->history.size()) - 1;
    }
    // The page channel learns of the new page before URL and title observers run.
    channel_->pageChanged();
    s->setURL(request.url());
    if (!s->isCurrent(navigation)) return true;
    // A committed page starts with an empty title until pageFinished or pageTitleChanged supplies
    // one.
    s->setTitle(std::string());
    if (!s->isCurrent(navigation)) return true;
    if (auto* d = s->navigationDelegate) d->webView_didCommitNavigation(this, navigation.get());
    return true;
}

bool WebView::pageProgressed(double progress) {
    // Accepted only while a navigation is pending. NaN is refused and other values are clamped, so
    // 1.5 becomes 1.0 and -0.2 becomes 0.0.
    if (std::isnan(progress) || !state_->pending) return false;
    state_->setProgress(std::clamp(progress, 0.0, 1.0));
    return true;
}

bool WebView::pageFinished(std::optional<std::string> title) {
    auto s = state_;
    if (!s->pending) return false;
    const auto navigation = s->pending->navigation;
    if (s->pending->phase == State::Phase::Waiting) {
        // A finish that arrives without a start first commits, so the history item indexed below
        // exists.
        pageStarted();
        if (!s->isCurrent(navigation)) return true;
    }
    s->setProgress(1.0);
    if (!s->isCurrent(navigation)) return true;
    auto& item = s->history[static_cast<std::size_t>(s->current)];
    // With no title given, the item keeps the title stored from an earlier visit or from
    // pageTitleChanged.
    if (title) item.title = std::move(*title);
    s->setTitle(item.title);
    if (!s->isCurrent(navigation)) return true;
    // Pending is cleared before didFinishNavigation, so a delegate that starts a new load from
    // that call begins from a clean state.
    s->pending.reset();
    s->updateLoading();
    if (auto* d = s->navigationDelegate) d->webView_didFinishNavigation(this, navigation.get());
    return true;
}

bool WebView::pageFailed(const Error& error) {
    auto s = state_;
    if (!s->pending) return false;
    const auto navigation = s->pending->navigation;
    // The phase chooses the callback: provisional failure before commit, plain failure after. A
    // committed history item and URL stay as they are.
    const bool committed = s->pending->phase == State::Phase::Committed;
    s->pending.reset();
    s->updateLoading();
    if (auto* d = s->navigationDelegate) {
        if (committed)
            d->webView_didFailNavigation(this, navigation.get(), error);
        else
            d->webView_didFailProvisionalNavigation(this, navigation.get(), error);
    }
    return true;
}

bool WebView::linkActivated(const URLRequest& request, LinkTarget target) {
    // Needs a page on screen. NewWindow leaves targetFrame absent, so an allowed decision goes to
    // the UI delegate; SubFrame is asked but then ignored by decided.
    if (state_->current < 0 || !request.url()) return false;
    NavigationAction action{request, NavigationType::LinkActivated,
                            FrameInfo{true, URLRequest::requestWithURL(state_->url)}, std::nullopt};
    if (target == LinkTarget::SameFrame) action.targetFrame = FrameInfo{true, request};
    if (target == LinkTarget::SubFrame) action.targetFrame = FrameInfo{false, request};
    // Asked of the delegate like any request, but no caller receives this Navigation.
    this->request(std::move(action), Kind::Request, std::make_shared<Navigation>(request));
    return true;
}

std::shared_ptr<Navigation> WebView::pageNavigated(const URLRequest& request) {
    auto s = state_;
    if (!request.url()) return nullptr;
    // Whatever the model still had waiting is superseded, as a new load supersedes it.
    ++s->ticket;
    s->awaiting = 0;
    auto navigation = std::make_shared<Navigation>(request);
    NavigationAction action{request, NavigationType::LinkActivated,
                            FrameInfo{true, URLRequest::requestWithURL(s->url)},
                            FrameInfo{true, request}};
    s->pending =
        State::Pending{navigation, std::move(action), Kind::Request, -1, State::Phase::Waiting};
    s->updateLoading();
    return navigation;
}

bool WebView::pageTitleChanged(const std::string& title) {
    auto s = state_;
    if (s->current < 0) return false;
    // Storing the title on the history item too means a later pageFinished with no title keeps it.
    s->history[static_cast<std::size_t>(s->current)].title = title;
    s->setTitle(title);
    return true;
}

bool WebView::hasPendingNavigation() const {
    return state_->pending.has_value();
}

}  // namespace talvor
