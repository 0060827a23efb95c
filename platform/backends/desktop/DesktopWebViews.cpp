#include "platform/backends/desktop/DesktopWebViews.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/backends/desktop/DesktopScreen.h"
#include "platform/backends/desktop/ModelCommit.h"
#include "platform/backends/desktop/ViewPainter.h"
#include "platform/foundation/Log.h"
#include "platform/person/TouchDriver.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/PageChannel.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

namespace talvor::desktop {
namespace {

constexpr guint kMouseBackButton = 8;

NavigationType navigationTypeOf(WebKitNavigationType type) {
    switch (type) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
            return NavigationType::LinkActivated;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
            return NavigationType::FormSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
            return NavigationType::BackForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
            return NavigationType::Reload;
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
            return NavigationType::FormResubmitted;
        default:
            return NavigationType::Other;
    }
}

// Whether the action asks for an http or https address (what the browser itself shows).
bool isWebRequest(WebKitNavigationAction* action) {
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri == nullptr) return false;
    const std::string_view address(uri);
    return address.starts_with("http://") || address.starts_with("https://");
}

URLRequest requestOf(WebKitNavigationAction* action) {
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    return URLRequest::requestWithURL(uri != nullptr ? URL::URLWithString(uri) : std::nullopt);
}

// Whether a person could see the view: in a window that is shown, and neither it nor a view
// above it hidden or transparent.
bool isShown(const View& view) {
    const Window* window = view.window();
    if (window == nullptr) return false;
    for (const View* v = &view; v != nullptr; v = v->superview()) {
        if (v->isHidden() || v->presentationAlpha() <= 0.01) return false;
    }
    return true;
}

// TALVOR_WEB_TIMING=1 logs when a page is first drawn after it committed and when it finished
// loading (the benchmarks read them), with the wall clock in milliseconds so that another
// process can compare.
bool timingWanted() {
    static const bool wanted = [] {
        const char* value = std::getenv("TALVOR_WEB_TIMING");
        return value != nullptr && *value != '\0' && std::string(value) != "0";
    }();
    return wanted;
}

double wallMilliseconds() {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

// The page channel's script world: only the bridge script runs in it.
constexpr const char* kChannelWorld = "talvor";
constexpr const char* kChannelHandler = "talvor";
const gchar* const kWebPages[] = {"http://*/*", "https://*/*", nullptr};

// In the page's own world: `window.talvor`. What the page sends leaves as DOM events that the
// bridge hears; answers come back as one. Each document makes a token of its own at document
// start, before any of the page's scripts can run, and hands it to the bridge; answers and the
// game's scripts carry the token of the document they are meant for and are checked against it
// here, in the web process, where no later document can pass for this one.
constexpr const char* kPageScript = R"JS((() => {
  'use strict';
  if ('talvor' in window) return;
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  const token = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  const waiting = new Map();
  let last = 0;
  const send = (type, detail) => document.dispatchEvent(new CustomEvent(type, {detail}));
  // The bridge may start before or after this script: whichever comes second completes it.
  const hello = () => send('talvor-hello', token);
  document.addEventListener('talvor-ready', hello, {once: true});
  hello();
  document.addEventListener('talvor-settle', (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    const first = detail.indexOf('\n');
    const second = detail.indexOf('\n', first + 1);
    if (first < 0 || second < 0) return;
    const id = detail.slice(0, first);
    const entry = waiting.get(id);
    if (!entry) return;
    waiting.delete(id);
    const payload = detail.slice(second + 1);
    if (detail.slice(first + 1, second) !== 'ok') {
      entry.reject(new Error(payload));
      return;
    }
    try {
      entry.resolve(JSON.parse(payload));
    } catch (error) {
      entry.reject(error);
    }
  });
  // A page put away in the back-forward cache, or brought back from it, keeps no promise
  // waiting: the game's answer has nowhere to go (GameHost forgot its requests with it).
  const rejectAll = (event) => {
    if (!event.persisted) return;
    const entries = [...waiting.values()];
    waiting.clear();
    for (const entry of entries) entry.reject(new Error('the page went away'));
  };
  window.addEventListener('pagehide', rejectAll, true);
  window.addEventListener('pageshow', rejectAll, true);
  const talvor = Object.freeze({
    postMessage(text) {
      send('talvor-message', String(text));
    },
    request(name, ...args) {
      let json;
      try {
        json = JSON.stringify(args);
      } catch (error) {
        return Promise.reject(error);
      }
      const id = String(++last);
      return new Promise((resolve, reject) => {
        waiting.set(id, {resolve, reject});
        send('talvor-request', id + '\n' + json + '\n' + String(name));
      });
    },
    // Whether this is the document that `candidate` names (the game's scripts ask first).
    isDocument(candidate) {
      return candidate === token;
    },
  });
  Object.defineProperty(window, 'talvor', {value: talvor});
})();)JS";

