// The web view model on its own: the navigation delegate's decisions (asked on a later turn),
// new windows through the interface delegate, a real back-forward history, observable progress
// and title, and the backend contract.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/runtime/Backend.h"
#include "platform/ui/WebView.h"
#include "platform/ui/WebViewBackend.h"

namespace {

using namespace talvor;

// Runs queued main-loop work with a zero timeout until runOnce reports false, so every turn
// already scheduled happens without waiting; the delegate is asked on a later turn, so tests call
// this before expecting a decision.
void drain() {
    while (RunLoop::main().runOnce(std::chrono::milliseconds(0))) {
    }
}

URLRequest request(const std::string& text) {
    return URLRequest::requestWithURL(URL::URLWithString(text));
}

// Records what the delegates hear, in one list; answers with `policy` or holds the handler.
struct Delegate : WebNavigationDelegate, WebUIDelegate, KeyValueObserver {
    // One ordered log for navigation, interface and key-value callbacks, so tests can check their
    // interleaving, e.g. "estimatedProgress 0.5" falling between "commit" and "finish A".
    std::vector<std::string> events;
    // A copy of every action the delegate was asked about, kept so tests can inspect
    // navigationType and targetFrame afterwards.
    std::vector<NavigationAction> actions;
    NavigationActionPolicy policy = NavigationActionPolicy::Allow;
    // When true, handlers are stored in `held` instead of being called, so a test can answer
    // later, out of order, twice, or after the web view is gone.
    bool hold = false;
    std::vector<DecisionHandler> held;
    // Returned by the create-window callback; it stays null unless a test sets it.
    std::shared_ptr<WebView> newWindow;

