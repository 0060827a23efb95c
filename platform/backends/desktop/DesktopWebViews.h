// The embedded web views on the desktop: one WebKitGTK view per platform web view, stacked over
// its window's surface at the web view's frame, following its frame, visibility and window at
// every commit. The model stays the truth: WebKit fetches and shows only what the model allowed,
// and what the page does comes back through the web view's page events, as the headless driver
// plays them:
//
// - a navigation the page makes (a link, a script, a form, a redirect) asks the model's
//   navigation delegate, and WebKit uses or ignores it as the delegate answers; a main-frame one
//   that starts becomes the model's pending navigation (WebView::pageNavigated); one to an
//   address that is not http or https (which the system would hand to a desktop handler)
//   reaches the model only when it follows the player's own press on the page, one per press;
// - a link or script that asks for a new window goes to the model as such (the interface
//   delegate decides; WebKit never opens a window of its own);
// - load started, committed, progress, finished and failed, and the title, feed the model's
//   history, title and progress.
//
// Going back is the model's: its history item is loaded again. The mouse's back button on a page
// is a rightward swipe across it.
//
// The page channel: every http or https page gets, in its main frame at document start,
// `window.talvor` (postMessage, request). It hands what the page sends, as DOM events, to a
// bridge script in a script world of its own, also main frame only, which alone can reach the
// script message handler; so frames inside the page have no way to the game. Answers go back the
// same way; evaluations run through WebKit's script calls, their result written as JSON by
// JavaScriptCore. Each document has a token of its own, made at its start: answers and the
// game's scripts carry the token of the document they are for and are checked against it in the
// web process, so nothing meant for one document reaches another whatever the timing.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/WebViewBackend.h"

namespace talvor::desktop {

class DesktopScreen;
class ModelCommit;

// The view every WebKit view of this backend is made related to (WebKit's "related-view"), so
// that all pages share one web process: for each web process it starts, WebKit keeps a thread
// and descriptors in this process after the process ended, and a browser opened a thousand
// times must not hold a thousand of them. Made at first use, never shown, kept for the life of
// the process (as the backends are). Main thread.
WebKitWebView* sharedProcessView();

class DesktopWebViews final : public WebViewBackend {
  public:
    // Main thread; both outlive this backend.
    DesktopWebViews(DesktopScreen& screen, ModelCommit& commit);
    ~DesktopWebViews() override;
    DesktopWebViews(const DesktopWebViews&) = delete;
    DesktopWebViews& operator=(const DesktopWebViews&) = delete;

    void load(WebView& view, const URLRequest& request) override;
    void loadHTML(WebView& view, const std::string& html,
                  const std::optional<URL>& baseURL) override;
    void stop(WebView& view) override;
    void webViewDestroyed(WebView& view) override;
    void evaluate(WebView& view, std::int64_t evaluationId, const std::string& script) override;
    void settleRequest(WebView& view, std::int64_t requestId, bool success,
                       const std::string& text) override;
    void settleRequests(WebView& view, const std::vector<std::int64_t>& requestIds, bool success,
                        const std::string& text) override;

    // How many WebKit views are alive (for tests and the console's state).
    std::size_t pageCount() const { return pages_.size(); }

  private:
    struct Page;
    Page& pageOf(WebView& view);
    Page* find(const WebView& view) const;
    // Places every page at its view's frame; true when anything moved or showed.
    bool follow();
    // Finishes the page's load with the title its document gives.
    void askTitle(Page& page);

    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer page);
    static GtkWidget* createWindow(WebKitWebView*, WebKitNavigationAction* action, gpointer page);
    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer page);
    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error,
                               gpointer page);
    static void progressChanged(GObject*, GParamSpec*, gpointer page);
    static void titleChanged(GObject*, GParamSpec*, gpointer page);
    static gboolean buttonPressed(GtkWidget*, GdkEventButton* event, gpointer page);
    static gboolean keyPressed(GtkWidget*, GdkEventKey* event, gpointer page);
    static void responsivenessChanged(GObject*, GParamSpec*, gpointer page);
    static void processTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                  gpointer page);
    static gboolean drawn(GtkWidget*, cairo_t*, gpointer page);
    static gboolean drawCover(GtkWidget*, cairo_t* cr, gpointer page);
    static void scriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                              gpointer page);
    // Settles the page's own promise `pageRequestId` in the document of `token`, if it is
    // still there.
    static void settleInPage(Page& page, const std::string& pageRequestId, const std::string& token,
                             bool success, const std::string& text);
    void runEvaluation(Page& page, std::int64_t evaluationId, const std::string& script,
                       bool asExpression);

    DesktopScreen& screen_;
    ModelCommit& commit_;
    unsigned follower_ = 0;
    std::vector<std::unique_ptr<Page>> pages_;
};

}  // namespace talvor::desktop