// In the channel's world, main frame only: the one way to the message handler. Every message
// carries its document's token; `talvorSettle` hands answers to the page only when they name
// this document. The limits are kept here, before anything leaves the web process: a text of
// more than kMaxTextUnits UTF-16 units (GameHost then checks the exact UTF-8 size), a page whose
// address is longer than kMaxAddressUnits, and more than kMaxOpenRequests requests of one
// document waiting for the game: such a message is dropped and such a request rejected at once.
// The text is made well-formed here: JavaScriptCore's UTF-8 conversion in this process stops at
// an unpaired surrogate.
constexpr std::size_t kMaxTextUnits = PageChannel::kMaxTextBytes;
constexpr std::size_t kMaxAddressUnits = 8192;
constexpr std::size_t kMaxOpenRequests = 1000;
const std::string kBridgeScript = R"JS((() => {
  const maxText = @MAX_TEXT@, maxAddress = @MAX_ADDRESS@, maxOpen = @MAX_OPEN@;
  const lone = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;
  const wellFormed = (text) => text.toWellFormed ? text.toWellFormed() : text.replace(lone, '\uFFFD');
  const post = (message) => window.webkit.messageHandlers.talvor.postMessage(message);
  const settle = (detail) => document.dispatchEvent(new CustomEvent('talvor-settle', {detail}));
  let token = null;
  let open = 0;
  document.addEventListener('talvor-hello', (event) => {
    if (token !== null || typeof event.detail !== 'string' || !/^[0-9a-f]{32}$/.test(event.detail))
      return;
    token = event.detail;
    post(['document', '', location.href, token]);
  }, true);
  const forward = (kind) => (event) => {
    const detail = event.detail;
    if (token === null || typeof detail !== 'string') return;
    const href = location.href;
    const why = detail.length > maxText ? 'the message is too large'
        : href.length > maxAddress ? 'the page address is too long'
        : kind === 'request' && open >= maxOpen ? 'too many requests are open'
        : null;
    if (why !== null) {
      if (kind === 'request') settle(detail.slice(0, detail.indexOf('\n')) + '\nfail\n' + why);
      return;
    }
    if (kind === 'request') ++open;
    post([kind, wellFormed(detail), href, token]);
  };
  // Brought back from the back-forward cache: nothing of it is open in GameHost any more, and
  // GameHost hears the document again (its start is not run again).
  window.addEventListener('pageshow', (event) => {
    if (!event.persisted || token === null) return;
    open = 0;
    post(['document', '', location.href, token]);
  }, true);
  document.addEventListener('talvor-message', forward('message'), true);
  document.addEventListener('talvor-request', forward('request'), true);
  globalThis.talvorSettle = (expected, ...details) => {
    if (token === null || expected !== token) return false;
    for (const detail of details) {
      if (open > 0) --open;
      settle(detail);
    }
    return true;
  };
  document.dispatchEvent(new CustomEvent('talvor-ready'));
})();)JS";

// The bridge with its limits written in.
const std::string& bridgeSource() {
    static const std::string script = [] {
        std::string text = kBridgeScript;
        auto put = [&text](const std::string& name, std::size_t value) {
            text.replace(text.find(name), name.size(), std::to_string(value));
        };
        put("@MAX_TEXT@", kMaxTextUnits);
        put("@MAX_ADDRESS@", kMaxAddressUnits);
        put("@MAX_OPEN@", kMaxOpenRequests);
        return text;
    }();
    return script;
}

// `text` as a JavaScript string literal: only ASCII letters, digits and a few signs stay as
// they are; everything else is an escape, so no text can end the literal.
std::string scriptLiteral(const std::string& text) {
    std::string out = "'";
    const std::u16string units = [&] {
        std::u16string u;
        glong written = 0;
        gunichar2* converted = g_utf8_to_utf16(text.data(), static_cast<glong>(text.size()),
                                               nullptr, &written, nullptr);
        if (converted != nullptr) u.assign(reinterpret_cast<char16_t*>(converted), written);
        g_free(converted);
        return u;
    }();
    for (char16_t c : units) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == ' ' || c == '.' || c == ',' || c == ':' || c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        }
    }
    return out + "'";
}

// The string at `index` of a JavaScript array value, or nothing.
std::optional<std::string> stringAt(JSCValue* array, guint index) {
    JSCValue* item = jsc_value_object_get_property_at_index(array, index);
    std::optional<std::string> text;
    if (item != nullptr && jsc_value_is_string(item)) {
        gchar* bytes = jsc_value_to_string(item);
        if (bytes != nullptr) text = std::string(bytes);
        g_free(bytes);
    }
    if (item != nullptr) g_object_unref(item);
    return text;
}

}  // namespace