    void webView_decidePolicyForNavigationAction_decisionHandler(WebView*,
                                                                 const NavigationAction& action,
                                                                 DecisionHandler handler) override {
        // The URL is optional, so a request without one is logged as "decide -".
        const auto& url = action.request.url();
        events.push_back("decide " + (url ? url->absoluteString() : std::string("-")));
        actions.push_back(action);
        if (hold)
            held.push_back(handler);
        else
            handler(policy);
    }
    void webView_didStartProvisionalNavigation(WebView*, Navigation*) override {
        events.push_back("start");
    }
    void webView_didCommitNavigation(WebView*, Navigation*) override { events.push_back("commit"); }
    // value_or("-") tells an absent title from an empty one: an empty title logs "finish " with a
    // trailing space.
    void webView_didFinishNavigation(WebView* web, Navigation*) override {
        events.push_back("finish " + web->title().value_or("-"));
    }
    void webView_didFailProvisionalNavigation(WebView*, Navigation*, const Error&) override {
        events.push_back("fail provisional");
    }
    void webView_didFailNavigation(WebView*, Navigation*, const Error&) override {
        events.push_back("fail");
    }
    // Dereferences the request's URL without a check, so it relies on only requests with an
    // address reaching this callback.
    std::shared_ptr<WebView>
    webView_createWebViewWithConfiguration_forNavigationAction_windowFeatures(
        WebView*, const WebViewConfiguration&, const NavigationAction& action,
        const WindowFeatures&) override {
        events.push_back("new window " + action.request.url()->absoluteString());
        return newWindow;
    }
    // Dereferences the "new" entry without a check, so every registration must pass
    // kKeyValueObservingOptionNew.
    void observeValueForKeyPath_ofObject_change_context(const std::string& keyPath, Object*,
                                                        const Dictionary& change, void*) override {
        events.push_back(keyPath + " " + change.find("new")->description());
    }
};

class WebViewTest : public ::testing::Test {
  protected:
    // The same object serves as both navigation and interface delegate for every test.
    void SetUp() override {
        web->setNavigationDelegate(&delegate);
        web->setUIDelegate(&delegate);
    }
    // Tests may reset `web`, hence the check. Members are destroyed in reverse order, `delegate`
    // before `web`, so clearing the delegates here keeps the view from holding pointers to a
    // destroyed delegate.
    void TearDown() override {
        if (web) {
            web->setNavigationDelegate(nullptr);
            web->setUIDelegate(nullptr);
        }
    }
    // Loads an address and lets the web answer it with a title.
    void visit(const std::string& url, const std::string& title) {
        // Relies on the delegate's policy being Allow: after drain the decision is made and the
        // navigation pending, then the page is made to start and finish with `title`. A failed
        // ASSERT leaves only this helper.
        ASSERT_NE(web->loadRequest(request(url)), nullptr);
        drain();
        ASSERT_TRUE(web->pageStarted());
        ASSERT_TRUE(web->pageFinished(title));
    }
    std::shared_ptr<WebView> web = std::make_shared<WebView>();
    Delegate delegate;
};

// Checks the full order of a plain load: the call returns at once, the decision comes on a later
// turn, and start, commit, progress and finish follow as the page reports them.
TEST_F(WebViewTest, ALoadIsDecidedOnALaterTurnThenWaitsForTheWeb) {
    web->addObserver_forKeyPath_options_context(&delegate, "estimatedProgress",
                                                kKeyValueObservingOptionNew, nullptr);
    auto navigation = web->loadRequest(request("https://a.test/"));
    ASSERT_NE(navigation, nullptr);
    // loadRequest returned a navigation but queued the question rather than asking inside the
    // call.
    EXPECT_TRUE(delegate.events.empty());  // not inside the call
    // Loading is already reported before the delegate has decided.
    EXPECT_TRUE(web->isLoading());
    drain();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"decide https://a.test/"}));
    EXPECT_EQ(delegate.actions[0].navigationType, NavigationType::Other);
    ASSERT_TRUE(delegate.actions[0].targetFrame.has_value());
    EXPECT_TRUE(delegate.actions[0].targetFrame->mainFrame);
    // After Allow the navigation waits for the page; the displayed URL stays empty until commit.
    EXPECT_TRUE(web->hasPendingNavigation());
    EXPECT_EQ(web->url(), std::nullopt);  // nothing on screen yet

    // Both "start" and "commit" are logged by this single call, as the expected event list shows.
    EXPECT_TRUE(web->pageStarted());
    EXPECT_FALSE(web->pageStarted());  // once
    EXPECT_TRUE(web->pageProgressed(0.5));
    // 7 is clamped, so the observer sees "estimatedProgress 1".
    EXPECT_TRUE(web->pageProgressed(7));  // held to 1
    // NaN is rejected: false is returned and no event is logged.
    EXPECT_FALSE(web->pageProgressed(std::nan("")));
    EXPECT_TRUE(web->pageFinished("A"));
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"decide https://a.test/", "start",
                                                         "commit", "estimatedProgress 0.5",
                                                         "estimatedProgress 1", "finish A"}));
    EXPECT_EQ(web->title(), "A");
    EXPECT_EQ(web->url()->absoluteString(), "https://a.test/");
    EXPECT_FALSE(web->isLoading());
    // A second finish for the same navigation is refused.
    EXPECT_FALSE(web->pageFinished("again"));
    web->removeObserver_forKeyPath(&delegate, "estimatedProgress");
    EXPECT_EQ(web->observerCount("estimatedProgress"), 0u);
}

TEST_F(WebViewTest, ARequestWithoutAnAddressLoadsNothing) {
    // The space makes the address unparseable, so nothing is queued and the delegate is never
    // asked.
    EXPECT_EQ(web->loadRequest(request("https://a.test/a b")), nullptr);
    drain();
    EXPECT_TRUE(delegate.events.empty());
    EXPECT_FALSE(web->isLoading());
    EXPECT_FALSE(web->pageStarted());
}

TEST_F(WebViewTest, ACancelledNavigationLeavesThePageAsItWas) {
    visit("https://a.test/", "A");
    delegate.events.clear();
    delegate.policy = NavigationActionPolicy::Cancel;
    // linkActivated returns true because the link was accepted for a decision; the cancellation
    // comes later and leaves the page as it was.
    EXPECT_TRUE(web->linkActivated(request("mailto:x@a.test"), WebView::LinkTarget::SameFrame));
    drain();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"decide mailto:x@a.test"}));
    EXPECT_EQ(delegate.actions.back().navigationType, NavigationType::LinkActivated);
    EXPECT_FALSE(web->hasPendingNavigation());
    EXPECT_FALSE(web->isLoading());
    EXPECT_EQ(web->url()->absoluteString(), "https://a.test/");
    EXPECT_EQ(web->title(), "A");
}

TEST_F(WebViewTest, StopAndClearingTheDelegateInTheSameTurnMeanItIsNeverAsked) {
    visit("https://a.test/", "A");
    delegate.events.clear();
    // Queued for a decision; the stop and the cleared delegate in the same turn mean the question
    // is never asked.
    web->loadHTMLString_baseURL("", std::nullopt);
    web->stopLoading();
    web->setNavigationDelegate(nullptr);
    drain();
    EXPECT_TRUE(delegate.events.empty());
    EXPECT_FALSE(web->isLoading());
    EXPECT_EQ(web->title(), "A");
}

