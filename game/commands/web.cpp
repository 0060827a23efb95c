// The in-app browser: the game opens it through the plugin; the console plays the web (a page
// starts, loads, finishes, a link is clicked) and the player's finger (a swipe, the bar's button).
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "game/Commands.h"
#include "platform/testing/TouchDriver.h"
#include "platform/testing/UiDriver.h"
#include "platform/testing/WebDriver.h"
#include "plugin/include/TalvorIOS.h"

namespace {

using talvor::testing::WebDriver;

// One driver action: a line when there was nothing for it to act on.
bool act(const std::string& name, bool acted) {
    if (!acted) game::print("= " + name + " ignored (no browser page it applies to)");
    return true;
}

// The browser as the screen shows it: the page title and address of the topmost web view.
std::string browserLine() {
    auto web = WebDriver::webView();
    if (!web) return "browser closed";
    const auto title = web->title().value_or("");
    const auto url = web->url() ? web->url()->absoluteString() : std::string();
    return "browser " + game::quote(title.c_str()) + " " + game::quote(url.c_str());
}

const bool registered = [] {
    game::registerCommand(
        {"web", "web-open", "URL", "calls TalvorIOS_WebView_Open", [](const game::Args& args) {
             if (args.size() != 1) return false;
             TalvorIOS_WebView_Open(game::arg(args, 0));
             return true;
         }});
    game::registerCommand(
        {"web", "web-open2", "URL TYPE",
         "calls TalvorIOS_WebView_Open2 (TYPE 0: the system opens URL; other: the system browser "
         "screen)",
         [](const game::Args& args) {
             const double type = game::numberArg(args, 1, NAN);
             if (args.size() != 2 || !(type >= INT32_MIN && type <= INT32_MAX) ||
                 type != std::floor(type))
                 return false;
             TalvorIOS_WebView_Open2(game::arg(args, 0), static_cast<int32_t>(type));
             return true;
         }});
    game::registerCommand(
        {"web", "system-browser-done", "", "the player taps Done on the system browser screen",
         [](const game::Args& args) {
             if (!args.empty()) return false;
             return act("system-browser-done", talvor::testing::UiDriver::closeSystemBrowser());
         }});
    game::registerCommand(
        {"web", "web-started", "", "the web: the page starts loading", [](const game::Args& args) {
             if (!args.empty()) return false;
             return act("web-started", WebDriver::started());
         }});
    game::registerCommand({"web", "web-progress", "P", "the web: load progress P (0 to 1)",
                           [](const game::Args& args) {
                               const double p = game::numberArg(args, 0, NAN);
                               if (args.size() != 1 || std::isnan(p)) return false;
                               return act("web-progress", WebDriver::progress(p));
                           }});
    game::registerCommand(
        {"web", "web-finished", "[TITLE]",
         "the web: the page finished, with TITLE (none: the page's remembered title)",
         [](const game::Args& args) {
             if (args.size() > 1) return false;
             std::optional<std::string> title;
             if (!args.empty()) title = args[0];
             return act("web-finished", WebDriver::finished(title));
         }});
    game::registerCommand(
        {"web", "web-click", "URL [new-window]",
         "the player clicks a link to URL on the page (new-window: a link to a new window)",
         [](const game::Args& args) {
             if (args.empty() || args.size() > 2) return false;
             auto target = talvor::WebView::LinkTarget::SameFrame;
             if (args.size() == 2) {
                 if (args[1] != "new-window") return false;
                 target = talvor::WebView::LinkTarget::NewWindow;
             }
             return act("web-click", WebDriver::clickLink(args[0], target));
         }});
    game::registerCommand({"web", "web-swipe", "", "the player swipes right across the page",
                           [](const game::Args& args) {
                               if (!args.empty()) return false;
                               return act("web-swipe", WebDriver::swipe());
                           }});
    game::registerCommand({"web", "web-close", "", "the player taps the browser bar's button",
                           [](const game::Args& args) {
                               if (!args.empty()) return false;
                               return act("web-close",
                                          talvor::testing::TouchDriver::tapButton("back"));
                           }});
    game::registerCommand({"web", "web-state", "", "prints the browser's page title and address",
                           [](const game::Args& args) {
                               if (!args.empty()) return false;
                               game::print("= " + browserLine());
                               return true;
                           }});
    game::registerTour(520, "web",
                       {"web-open https://example.com/news",
                        "web-started",
                        "web-progress 0.4",
                        "web-finished 'Example News'",
                        "web-state",
                        "web-click mailto:help@example.com",
                        "web-state",
                        "web-click https://example.com/promo new-window",
                        "web-started",
                        "web-finished 'Promo'",
                        "web-state",
                        "web-swipe",
                        "web-started",
                        "web-finished",
                        "web-state",
                        "web-close",
                        "web-state",
                        "web-open2 'https://example.com/help?q=100%' 1",
                        "screen",
                        "system-browser-done",
                        "web-open2 https://example.com/news 0",
                        "screen"});
    return true;
}();

}  // namespace