struct DesktopWebViews::Page {
    DesktopWebViews* owner;
    WebView* model;
    WebKitWebView* web;
    GtkWidget* cover;  // the web view's subviews (the progress line) over the page
    GtkWidget* box;    // the page with its cover over it, as the screen shows them
    // A load the model asked for: WebKit's decision for it is taken already.
    bool expected = false;
    // The next load that starts is the model's pending navigation (not one the page made).
    bool ownLoad = false;
    // The page's own navigation the delegate allowed last.
    std::optional<URLRequest> allowed;
    // Between a load's start and its end; events outside are stale (a stopped or superseded
    // load reporting its end) and are not the model's business.
    bool loading = false;
    bool committed = false;
    std::uint64_t load = 0;  // counts the loads that started
    bool timeFirstDraw = false;
    Rect placed{};
    bool shown = false;
    DrawnViews coverDrawn;  // the cover as last drawn
    WebKitUserContentManager* content = nullptr;
    // The requests of the page on screen: the model's id to the page's own, with the token of
    // the document that asked.
    struct Request {
        std::string pageId;
        std::string token;
    };
    std::map<std::int64_t, Request> requests;
    // The token of the document on screen, once it said it; empty before, or for a page without
    // the channel (not http or https).
    std::string token;
    // Whether the committed document has the channel and will say its token.
    bool tokenExpected = false;
    // The game's scripts for the committed document that wait for its token.
    std::vector<std::pair<std::int64_t, std::string>> heldEvaluations;

    // The player's own actions on the page (a press of a button or of Enter or space) and
    // whether the last one was spent on handing an address to the system: one at most each,
    // within WebKit's time for a gesture.
    bool actionUnspent = false;
    gint64 actionTime = 0;
    void playerActed() {
        actionUnspent = true;
        actionTime = g_get_monotonic_time();
    }
    bool spendAction() {
        constexpr gint64 kGestureWindowUs = 1000 * 1000;
        if (!actionUnspent || g_get_monotonic_time() - actionTime > kGestureWindowUs) return false;
        actionUnspent = false;
        return true;
    }
};

namespace {

// Every WebKit view alive, the shared one included: their web processes are ended when the
// process exits. A web process whose page never returns to its loop (an endless script) does not
// notice that this process went and would spin on; and WebKit waits for it at exit.
std::vector<WebKitWebView*>& liveViews() {
    static auto* views = new std::vector<WebKitWebView*>;
    return *views;
}

void endWebProcessesAtExit() {
    static const bool registered = [] {
        std::atexit([] {
            for (WebKitWebView* view : liveViews())
                webkit_web_view_terminate_web_process(view);
        });
        return true;
    }();
    (void)registered;
}

}  // namespace

WebKitWebView* sharedProcessView() {
    static WebKitWebView* const view = [] {
        auto* v = WEBKIT_WEB_VIEW(webkit_web_view_new());
        g_object_ref_sink(v);
        liveViews().push_back(v);
        endWebProcessesAtExit();
        return v;
    }();
    return view;
}

DesktopWebViews::DesktopWebViews(DesktopScreen& screen, ModelCommit& commit)
    : screen_(screen), commit_(commit) {
    follower_ = commit_.addFollower([this] { return follow(); });
}

DesktopWebViews::~DesktopWebViews() {
    commit_.removeFollower(follower_);
    while (!pages_.empty())
        webViewDestroyed(*pages_.back()->model);
}

DesktopWebViews::Page* DesktopWebViews::find(const WebView& view) const {
    for (const auto& page : pages_) {
        if (page->model == &view) return page.get();
    }
    return nullptr;
}