TEST_F(WebViewTest, HtmlTextIsShownAtOnceOnceAllowed) {
    // With no base URL the HTML is decided as about:blank, and start, commit and finish all run
    // inside drain without pageStarted or pageFinished.
    web->loadHTMLString_baseURL("<p>hi</p>", std::nullopt);
    drain();
    EXPECT_EQ(delegate.events,
              (std::vector<std::string>{"decide about:blank", "start", "commit", "finish "}));
    EXPECT_EQ(web->url()->absoluteString(), "about:blank");
    EXPECT_EQ(web->title(), "");
    // A base URL becomes the committed URL in place of about:blank.
    web->loadHTMLString_baseURL("x", URL::URLWithString("https://base.test/"));
    drain();
    EXPECT_EQ(web->url()->absoluteString(), "https://base.test/");
}

TEST_F(WebViewTest, TheHistoryIsReal) {
    visit("https://a.test/", "A");
    visit("https://b.test/", "B");
    visit("https://c.test/", "C");
    EXPECT_TRUE(web->canGoBack());
    EXPECT_FALSE(web->canGoForward());

    delegate.events.clear();
    // Going back from index 2 to 1 is decided like any load but with type BackForward.
    ASSERT_NE(web->goBack(), nullptr);
    drain();
    EXPECT_EQ(delegate.actions.back().navigationType, NavigationType::BackForward);
    ASSERT_TRUE(web->pageStarted());
    // Passing nullopt keeps the title stored in the history item, here "B".
    ASSERT_TRUE(web->pageFinished(std::nullopt));  // the web gives no title: the remembered one
    EXPECT_EQ(web->title(), "B");
    EXPECT_EQ(web->currentItemIndex(), 1);
    EXPECT_TRUE(web->canGoForward());
    EXPECT_EQ(web->backForwardList().size(), 3u);

    // A new page drops the pages ahead.
    visit("https://d.test/", "D");
    // Visiting D from index 1 drops C, so the list stays at three entries: A, B, D.
    ASSERT_EQ(web->backForwardList().size(), 3u);
    EXPECT_EQ(web->backForwardList()[2].url.absoluteString(), "https://d.test/");
    EXPECT_EQ(web->backForwardList()[2].title, "D");
    EXPECT_FALSE(web->canGoForward());

    // A refused step back leaves it where it is.
    delegate.policy = NavigationActionPolicy::Cancel;
    // With Cancel, the step back is refused: nothing is pending, so pageStarted returns false and
    // the index stays 2.
    web->goBack();
    drain();
    EXPECT_FALSE(web->pageStarted());
    EXPECT_EQ(web->currentItemIndex(), 2);
}

TEST_F(WebViewTest, NothingToGoBackToAtTheFirstPage) {
    // A fresh view has no history; after one page the list holds a single item, so neither
    // direction is possible.
    EXPECT_EQ(web->goBack(), nullptr);
    visit("https://a.test/", "A");
    EXPECT_EQ(web->goBack(), nullptr);
    EXPECT_EQ(web->goForward(), nullptr);
}

TEST_F(WebViewTest, NewWindowLinksAreDecidedThenGoToTheInterfaceDelegate) {
    visit("https://a.test/", "A");
    delegate.events.clear();
    auto other = std::make_shared<WebView>();
    delegate.newWindow = other;
    // The link is decided first; only then is the interface delegate asked for a window, with the
    // same request.
    EXPECT_TRUE(web->linkActivated(request("https://b.test/"), WebView::LinkTarget::NewWindow));
    drain();
    EXPECT_EQ(delegate.events,
              (std::vector<std::string>{"decide https://b.test/", "new window https://b.test/"}));
    // A new-window action carries no target frame, unlike a main-frame load.
    EXPECT_FALSE(delegate.actions.back().targetFrame.has_value());
    EXPECT_FALSE(web->hasPendingNavigation());
    // The returned view has no delegate of its own, so its load goes ahead without a question.
    EXPECT_TRUE(other->hasPendingNavigation());  // the new window loads it (no delegate: allowed)

    // A refused new-window link never reaches the interface delegate.
    delegate.events.clear();
    // Cancel stops the link at the decision step, so "new window" never appears in the log.
    delegate.policy = NavigationActionPolicy::Cancel;
    web->linkActivated(request("tel:123"), WebView::LinkTarget::NewWindow);
    drain();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"decide tel:123"}));
}

