#include "plugin/ui/ZV_WKView.h"

#include "platform/foundation/URL.h"
#include "platform/foundation/Utf8.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Window.h"
#include "plugin/ui/ZV_PageChannel.h"

namespace {

using talvor::LayoutAttribute;
using talvor::LayoutConstraint;
using talvor::LayoutRelation;
using talvor::View;

constexpr double kBarHeight = 44;

std::shared_ptr<LayoutConstraint> equal(const std::shared_ptr<View>& item,
                                        LayoutAttribute attribute,
                                        const std::shared_ptr<View>& toItem,
                                        LayoutAttribute toAttribute, double multiplier,
                                        double constant) {
    return LayoutConstraint::
        constraintWithItem_attribute_relatedBy_toItem_attribute_multiplier_constant(
            item, attribute, LayoutRelation::Equal, toItem, toAttribute, multiplier, constant);
}

// The root view of the key window's root view controller, or nullptr.
std::shared_ptr<View> hostView() {
    talvor::Window* key = talvor::Application::shared().keyWindow();
    if (!key) return nullptr;
    auto controller = key->rootViewController();
    return controller ? controller->view() : nullptr;
}

}  // namespace

ZV_WKView* ZV_WKView::getInstence() {
    // Lives until the process ends, as the delegates and targets it is hold plain pointers.
    static ZV_WKView* instance = new ZV_WKView;
    return instance;
}

void ZV_WKView::ZV_OpenWithUrl(const talvor::Text& url) {
    using A = LayoutAttribute;
    if (!url) return;
    auto host = hostView();
    if (!host) return;
    if (ZV_WKWebView) closeWKView();

    auto bar = std::make_shared<View>();
    bar->setTranslatesAutoresizingMaskIntoConstraints(false);
    bar->setBackgroundColor(talvor::Color::whiteColor());
    host->addSubview(bar);
    ZV_WebToolbar = bar;
    const double statusBarHeight = talvor::Application::shared().statusBarFrame().size.height;
    host->addConstraints({
        equal(bar, A::Width, host, A::Width, 1, 0),
        equal(bar, A::Height, nullptr, A::NotAnAttribute, 1, kBarHeight),
        equal(bar, A::CenterX, host, A::CenterX, 1, 0),
        equal(bar, A::Top, host, A::Top, 1, statusBarHeight),
    });
    bar->layoutIfNeeded();

    auto label = std::make_shared<talvor::Label>();
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    bar->addSubview(label);
    ZV_WebTitleName = label;
    bar->addConstraints({
        equal(label, A::CenterY, bar, A::CenterY, 1, 0),
        equal(label, A::CenterX, bar, A::CenterX, 1, 0),
        equal(label, A::Width, bar, A::Width, 0.8, 0),
        equal(label, A::Height, bar, A::Height, 1, 0),
    });

    auto button = talvor::Button::buttonWithType(talvor::ButtonType::System);
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    button->setTitle_forState("back", talvor::kControlStateNormal);
    button->addTarget_action_forControlEvents(this, &ZV_WKView::closeWKView,
                                              talvor::kControlEventTouchUpInside);
    bar->addSubview(button);
    bar->addConstraints({
        equal(button, A::CenterY, bar, A::CenterY, 1, 0),
        equal(button, A::Right, bar, A::Right, 1, -22),
        equal(button, A::Width, bar, A::Height, 0.8, 0),
        equal(button, A::Height, bar, A::Height, 0.8, 0),
    });

    auto web = std::make_shared<talvor::WebView>(talvor::Rect{}, talvor::WebViewConfiguration{});
    web->setTranslatesAutoresizingMaskIntoConstraints(false);
    host->addSubview(web);
    ZV_WKWebView = web;
    web->setNavigationDelegate(this);
    web->setUIDelegate(this);
    web->channel().setDelegate(ZV_PageChannel::shared());

    // Only addresses with three-byte characters are encoded: an address that already holds
    // percent escapes keeps them, and one with a bare space is left for the parser to refuse,
    // which loads nothing.
    talvor::Text address = *url;
    if (isHasChineseChar(*address)) {
        address = talvor::stringByAddingPercentEncodingWithAllowedCharacters(
            *address, talvor::CharacterSet::URLQueryAllowedCharacterSet());
    }
    auto parsed = address ? talvor::URL::URLWithString(*address) : std::nullopt;
    web->loadRequest(talvor::URLRequest::requestWithURL(std::move(parsed)));

    host->addConstraints({
        equal(web, A::Width, host, A::Width, 1, 0),
        equal(web, A::CenterX, host, A::CenterX, 1, 0),
        equal(web, A::Top, bar, A::Bottom, 1, 0),
        equal(web, A::Bottom, host, A::Bottom, 1, 0),
    });

    web->addGestureRecognizer(
        std::make_shared<talvor::SwipeGestureRecognizer>(this, &ZV_WKView::back));

    if (!ZV_ProgressView) {
        auto progress = std::make_shared<talvor::ProgressView>(talvor::ProgressViewStyle::Default);
        progress->setTranslatesAutoresizingMaskIntoConstraints(false);
        progress->setTrackTintColor(talvor::Color::clearColor());
        progress->setProgressTintColor(talvor::Color::blueColor());
        web->addSubview(progress);
        ZV_ProgressView = progress;
        // No vertical position: the bar stays where it was made, at the web view's top.
        web->addConstraints({
            equal(progress, A::Right, web, A::Right, 1, 0),
            equal(progress, A::Width, web, A::Width, 1, 0),
            equal(progress, A::Height, nullptr, A::NotAnAttribute, 0, 2),
        });
    }

    web->addObserver_forKeyPath_options_context(this, "estimatedProgress",
                                                talvor::kKeyValueObservingOptionNew, nullptr);
    // A web engine may report a page's title only after the page finished loading, and a page
    // may change it later: the bar follows the title of the page on screen.
    web->addObserver_forKeyPath_options_context(this, "title", talvor::kKeyValueObservingOptionNew,
                                                nullptr);
}

