// The in-app browser: the game opens it through the plugin; the console plays the web (a page
// starts, loads, finishes, a link is clicked), the player's finger (a swipe, the bar's button),
// and the page on screen talking to the game (messages, requests, evaluation results).
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "game/Commands.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/person/TouchDriver.h"
#include "platform/person/UiDriver.h"
#include "platform/person/WebDriver.h"
#include "plugin/include/TalvorIOS.h"

namespace {

using talvor::person::WebDriver;

// One driver action: a line when there was nothing for it to act on.
bool act(const std::string& name, bool acted) {
    // Always returns true, so a driver action with nothing to act on prints an ignored line
    // instead of being reported as bad arguments.
    if (!acted) game::print("= " + name + " ignored (no browser page it applies to)");
    return true;
}

// The browser as the screen shows it: the page title and address of the topmost web view.
std::string browserLine() {
    // With no web view at all the line reads "browser closed", as web-state and web-auto-eval
    // print it.
    auto web = WebDriver::webView();
    if (!web) return "browser closed";
    // A missing title or address prints as an empty quoted string.
    const auto title = web->title().value_or("");
    const auto url = web->url() ? web->url()->absoluteString() : std::string();
    return "browser " + game::quote(title.c_str()) + " " + game::quote(url.c_str());
}

// A request or evaluation id printed in decimal, with no padding or quoting.
std::string number(std::int64_t n) {
    return std::to_string(n);
}

void onEvaluated(int64_t, const char* resultJson, const char* error) {
    // The result is JSON, so it is printed raw, or as NULL when absent. The error is quoted. The
    // evaluation id is not printed here.
    game::printCallback("web-eval", {resultJson ? resultJson : "NULL", game::quote(error)});
}

// What the game does by itself the moment the page speaks (a game that answers at once, or
// from another thread a little later): set with web-auto-answer and web-auto-eval.
struct Automatic {
    // Guards every field. The console thread writes them from the two commands, while page
    // callbacks read them, possibly on another thread.
    std::mutex mutex;
    // Empty means requests are left unanswered, for web-answer to settle by hand.
    std::optional<std::string> answer;  // the JSON every request is answered with
    // Set by web-auto-answer, between 0 and 10000.
    int answerDelayMs = 0;
    std::string trigger;                // the message that
    std::optional<std::string> script;  // is followed by this evaluation
    int scriptDelayMs = 0;              // this long after, on the main thread
};

Automatic& automatic() {
    // Never destroyed, so callbacks and detached answer threads never touch a destroyed object
    // during shutdown.
    static auto* a = new Automatic;
    return *a;
}

void onMessage(const char* text, const char* pageUrl) {
    // The message is printed before any automatic reaction, so the log shows the message ahead of
    // its evaluation.
    game::printCallback("web-message", {game::quote(text), game::quote(pageUrl)});
    std::optional<std::string> script;
    int delay = 0;
    {
        std::lock_guard lock(automatic().mutex);
        // Only an exact text match fires the script. A null text never matches, and an empty
        // script optional means web-auto-eval is off.
        if (text != nullptr && automatic().trigger == text) script = automatic().script;
        delay = automatic().scriptDelayMs;
    }
    // The settings were copied under the lock above, so the lock is not held while evaluating or
    // scheduling.
    if (!script) return;
    // Says which page the game believed on screen as it asked.
    auto evaluate = [](const std::string& script) {
        game::print("= web-auto-eval on " + browserLine());
        TalvorIOS_WebView_Evaluate(script.c_str(), onEvaluated);
    };
    // A zero delay evaluates inside this callback, the game answering at once.
    if (delay == 0) {
        evaluate(*script);
        return;
    }
    // A later evaluation is posted as a timer on the main run loop, so the script runs on the main
    // thread. The timer holds its own copy of the script.
    talvor::RunLoop::main().addTimer(std::chrono::milliseconds(delay),
                                     [evaluate, script = std::move(*script)] { evaluate(script); });
}

void onRequest(int64_t id, const char* name, const char* argumentsJson, const char* pageUrl) {
    // The arguments are JSON and print raw, or as NULL when absent. The name and page address are
    // quoted.
    game::printCallback("web-request",
                        {number(id), game::quote(name), argumentsJson ? argumentsJson : "NULL",
                         game::quote(pageUrl)});
    std::optional<std::string> answer;
    int delay = 0;
    {
        std::lock_guard lock(automatic().mutex);
        answer = automatic().answer;
        delay = automatic().answerDelayMs;
    }
    // No automatic answer configured: the request stays open for web-answer.
    if (!answer) return;
    // A detached thread owns the id, delay and a moved copy of the answer. The callback returns at
    // once, and even a zero delay answers from another thread.
    std::thread([id, delay, answer = std::move(*answer)] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        // Automatic answers always report success. A failing answer has to be given by hand with
        // web-answer fail.
        const bool accepted = TalvorIOS_WebView_Answer(id, true, answer.c_str());
        game::print("= web-answer " + number(id) + (accepted ? " true" : " false"));
    }).detach();
}