TEST_F(WebViewTest, FramesInsideThePageAreDecidedButLeaveTheMainFrameAlone) {
    visit("https://a.test/", "A");
    delegate.actions.clear();
    // A subframe link is decided with targetFrame present but mainFrame false, and it creates no
    // main-frame navigation.
    web->linkActivated(request("about:blank"), WebView::LinkTarget::SubFrame);
    drain();
    ASSERT_EQ(delegate.actions.size(), 1u);
    EXPECT_FALSE(delegate.actions[0].targetFrame->mainFrame);
    EXPECT_FALSE(web->hasPendingNavigation());
    // Links need a page and an address.
    auto blank = std::make_shared<WebView>();
    // A view with no page refuses links, as does a request without an address.
    EXPECT_FALSE(blank->linkActivated(request("https://b.test/"), WebView::LinkTarget::SameFrame));
    EXPECT_FALSE(web->linkActivated(URLRequest{}, WebView::LinkTarget::SameFrame));
}

TEST_F(WebViewTest, OnlyTheFirstAnswerOfACurrentQuestionCounts) {
    // Holding answers lets the test deliver them late, stale or twice.
    delegate.hold = true;
    web->loadRequest(request("https://a.test/"));
    // Both loads are queued in the same turn, so only b is asked about and a single handler is
    // held.
    web->loadRequest(request("https://b.test/"));  // supersedes the first before it is asked
    drain();
    ASSERT_EQ(delegate.held.size(), 1u);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"decide https://b.test/"}));

    web->loadRequest(request("https://c.test/"));
    drain();
    ASSERT_EQ(delegate.held.size(), 2u);
    // Answering a superseded question changes nothing: no navigation becomes pending.
    delegate.held[0](NavigationActionPolicy::Allow);  // stale: c superseded b
    EXPECT_FALSE(web->hasPendingNavigation());
    // Cancel ends the current question; the second call to the same handler is ignored, so nothing
    // loads.
    delegate.held[1](NavigationActionPolicy::Cancel);
    delegate.held[1](NavigationActionPolicy::Allow);  // a second answer is ignored
    EXPECT_FALSE(web->hasPendingNavigation());
    EXPECT_FALSE(web->isLoading());
}

TEST_F(WebViewTest, AnAnswerAfterTheWebViewWentAwayIsDropped) {
    delegate.hold = true;
    web->loadRequest(request("https://a.test/"));
    drain();
    ASSERT_EQ(delegate.held.size(), 1u);
    // Drops the fixture's reference, so TearDown finds `web` null; the held handler must then do
    // nothing when called.
    web.reset();
    delegate.held[0](NavigationActionPolicy::Allow);  // nothing to act on, no crash
}

TEST_F(WebViewTest, FailuresEndTheNavigationWhereItIs) {
    web->loadRequest(request("https://a.test/"));
    drain();
    // Failing before pageStarted is reported as a provisional failure.
    EXPECT_TRUE(web->pageFailed({"NSURLErrorDomain", -1001, "timed out"}));
    visit("https://b.test/", "B");
    web->loadRequest(request("https://c.test/"));
    drain();
    web->pageStarted();
    web->pageProgressed(0.3);
    // Failing after start is reported as "fail"; progress stays at the last value, 0.3, rather
    // than being reset.
    EXPECT_TRUE(web->pageFailed({"NSURLErrorDomain", -1005, "lost"}));
    EXPECT_EQ(web->estimatedProgress(), 0.3);
    EXPECT_FALSE(web->isLoading());
    EXPECT_NE(std::find(delegate.events.begin(), delegate.events.end(), "fail provisional"),
              delegate.events.end());
    EXPECT_EQ(delegate.events.back(), "fail");
}