void ZV_WKView::closeWKView() {
    if (ZV_WKWebView) {
        auto web = ZV_WKWebView;
        // What the page left open ends as the browser closes, not when the blank page replaces it.
        web->channel().close();
        web->channel().setDelegate(nullptr);
        web->loadHTMLString_baseURL("", std::nullopt);
        web->stopLoading();
        web->removeObserver_forKeyPath(this, "estimatedProgress");
        web->removeObserver_forKeyPath(this, "title");
        web->removeFromSuperview();
        web->setNavigationDelegate(nullptr);
        web->setUIDelegate(nullptr);
        const auto recognizers = web->gestureRecognizers();  // a copy: removal changes the list
        for (const auto& recognizer : recognizers)
            web->removeGestureRecognizer(recognizer.get());
        ZV_WKWebView.reset();
    }
    if (ZV_WebTitleName) {
        ZV_WebTitleName->removeFromSuperview();
        ZV_WebTitleName.reset();
    }
    if (ZV_WebToolbar) {
        ZV_WebToolbar->removeFromSuperview();
        ZV_WebToolbar.reset();
    }
    if (ZV_ProgressView) {
        ZV_ProgressView->removeFromSuperview();
        ZV_ProgressView.reset();
    }
}

void ZV_WKView::back() {
    if (ZV_WKWebView) ZV_WKWebView->goBack();
}

bool ZV_WKView::isHasChineseChar(std::string_view text) const {
    // A character below U+10000 is one UTF-16 unit, and exactly the units from U+0800 up take
    // three bytes. A character from U+10000 up (an emoji, say) is two UTF-16 units, a surrogate
    // pair: a lone surrogate half has no UTF-8 form of its own, so it does not count as a
    // three-byte character. Bytes that do not form a character count as nothing.
    for (std::size_t i = 0; i < text.size();) {
        const talvor::utf8::Step step = talvor::utf8::decode(text, i);
        if (step.wellFormed && step.length == 3) return true;
        i += step.length;
    }
    return false;
}

void ZV_WKView::observeValueForKeyPath_ofObject_change_context(const std::string& keyPath,
                                                               talvor::Object* object,
                                                               const talvor::Dictionary& change,
                                                               void* context) {
    if (!ZV_WKWebView || object != ZV_WKWebView.get() ||
        (keyPath != "estimatedProgress" && keyPath != "title")) {
        KeyValueObserver::observeValueForKeyPath_ofObject_change_context(keyPath, object, change,
                                                                         context);
        return;
    }
    if (keyPath == "title") {
        // While a page loads, the bar keeps the last page's title until the new one finished.
        if (ZV_WebTitleName && !ZV_WKWebView->isLoading())
            ZV_WebTitleName->setText(ZV_WKWebView->title().value_or(std::string()));
        return;
    }
    if (!ZV_ProgressView) return;
    ZV_ProgressView->setAlpha(1);
    const auto* value = change.find(talvor::kKeyValueChangeNewKey);
    const float progress = static_cast<float>(value ? value->real().value_or(0.0) : 0.0);
    ZV_ProgressView->setProgress_animated(progress, true);
    if (progress >= 1.0f) {
        // The fade belongs to this bar: a browser opened again before it ends has a new one.
        auto bar = ZV_ProgressView;
        View::animateWithDuration_delay_options_animations_completion(
            0.6, 0.6, talvor::kViewAnimationOptionCurveEaseOut, [bar] { bar->setAlpha(0); },
            [bar](bool) { bar->setProgress_animated(0, false); });
    }
}

void ZV_WKView::webView_didFinishNavigation(talvor::WebView* webView, talvor::Navigation*) {
    if (ZV_WebTitleName) ZV_WebTitleName->setText(webView->title().value_or(std::string()));
}

void ZV_WKView::webView_decidePolicyForNavigationAction_decisionHandler(
    talvor::WebView*, const talvor::NavigationAction& action, DecisionHandler decisionHandler) {
    const auto& url = action.request.url();
    const std::string absolute = url ? url->absoluteString() : std::string();
    if (absolute.starts_with("http://") || absolute.starts_with("https://")) {
        decisionHandler(talvor::NavigationActionPolicy::Allow);
        return;
    }
    // Any other scheme (store and app links, telephone, mail, about:, data:) is the system's.
    if (url) talvor::Application::shared().openURL_options_completionHandler(absolute, {}, nullptr);
    decisionHandler(talvor::NavigationActionPolicy::Cancel);
}

std::shared_ptr<talvor::WebView>
ZV_WKView::webView_createWebViewWithConfiguration_forNavigationAction_windowFeatures(
    talvor::WebView* webView, const talvor::WebViewConfiguration&,
    const talvor::NavigationAction& action, const talvor::WindowFeatures&) {
    // Links and scripts that open a new window go on in this browser.
    if (!action.targetFrame || !action.targetFrame->mainFrame) webView->loadRequest(action.request);
    return nullptr;
}
