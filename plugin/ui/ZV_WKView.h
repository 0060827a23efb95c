// The embedded browser: a white 44-point bar (the page title and a close button) under the status
// bar and a web view below it, laid directly over the game's root view. One instance per process
// (getInstence); it is the web view's navigation and interface delegate, the observer of its
// load progress, and the target of the close button and the swipe. Main thread only.
#pragma once

#include <memory>
#include <string_view>

#include "platform/foundation/KeyValueObserving.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/Object.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/WebView.h"

class ZV_WKView : public talvor::Object,
                  public talvor::WebNavigationDelegate,
                  public talvor::WebUIDelegate,
                  public talvor::KeyValueObserver {
  public:
    static ZV_WKView* getInstence();

    // Builds the browser over the key window's root view and loads `url` (closing an open
    // browser first). Nothing for an absent text, or without a key window with a root view
    // controller.
    void ZV_OpenWithUrl(const talvor::Text& url);
    // Tears the browser down (open page requests are rejected, evaluations end with an error);
    // the close button's action and TalvorIOS_WebView_Close.
    void closeWKView();
    // One page back in the web view's history; the swipe's action.
    void back();
    // True when a character of `text` (UTF-8) takes exactly three bytes in UTF-8 (U+0800 to
    // U+FFFF: Chinese, Japanese, Korean and many other scripts).
    bool isHasChineseChar(std::string_view text) const;

    void observeValueForKeyPath_ofObject_change_context(const std::string& keyPath,
                                                        talvor::Object* object,
                                                        const talvor::Dictionary& change,
                                                        void* context) override;

    void webView_didStartProvisionalNavigation(talvor::WebView*, talvor::Navigation*) override {}
    void webView_didCommitNavigation(talvor::WebView*, talvor::Navigation*) override {}
    void webView_didFailProvisionalNavigation(talvor::WebView*, talvor::Navigation*,
                                              const talvor::Error&) override {}
    void webView_didFinishNavigation(talvor::WebView* webView,
                                     talvor::Navigation* navigation) override;
    void webView_decidePolicyForNavigationAction_decisionHandler(
        talvor::WebView* webView, const talvor::NavigationAction& action,
        DecisionHandler decisionHandler) override;
    std::shared_ptr<talvor::WebView>
    webView_createWebViewWithConfiguration_forNavigationAction_windowFeatures(
        talvor::WebView* webView, const talvor::WebViewConfiguration& configuration,
        const talvor::NavigationAction& action, const talvor::WindowFeatures& features) override;

    // The browser's parts; all empty while it is closed.
    const std::shared_ptr<talvor::WebView>& webView() const { return ZV_WKWebView; }
    const std::shared_ptr<talvor::View>& toolbar() const { return ZV_WebToolbar; }
    const std::shared_ptr<talvor::Label>& titleLabel() const { return ZV_WebTitleName; }
    const std::shared_ptr<talvor::ProgressView>& progressView() const { return ZV_ProgressView; }

  private:
    ZV_WKView() = default;

    std::shared_ptr<talvor::WebView> ZV_WKWebView;
    std::shared_ptr<talvor::View> ZV_WebToolbar;
    std::shared_ptr<talvor::Label> ZV_WebTitleName;
    std::shared_ptr<talvor::ProgressView> ZV_ProgressView;
};