// The backend sees exactly what the model allowed.
struct RecordingBackend : WebViewBackend {
    // One entry for each backend call, in order, recording what the view forwarded.
    std::vector<std::string> calls;
    // Dereferences the URL without a check, so only requests with an address may reach the
    // backend.
    void load(WebView&, const URLRequest& r) override {
        calls.push_back("load " + r.url()->absoluteString());
    }
    void loadHTML(WebView&, const std::string& html, const std::optional<URL>& base) override {
        calls.push_back("html " + html + " " + (base ? base->absoluteString() : "-"));
    }
    void stop(WebView&) override { calls.push_back("stop"); }
    void webViewDestroyed(WebView&) override { calls.push_back("destroyed"); }
    void evaluate(WebView&, std::int64_t id, const std::string&) override {
        calls.push_back("evaluate " + std::to_string(id));
    }
    void settleRequest(WebView&, std::int64_t id, bool, const std::string&) override {
        calls.push_back("settle " + std::to_string(id));
    }
};

TEST_F(WebViewTest, AnInstalledBackendIsAskedOnlyForWhatTheDelegateAllowed) {
    auto backend = std::make_shared<RecordingBackend>();
    // The backend is installed globally, which is why it is removed again at the end of the test.
    Backend::install<WebViewBackend>(backend.get());
    web->loadRequest(request("https://a.test/"));
    drain();
    delegate.policy = NavigationActionPolicy::Cancel;
    // Cancelled by the delegate, so this request must never appear in `calls`.
    web->loadRequest(request("itms-apps://x"));
    drain();
    delegate.policy = NavigationActionPolicy::Allow;
    web->loadHTMLString_baseURL("<b>", std::nullopt);
    drain();
    web->stopLoading();
    // Destroying the view while the backend is still installed produces the "destroyed" call;
    // after the reset TearDown skips its cleanup.
    web.reset();
    Backend::install<WebViewBackend>(nullptr);
    EXPECT_EQ(backend->calls, (std::vector<std::string>{"load https://a.test/", "html <b> -",
                                                        "stop", "destroyed"}));
}

}  // namespace

namespace {

// A navigation the page made itself, already allowed where the web asked: it becomes the pending
// one without a second question, supersedes one still being decided, and enters the history.
TEST_F(WebViewTest, APagesOwnNavigationIsAdoptedWithoutAskingAgain) {
    visit("https://a.test/", "A");
    // Left undecided; the page's own navigation below supersedes it, so the delegate is never
    // asked about it.
    web->loadRequest(request("https://slow.test/"));  // still to be decided
    delegate.events.clear();
    // An unparseable address is refused here as it is by loadRequest.
    EXPECT_EQ(web->pageNavigated(request("https://a.test/a b")), nullptr);  // no address
    // The navigation is adopted as pending without a new question and reports loading at once.
    auto navigation = web->pageNavigated(request("https://b.test/"));
    ASSERT_NE(navigation, nullptr);
    EXPECT_TRUE(web->isLoading());
    drain();  // the superseded load is not asked about
    EXPECT_TRUE(delegate.events.empty());
    ASSERT_TRUE(web->pageStarted());
    ASSERT_TRUE(web->pageFinished("B"));
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"start", "commit", "finish B"}));
    // Adopted navigations enter the history like allowed ones: A, then B.
    ASSERT_EQ(web->backForwardList().size(), 2u);
    EXPECT_EQ(web->backForwardList()[1].url.absoluteString(), "https://b.test/");
    EXPECT_EQ(web->url()->absoluteString(), "https://b.test/");
    EXPECT_FALSE(web->isLoading());
}

// A title the page reports late (or a script sets) is the model's title and the history item's,
// so going back shows it again.
TEST_F(WebViewTest, ALateTitleIsThePagesTitleInTheHistory) {
    // With no page there is nothing to retitle, so the change is refused.
    EXPECT_FALSE(web->pageTitleChanged("none yet"));
    web->addObserver_forKeyPath_options_context(&delegate, "title", kKeyValueObservingOptionNew,
                                                nullptr);
    // Loaded with an empty title so that the later change is the only title event logged.
    visit("https://a.test/", "");
    delegate.events.clear();
    // The late title replaces both the view's title and the current history item's, which the step
    // back below shows.
    EXPECT_TRUE(web->pageTitleChanged("Late A"));
    EXPECT_EQ(web->title(), "Late A");
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"title Late A"}));
    visit("https://b.test/", "B");
    ASSERT_NE(web->goBack(), nullptr);
    drain();
    // nullopt brings back the history item's title, "Late A", not the empty title A first finished
    // with.
    ASSERT_TRUE(web->pageFinished(std::nullopt));  // the remembered title
    EXPECT_EQ(web->title(), "Late A");
    web->removeObserver_forKeyPath(&delegate, "title");
}

}  // namespace