DesktopWebViews::Page& DesktopWebViews::pageOf(WebView& view) {
    if (Page* page = find(view)) return *page;
    auto page = std::make_unique<Page>();
    page->owner = this;
    page->model = &view;
    page->content = webkit_user_content_manager_new();
    WebKitUserScript* pageScript =
        webkit_user_script_new(kPageScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWebPages, nullptr);
    WebKitUserScript* bridgeScript = webkit_user_script_new_for_world(
        bridgeSource().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kChannelWorld, kWebPages, nullptr);
    webkit_user_content_manager_add_script(page->content, pageScript);
    webkit_user_content_manager_add_script(page->content, bridgeScript);
    webkit_user_script_unref(pageScript);
    webkit_user_script_unref(bridgeScript);
    webkit_user_content_manager_register_script_message_handler_in_world(
        page->content, kChannelHandler, kChannelWorld);
    page->web =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", page->content,
                                     "related-view", sharedProcessView(), nullptr));
    g_object_ref_sink(page->web);
    liveViews().push_back(page->web);
    WebKitSettings* settings = webkit_web_view_get_settings(page->web);
    // The history and its gestures are the model's.
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    // Pages are drawn in software: the screen is a cairo surface, and Xvfb has no GPU to
    // composite with.
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    Page* raw = page.get();
    g_signal_connect(page->content, "script-message-received::talvor", G_CALLBACK(scriptMessage),
                     raw);
    g_signal_connect(page->web, "decide-policy", G_CALLBACK(decidePolicy), raw);
    g_signal_connect(page->web, "create", G_CALLBACK(createWindow), raw);
    g_signal_connect(page->web, "load-changed", G_CALLBACK(loadChanged), raw);
    g_signal_connect(page->web, "load-failed", G_CALLBACK(loadFailed), raw);
    g_signal_connect(page->web, "notify::estimated-load-progress", G_CALLBACK(progressChanged),
                     raw);
    g_signal_connect(page->web, "notify::title", G_CALLBACK(titleChanged), raw);
    g_signal_connect(page->web, "button-press-event", G_CALLBACK(buttonPressed), raw);
    g_signal_connect(page->web, "key-press-event", G_CALLBACK(keyPressed), raw);
    g_signal_connect(page->web, "notify::is-web-process-responsive",
                     G_CALLBACK(responsivenessChanged), raw);
    g_signal_connect(page->web, "web-process-terminated", G_CALLBACK(processTerminated), raw);
    g_signal_connect_after(page->web, "draw", G_CALLBACK(drawn), raw);

    page->cover = gtk_drawing_area_new();
    // Its window takes no input: the page's clicks go through it to the page.
    cairo_region_t* nothing = cairo_region_create();
    gtk_widget_input_shape_combine_region(page->cover, nothing);
    cairo_region_destroy(nothing);
    g_object_ref_sink(page->cover);
    g_signal_connect(page->cover, "draw", G_CALLBACK(drawCover), raw);

    // The page and its cover go together wherever the screen shows them: in the screen window,
    // or in a window of their own over an engine's.
    page->box = gtk_overlay_new();
    g_object_ref_sink(page->box);
    gtk_container_add(GTK_CONTAINER(page->box), GTK_WIDGET(page->web));
    gtk_overlay_add_overlay(GTK_OVERLAY(page->box), page->cover);
    // The box's window around the cover lets the pointer through as well.
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(page->box), page->cover, TRUE);
    gtk_widget_show(GTK_WIDGET(page->web));
    gtk_widget_show(page->cover);

    pages_.push_back(std::move(page));
    follow();
    return *raw;
}

void DesktopWebViews::load(WebView& view, const URLRequest& request) {
    if (!request.url()) return;
    Page& page = pageOf(view);
    page.expected = true;
    page.ownLoad = true;
    page.allowed.reset();
    webkit_web_view_load_uri(page.web, request.url()->absoluteString().c_str());
}

void DesktopWebViews::loadHTML(WebView& view, const std::string& html,
                               const std::optional<URL>& baseURL) {
    Page& page = pageOf(view);
    page.expected = true;
    page.ownLoad = true;
    page.allowed.reset();
    webkit_web_view_load_html(page.web, html.c_str(),
                              baseURL ? baseURL->absoluteString().c_str() : "about:blank");
}

void DesktopWebViews::stop(WebView& view) {
    Page* page = find(view);
    if (page == nullptr) return;
    page->expected = false;
    page->ownLoad = false;
    page->loading = false;
    webkit_web_view_stop_loading(page->web);
}

void DesktopWebViews::webViewDestroyed(WebView& view) {
    auto it = std::find_if(pages_.begin(), pages_.end(),
                           [&](const auto& page) { return page->model == &view; });
    if (it == pages_.end()) return;
    std::unique_ptr<Page> page = std::move(*it);
    pages_.erase(it);
    // This may run inside one of the page's own signals: nothing of it is called again, and the
    // widgets go once the toolkit is done with them.
    std::erase(liveViews(), page->web);
    g_signal_handlers_disconnect_by_data(page->web, page.get());
    g_signal_handlers_disconnect_by_data(page->cover, page.get());
    g_signal_handlers_disconnect_by_data(page->content, page.get());
    webkit_user_content_manager_unregister_script_message_handler_in_world(
        page->content, kChannelHandler, kChannelWorld);
    g_object_unref(page->content);
    webkit_web_view_stop_loading(page->web);
    screen_.detachWidget(page->box);
    struct Widgets {
        GtkWidget* web;
        GtkWidget* cover;
        GtkWidget* box;
    };
    g_idle_add(
        +[](gpointer data) -> gboolean {
            auto* widgets = static_cast<Widgets*>(data);
            gtk_widget_destroy(widgets->box);
            g_object_unref(widgets->web);
            g_object_unref(widgets->cover);
            g_object_unref(widgets->box);
            delete widgets;
            return G_SOURCE_REMOVE;
        },
        new Widgets{GTK_WIDGET(page->web), page->cover, page->box});
}