// The page's side of a request: what its promise heard.
void onSettled(std::int64_t id, bool success, const std::string& text) {
    // A resolved value is JSON and prints raw; a rejection reason is quoted. The two outcomes are
    // told apart by the word between id and text.
    game::print("= web-request " + number(id) +
                (success ? " resolved " + text : " rejected " + game::quote(text.c_str())));
}

// A request or evaluation id as the console types it.
std::optional<std::int64_t> idArg(const std::string& text) {
    // At most 18 decimal digits, so value * 10 + digit cannot overflow int64. "42" gives 42 and
    // "0" gives 0, while "", "-1", "+1" and "4 2" are refused. The same parser bounds the
    // automatic delays.
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

const bool registered = [] {
    game::registerStartup(520, [] {
        // At startup priority 520 the plugin gets this file's message and request callbacks, and
        // the driver's settle hook is attached. Pages therefore report through the functions
        // above.
        TalvorIOS_WebView_SetMessageCallback(onMessage);
        TalvorIOS_WebView_SetRequestCallback(onRequest);
        WebDriver::onRequestSettled(onSettled);
    });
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
             // The type is read before the count is checked; the default is NaN. It must be a
             // whole number within int32: "1" passes, while "1.5", "3e9" and a missing type are
             // refused.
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
             // Returns whatever act makes of it, so a Done with no system browser open prints an
             // ignored line.
             return act("system-browser-done", talvor::person::UiDriver::closeSystemBrowser());
         }});
    game::registerCommand(
        {"web", "web-started", "", "the web: the page starts loading", [](const game::Args& args) {
             if (!args.empty()) return false;
             // Each web-event command hands one event to the driver. act reports when no page was
             // there to receive it.
             return act("web-started", WebDriver::started());
         }});
    game::registerCommand({"web", "web-progress", "P", "the web: load progress P (0 to 1)",
                           [](const game::Args& args) {
                               const double p = game::numberArg(args, 0, NAN);
                               // Only a non-number is refused. Values outside 0 to 1 go to the
                               // driver as typed.
                               if (args.size() != 1 || std::isnan(p)) return false;
                               return act("web-progress", WebDriver::progress(p));
                           }});
    game::registerCommand(
        {"web", "web-finished", "[TITLE]",
         "the web: the page finished, with TITLE (none: the page's remembered title)",
         [](const game::Args& args) {
             if (args.size() > 1) return false;
             std::optional<std::string> title;
             // An empty optional tells the driver to use the page's remembered title; a typed
             // title replaces it.
             if (!args.empty()) title = args[0];
             return act("web-finished", WebDriver::finished(title));
         }});
    game::registerCommand(
        {"web", "web-click", "URL [new-window]",
         "the player clicks a link to URL on the page (new-window: a link to a new window)",
         [](const game::Args& args) {
             if (args.empty() || args.size() > 2) return false;
             // Without a second argument the link opens in the same frame. Any second word other
             // than new-window is refused.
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
                               // The swipe goes to the top web view through the driver, which
                               // reports whether a page took it.
                               return act("web-swipe", WebDriver::swipe());
                           }});
    game::registerCommand({"web", "web-close", "", "the player taps the browser bar's button",
                           [](const game::Args& args) {
                               if (!args.empty()) return false;
                               // Closing goes through the touch driver's button named "back", as a
                               // finger would, rather than through the plugin.
                               return act("web-close",
                                          talvor::person::TouchDriver::tapButton("back"));
                           }});
    game::registerCommand({"web", "web-state", "", "prints the browser's page title and address",
                           [](const game::Args& args) {
                               if (!args.empty()) return false;
                               // Always succeeds; "browser closed" is a valid answer.
                               game::print("= " + browserLine());
                               return true;
                           }});
    game::registerCommand({"web", "web-post", "TEXT", "the page on screen posts TEXT to the game",
                           [](const game::Args& args) {
                               if (args.size() != 1) return false;
                               // The page posts the text as is. With a message callback installed,
                               // it comes back as a web-message line.
                               return act("web-post", WebDriver::post(args[0]));
                           }});
    game::registerCommand(
        {"web", "web-request", "NAME JSON",
         "the page on screen calls request NAME with the arguments JSON (an array); prints its id",
         [](const game::Args& args) {
             if (args.size() != 2) return false;
             // Zero means no page could send the request. An id is printed only when one was made,
             // and act turns zero into the ignored line.
             const std::int64_t id = WebDriver::request(args[0], args[1]);
             if (id) game::print("= web-request " + number(id));
             return act("web-request", id != 0);
         }});
    game::registerCommand(
        {"web", "web-eval-result", "JSON | error TEXT",
         "the page answers the oldest evaluation waiting: its value, or the error it threw",
         [](const game::Args& args) {
             // A single argument is the evaluation's value. "error TEXT" is what the page threw.
             // Either settles the oldest evaluation still waiting.
             if (args.size() == 1)
                 return act("web-eval-result", WebDriver::evaluationResult(args[0], std::nullopt));
             if (args.size() != 2 || args[0] != "error") return false;
             return act("web-eval-result", WebDriver::evaluationResult(std::nullopt, args[1]));
         }});
    game::registerCommand({"web", "web-eval", "SCRIPT",
                           "calls TalvorIOS_WebView_Evaluate(SCRIPT); prints the evaluation's id",
                           [](const game::Args& args) {
                               if (args.size() != 1) return false;
                               // The plugin returns the new evaluation's id at once. Its outcome
                               // comes later through onEvaluated, once web-eval-result or the page
                               // settles it.
                               const int64_t id =
                                   TalvorIOS_WebView_Evaluate(game::arg(args, 0), onEvaluated);
                               game::print("= web-eval " + number(id));
                               return true;
                           }});
    game::registerCommand(
        {"web", "web-answer", "N ok|fail JSON",
         "calls TalvorIOS_WebView_Answer(N, ok, JSON); prints what it returned",
         [](const game::Args& args) {
             // The success word must be ok or fail, and the id must pass idArg. The JSON goes
             // through game::arg, so NULL reaches the plugin as a null pointer.
             if (args.size() != 3 || (args[1] != "ok" && args[1] != "fail")) return false;
             const auto id = idArg(args[0]);
             if (!id) return false;
             const bool accepted =
                 TalvorIOS_WebView_Answer(*id, args[1] == "ok", game::arg(args, 2));
             game::print("= web-answer " + number(*id) + (accepted ? " true" : " false"));
             return true;
         }});
    game::registerCommand(
        {"web", "web-auto-answer", "MS JSON | off",
         "answers every request with JSON from another thread MS milliseconds after it came",
         [](const game::Args& args) {
             // The lock is held for the whole command, so a callback sees either the old settings
             // or the new ones complete.
             std::lock_guard lock(automatic().mutex);
             if (args.size() == 1 && args[0] == "off") {
                 // Only the answer is cleared; the delay stays until the next setting.
                 automatic().answer.reset();
                 return true;
             }
             if (args.size() != 2) return false;
             const auto delay = idArg(args[0]);
             // Delays above 10000 ms are refused; idArg already refuses signs and non-digits.
             if (!delay || *delay > 10000) return false;
             automatic().answerDelayMs = static_cast<int>(*delay);
             automatic().answer = args[1];
             return true;
         }});
    game::registerCommand({"web", "web-auto-eval", "MS TEXT SCRIPT | off",
                           "evaluates SCRIPT on the main thread MS milliseconds after the page "
                           "posts the message TEXT",
                           [](const game::Args& args) {
                               std::lock_guard lock(automatic().mutex);
                               if (args.size() == 1 && args[0] == "off") {
                                   // Clearing only the script is enough, since onMessage finds
                                   // nothing to run; the trigger and delay remain.
                                   automatic().script.reset();
                                   return true;
                               }
                               if (args.size() != 3) return false;
                               const auto delay = idArg(args[0]);
                               if (!delay || *delay > 10000) return false;
                               // The new trigger replaces the old one. Only one message text can
                               // set off an evaluation at a time.
                               automatic().scriptDelayMs = static_cast<int>(*delay);
                               automatic().trigger = args[1];
                               automatic().script = args[2];
                               return true;
                           }});
    game::registerCommand(
        {"web", "web-close-timed", "", "calls TalvorIOS_WebView_Close and prints how long it took",
         [](const game::Args& args) {
             if (!args.empty()) return false;
             // A steady clock times only the synchronous part of Close. The printed figure is in
             // microseconds.
             const auto start = std::chrono::steady_clock::now();
             TalvorIOS_WebView_Close();
             const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
                 std::chrono::steady_clock::now() - start);
             game::print("= web-close-timed " + number(took.count()) + " us");
             return true;
         }});
    game::registerCommand(
        {"web", "web-close-game", "", "calls TalvorIOS_WebView_Close", [](const game::Args& args) {
             if (!args.empty()) return false;
             // The same close as web-close-timed, without the timing. Unlike web-close, it is the
             // game that asks.
             TalvorIOS_WebView_Close();
             return true;
         }});
    // The tour opens a page and feeds it load events, a message and an evaluation with its result.
    // It then clicks a mail link and a new-window link, swipes back, closes, and tries Open2 with
    // both types.
    game::registerTour(520, "web",
                       {"web-open https://example.com/news",
                        "web-started",
                        "web-progress 0.4",
                        "web-finished 'Example News'",
                        "web-state",
                        "web-post 'hello from the page'",
                        "web-eval document.title",
                        "web-eval-result '\"Example News\"'",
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
    // Reaching here means every registration in this family has been made.
    return true;
}();

}  // namespace