bool DesktopWebViews::follow() {
    bool changed = false;
    for (const auto& page : pages_) {
        WebView& view = *page->model;
        Window* window = view.window();
        GtkWidget* box = page->box;
        if (screen_.attachedWindow(box) != window) {
            screen_.detachWidget(box);
            if (window != nullptr) screen_.attachWidget(*window, box);
            page->shown = false;
            page->placed = {};
            changed = true;
        }
        if (window == nullptr) continue;
        Rect frame = view.frameInWindow();
        frame.origin.x += window->frame().origin.x;
        frame.origin.y += window->frame().origin.y;
        const bool shown = isShown(view) && !window->isHidden();
        if (frame != page->placed || shown != page->shown) {
            screen_.placeWidget(box, frame, shown);
            page->placed = frame;
            page->shown = shown;
            changed = true;
        }
        // Only the part of the cover that changed: the progress line fading out must not draw
        // the whole page again at every frame.
        DrawnViews cover;
        recordSubviews(view, cover);
        if (const auto area = changedArea(page->coverDrawn, cover)) {
            const int left = static_cast<int>(std::floor(area->origin.x));
            const int top = static_cast<int>(std::floor(area->origin.y));
            const int right = static_cast<int>(std::ceil(area->origin.x + area->size.width));
            const int bottom = static_cast<int>(std::ceil(area->origin.y + area->size.height));
            if (right > left && bottom > top)
                gtk_widget_queue_draw_area(page->cover, left, top, right - left, bottom - top);
            changed = true;
        }
        page->coverDrawn = std::move(cover);
    }
    return changed;
}

gboolean DesktopWebViews::decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer data) {
    auto* page = static_cast<Page*>(data);
    WebView& view = *page->model;
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // What WebKit cannot show it would download: a page here never saves files.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (webkit_response_policy_decision_is_mime_type_supported(response)) return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (!isWebRequest(action) &&
        !(page->expected && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)) {
        // Another scheme is the system's business (a handler on the desktop starts): only a
        // navigation that follows the player's own action on the page goes on to the model, and
        // one per action. Frames the page makes, redirects, timers and scripts of its own get
        // nothing. WebKit's gesture flag alone is not enough: it outlives the click for a while
        // and every frame inserted meanwhile carries it.
        if (!webkit_navigation_action_is_user_gesture(action) || !page->spendAction()) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // The model's interface delegate decides where it opens, on a later turn.
        view.linkActivated(requestOf(action), WebView::LinkTarget::NewWindow);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    const WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(action);
    if (page->expected && kind == WEBKIT_NAVIGATION_TYPE_OTHER) {
        // The model's own load: its delegate allowed it before it was asked of WebKit.
        page->expected = false;
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // The page navigates on its own. WebKitGTK does not say whether the main frame or a frame
    // inside the page is the target: the delegate hears it as the main frame's, and a main-frame
    // load that starts is adopted by the model when it starts.
    const URLRequest request = requestOf(action);
    WebNavigationDelegate* delegate = view.navigationDelegate();
    if (!request.url()) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    NavigationAction asked{request, navigationTypeOf(kind),
                           FrameInfo{true, URLRequest::requestWithURL(view.url())},
                           FrameInfo{true, request}};
    std::optional<NavigationActionPolicy> answer;
    if (delegate != nullptr) {
        delegate->webView_decidePolicyForNavigationAction_decisionHandler(
            &view, asked, [&answer](NavigationActionPolicy policy) {
                if (!answer) answer = policy;
            });
    } else {
        answer = NavigationActionPolicy::Allow;
    }
    // WebKit cannot wait across turns here: a delegate that answers later has refused.
    if (answer == NavigationActionPolicy::Allow) {
        // If it is the main frame's, its start says so; WebKit's address is still the old one
        // then.
        page->allowed = request;
        webkit_policy_decision_use(decision);
    } else
        webkit_policy_decision_ignore(decision);
    return TRUE;
}

GtkWidget* DesktopWebViews::createWindow(WebKitWebView*, WebKitNavigationAction* action,
                                         gpointer data) {
    // A script's window.open(): as a link to a new window.
    static_cast<Page*>(data)->model->linkActivated(requestOf(action),
                                                   WebView::LinkTarget::NewWindow);
    return nullptr;
}

void DesktopWebViews::loadChanged(WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
    auto* page = static_cast<Page*>(data);
    WebView& view = *page->model;
    switch (event) {
        case WEBKIT_LOAD_STARTED: {
            ++page->load;
            page->loading = true;
            page->committed = false;
            page->expected = false;
            if (page->ownLoad) {
                page->ownLoad = false;
            } else if (page->allowed) {
                view.pageNavigated(*page->allowed);
            } else {
                const gchar* uri = webkit_web_view_get_uri(web);
                view.pageNavigated(URLRequest::requestWithURL(
                    uri != nullptr ? URL::URLWithString(uri) : std::nullopt));
            }
            page->allowed.reset();
            break;
        }
        case WEBKIT_LOAD_REDIRECTED:
            break;
        case WEBKIT_LOAD_COMMITTED:
            if (!page->loading) return;
            page->committed = true;
            // The page before is gone with its promises: nothing is sent to the new one. The
            // model ends what waited for it (its page count moves on below).
            page->requests.clear();
            page->heldEvaluations.clear();
            page->token.clear();
            {
                const gchar* uri = webkit_web_view_get_uri(web);
                const std::string address = uri != nullptr ? uri : "";
                page->tokenExpected =
                    address.starts_with("http://") || address.starts_with("https://");
            }
            page->timeFirstDraw = timingWanted();
            view.pageStarted();
            break;
        case WEBKIT_LOAD_FINISHED: {
            if (!page->loading) return;
            if (timingWanted()) {
                const gchar* uri = webkit_web_view_get_uri(web);
                char when[32];
                std::snprintf(when, sizeof when, "%.1f", wallMilliseconds());
                logLine(std::string("desktop: web page loaded \"") + (uri != nullptr ? uri : "") +
                        "\" at " + when + " ms");
            }
            const gchar* title = webkit_web_view_get_title(web);
            if (title != nullptr && *title != '\0') {
                page->loading = false;
                view.pageFinished(std::string(title));
                break;
            }
            // WebKit may tell the title only after the load finished: the finish (which the
            // delegate shows in its title label) waits for the page's own answer.
            page->owner->askTitle(*page);
            break;
        }
    }
}

void DesktopWebViews::askTitle(Page& page) {
    struct Asked {
        DesktopWebViews* owner;
        const WebView* model;
        std::uint64_t load;
    };
    webkit_web_view_evaluate_javascript(
        page.web, "document.title", -1, nullptr, nullptr, nullptr,
        +[](GObject* web, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Asked> asked(static_cast<Asked*>(data));
            std::string title;
            GError* error = nullptr;
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(web),
                                                                             result, &error)) {
                if (jsc_value_is_string(value)) {
                    gchar* text = jsc_value_to_string(value);
                    title = text;
                    g_free(text);
                }
                g_object_unref(value);
            }
            g_clear_error(&error);
            // The page may have gone, or moved on to another load, in between.
            Page* page = asked->owner->find(*asked->model);
            if (page == nullptr || page->load != asked->load || !page->loading) return;
            page->loading = false;
            page->model->pageFinished(title);
        },
        new Asked{this, page.model, page.load});
}

gboolean DesktopWebViews::loadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error,
                                     gpointer data) {
    auto* page = static_cast<Page*>(data);
    const bool current = page->loading;
    page->loading = false;
    // A load that was stopped or replaced is not a failure of the model's navigation.
    const bool cancelled =
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
    if (current && !cancelled) {
        page->model->pageFailed({g_quark_to_string(error->domain), error->code, error->message});
    }
    // The page stays where it was, as on the device: no error page of WebKit's own.
    return TRUE;
}

void DesktopWebViews::progressChanged(GObject* web, GParamSpec*, gpointer data) {
    auto* page = static_cast<Page*>(data);
    if (!page->loading) return;
    page->model->pageProgressed(webkit_web_view_get_estimated_load_progress(WEBKIT_WEB_VIEW(web)));
}

void DesktopWebViews::titleChanged(GObject* web, GParamSpec*, gpointer data) {
    auto* page = static_cast<Page*>(data);
    // While a page loads, its finish carries the title into the model.
    if (page->loading) return;
    const gchar* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(web));
    page->model->pageTitleChanged(title != nullptr ? title : "");
}

gboolean DesktopWebViews::buttonPressed(GtkWidget*, GdkEventButton* event, gpointer data) {
    if (event->type == GDK_BUTTON_PRESS && event->button != kMouseBackButton)
        static_cast<Page*>(data)->playerActed();
    if (event->type != GDK_BUTTON_PRESS || event->button != kMouseBackButton) return FALSE;
    person::TouchDriver::swipe(*static_cast<Page*>(data)->model, kSwipeDirectionRight);
    return TRUE;
}

void DesktopWebViews::responsivenessChanged(GObject* web, GParamSpec*, gpointer) {
    // WebKit says so after its web process left a message unanswered for a few seconds (a page
    // in an endless loop). Every page shares that process: it is ended, and the next load starts
    // a fresh one.
    if (webkit_web_view_get_is_web_process_responsive(WEBKIT_WEB_VIEW(web))) return;
    logLine("desktop: the web process stopped responding; it is ended");
    webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(web));
}

void DesktopWebViews::processTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer data) {
    auto* page = static_cast<Page*>(data);
    // The document is gone with its promises and the game's scripts in it; the model hears a
    // failed page, as for a load that failed.
    page->requests.clear();
    page->heldEvaluations.clear();
    page->token.clear();
    page->tokenExpected = false;
    page->committed = false;
    page->loading = false;
    page->model->channel().pageChanged();
    const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED ? "the web page crashed"
                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                          ? "the web page used too much memory"
                          : "the web page stopped responding";
    page->model->pageFailed({"WebKitWebProcessError", static_cast<int>(reason), why});
}

gboolean DesktopWebViews::keyPressed(GtkWidget*, GdkEventKey* event, gpointer data) {
    // A key that follows a focused link or presses a focused button.
    switch (event->keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
        case GDK_KEY_space:
            static_cast<Page*>(data)->playerActed();
            break;
        default:
            break;
    }
    return FALSE;
}

gboolean DesktopWebViews::drawn(GtkWidget*, cairo_t*, gpointer data) {
    auto* page = static_cast<Page*>(data);
    if (!page->timeFirstDraw) return FALSE;
    page->timeFirstDraw = false;
    const gchar* uri = webkit_web_view_get_uri(page->web);
    char when[32];
    std::snprintf(when, sizeof when, "%.1f", wallMilliseconds());
    logLine(std::string("desktop: web page drawn \"") + (uri != nullptr ? uri : "") + "\" at " +
            when + " ms");
    return FALSE;
}

gboolean DesktopWebViews::drawCover(GtkWidget*, cairo_t* cr, gpointer data) {
    paintSubviews(cr, *static_cast<Page*>(data)->model);
    return FALSE;
}

// The page channel.

void DesktopWebViews::scriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                    gpointer data) {
    auto* page = static_cast<Page*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (value == nullptr || !jsc_value_is_array(value)) return;
    const auto kind = stringAt(value, 0);
    const auto detail = stringAt(value, 1);
    const auto href = stringAt(value, 2);
    const auto token = stringAt(value, 3);
    if (!kind || !detail || !href || !token || token->size() != 32) return;
    if (*kind == "document") {
        // The committed document says its token (it comes after the commit, on the same
        // connection); the game's scripts that waited for it run now.
        if (!page->committed || !page->tokenExpected || !page->token.empty()) return;
        page->token = *token;
        auto held = std::move(page->heldEvaluations);
        page->heldEvaluations.clear();
        for (auto& [id, script] : held)
            page->owner->runEvaluation(*page, id, script, true);
        return;
    }
    PageChannel& channel = page->model->channel();
    if (*kind == "message") {
        channel.pagePosted(*detail, *href, true);
        return;
    }
    if (*kind != "request") return;
    // "id\njson\nname", as the page script writes it; the id is the page's own counter.
    const auto first = detail->find('\n');
    const auto second = first == std::string::npos ? first : detail->find('\n', first + 1);
    if (second == std::string::npos) return;
    const std::string pageId = detail->substr(0, first);
    if (pageId.empty() || pageId.size() > 15 ||
        pageId.find_first_not_of("0123456789") != std::string::npos)
        return;
    const std::string arguments = detail->substr(first + 1, second - first - 1);
    const std::string name = detail->substr(second + 1);
    const std::int64_t id = channel.pageRequested(name, arguments, *href, true);
    if (id == 0) {
        settleInPage(*page, pageId, *token, false, "the request was not accepted");
        return;
    }
    page->requests[id] = {pageId, *token};
}

void DesktopWebViews::settleInPage(Page& page, const std::string& pageRequestId,
                                   const std::string& token, bool success,
                                   const std::string& text) {
    // Checked in the channel's world of whatever document is there when it runs: only the
    // document that asked hears it.
    const std::string script =
        "talvorSettle(" + scriptLiteral(token) + ", " +
        scriptLiteral(pageRequestId + "\n" + (success ? "ok" : "fail") + "\n" + text) + ");";
    webkit_web_view_evaluate_javascript(page.web, script.c_str(),
                                        static_cast<gssize>(script.size()), kChannelWorld, nullptr,
                                        nullptr, nullptr, nullptr);
}

void DesktopWebViews::settleRequests(WebView& view, const std::vector<std::int64_t>& requestIds,
                                     bool success, const std::string& text) {
    Page* page = find(view);
    if (page == nullptr) return;
    // One script per document (one in all, but for a page that changed meanwhile).
    std::map<std::string, std::string> scripts;
    for (std::int64_t id : requestIds) {
        auto it = page->requests.find(id);
        if (it == page->requests.end()) continue;
        std::string& script = scripts[it->second.token];
        if (script.empty()) script = "talvorSettle(" + scriptLiteral(it->second.token);
        script += ", " +
                  scriptLiteral(it->second.pageId + "\n" + (success ? "ok" : "fail") + "\n" + text);
        page->requests.erase(it);
    }
    for (auto& [token, script] : scripts) {
        script += ");";
        webkit_web_view_evaluate_javascript(page->web, script.c_str(),
                                            static_cast<gssize>(script.size()), kChannelWorld,
                                            nullptr, nullptr, nullptr, nullptr);
    }
}

void DesktopWebViews::settleRequest(WebView& view, std::int64_t requestId, bool success,
                                    const std::string& text) {
    Page* page = find(view);
    if (page == nullptr) return;
    auto it = page->requests.find(requestId);
    if (it == page->requests.end()) return;  // its page is gone
    const Page::Request request = std::move(it->second);
    page->requests.erase(it);
    settleInPage(*page, request.pageId, request.token, success, text);
}

void DesktopWebViews::evaluate(WebView& view, std::int64_t evaluationId,
                               const std::string& script) {
    Page* page = find(view);
    if (page == nullptr) {
        view.channel().evaluationFinished(evaluationId, std::nullopt, "no page is on screen");
        return;
    }
    if (page->committed && page->tokenExpected && page->token.empty()) {
        // The document on screen has not said its token yet.
        page->heldEvaluations.emplace_back(evaluationId, script);
        return;
    }
    runEvaluation(*page, evaluationId, script, true);
}

namespace {

constexpr const char* kGone = "the page went away";

// Opens a script of the game's with the check that the document there is the one it is meant
// for: `token`'s, or one without the channel when there is no token. Written so that nothing
// the page changed (its globals, prototypes) is used.
std::string documentCheck(const std::string& token) {
    if (token.empty()) return "('talvor' in window)";
    return "!(window.talvor && window.talvor.isDocument(" + scriptLiteral(token) + "))";
}

}  // namespace

// First as an expression whose value (a promise's settled value included) is awaited; a script
// of statements does not compile so, and then runs as it is, giving its last value. Both forms
// check the document first, in the web process, so a script runs in the document it was meant
// for or not at all; and it runs at most once: the expression's wrapper catches whatever the
// script throws and hands back objects with no prototype (nothing of the page's runs as they
// are returned), so the call fails only when it did not compile.
void DesktopWebViews::runEvaluation(Page& page, std::int64_t evaluationId,
                                    const std::string& script, bool asExpression) {
    struct Asked {
        DesktopWebViews* owner;
        const WebView* model;
        std::int64_t id;
        std::string script;
        std::string goneMark;
        bool asExpression;
    };
    auto finished = +[](GObject* web, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Asked> asked(static_cast<Asked*>(data));
        GError* error = nullptr;
        JSCValue* value =
            asked->asExpression
                ? webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(web),
                                                                        result, &error)
                : webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(web), result, &error);
        std::optional<std::string> json;
        std::optional<std::string> failure;
        if (value != nullptr && asked->asExpression) {
            // {v: value}, {e: what it threw} or {g: 1} for another document.
            JSCValue* outcome = value;
            value = nullptr;
            if (!jsc_value_is_object(outcome)) {
                failure = "the script failed";
            } else if (jsc_value_object_has_property(outcome, "g")) {
                failure = kGone;
            } else if (jsc_value_object_has_property(outcome, "e")) {
                JSCValue* thrown = jsc_value_object_get_property(outcome, "e");
                gchar* text = jsc_value_is_string(thrown) ? jsc_value_to_string(thrown) : nullptr;
                failure = text != nullptr ? text : "the script threw";
                g_free(text);
                g_object_unref(thrown);
            } else {
                value = jsc_value_object_get_property(outcome, "v");
            }
            g_object_unref(outcome);
        }
        if (value != nullptr) {
            if (jsc_value_is_undefined(value)) {
                json = "null";
            } else if (gchar* text = jsc_value_to_json(value, 0)) {
                json = text;
                g_free(text);
            } else {
                failure = "the result cannot be written as JSON";
            }
            g_object_unref(value);
        } else if (!failure) {
            failure = error != nullptr ? error->message : "the script failed";
            if (!asked->goneMark.empty() && failure->find(asked->goneMark) != std::string::npos)
                failure = kGone;
        }
        // Only a call that failed as a whole is a script that did not compile as an
        // expression: what the script threw came back in its outcome above.
        const bool notAnExpression = asked->asExpression && error != nullptr;
        g_clear_error(&error);
        Page* page = asked->owner->find(*asked->model);
        if (page == nullptr) return;  // the browser closed: the model ended it
        if (notAnExpression) {
            asked->owner->runEvaluation(*page, asked->id, asked->script, false);
            return;
        }
        page->model->channel().evaluationFinished(asked->id, std::move(json), std::move(failure));
    };
    const std::string check = documentCheck(page.token);
    if (asExpression) {
        auto* asked = new Asked{this, page.model, evaluationId, script, {}, true};
        const std::string body =
            "if (" + check +
            ") return {__proto__: null, g: 1};\n"
            "let v; try { v = await (\n" +
            script +
            "\n); } catch (e) { let t; try { t = '' + e; } catch (_) { t = 'the script threw'; } "
            "return {__proto__: null, e: t}; }\n"
            // A BigInt has no JSON form: an error, as JSON.stringify would say.
            "if (typeof v === 'bigint') return {__proto__: null, e: 'the result cannot be "
            "written as JSON'};\n"
            "return {__proto__: null, v};";
        webkit_web_view_call_async_javascript_function(page.web, body.c_str(),
                                                       static_cast<gssize>(body.size()), nullptr,
                                                       nullptr, nullptr, nullptr, finished, asked);
    } else {
        // The check is the program's first statement: a program that does not compile runs
        // nothing, and one that does ends at the check in another document. Its value stays
        // the value of the script's last statement.
        gchar* mark = g_uuid_string_random();
        const std::string goneMark = std::string("talvor-gone-") + mark;
        g_free(mark);
        auto* asked = new Asked{this, page.model, evaluationId, script, goneMark, false};
        const std::string program =
            "if (" + check + ") throw " + scriptLiteral(goneMark) + ";\n" + script;
        webkit_web_view_evaluate_javascript(page.web, program.c_str(),
                                            static_cast<gssize>(program.size()), nullptr, nullptr,
                                            nullptr, finished, asked);
    }
}

}  // namespace talvor::desktop
