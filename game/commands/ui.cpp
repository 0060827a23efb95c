// The ui family: the launch splash, dialogs and the update prompt. The console plays the player
// in front of the screen: it lists what is on screen, taps alert buttons, and shows every address
// the system is asked to open.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "game/Commands.h"
#include "platform/person/UiDriver.h"
#include "platform/person/WebDriver.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/SafariViewController.h"
#include "plugin/include/TalvorIOS.h"

namespace {

using talvor::person::UiDriver;
using namespace std::chrono_literals;

// The three dialog button callbacks print a callback line with no values, so only the name tells
// them apart.
void onMessageButton() {
    game::printCallback("message-button", {});
}
void onConfirm() {
    game::printCallback("confirm", {});
}
void onCancel() {
    game::printCallback("cancel", {});
}

// An absent Text becomes a null pointer for quote, so a missing title prints the same way as a
// null string argument.
std::string quoted(const talvor::Text& text) {
    return game::quote(text ? text->c_str() : nullptr);
}

// %g keeps levels short: 2000 prints as "2000", 0.5 as "0.5", and a level of ten million as
// "1e+07". Thirty-two bytes holds any %g output of a double.
std::string number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

// One line per window on screen, the top one first.
bool screen(const game::Args&) {
    // Each window prints as exactly one of three kinds, tested in this order: an alert, a window
    // with images (the splash), or a plain window. Only a plain window can be followed by browser,
    // system-browser or image-picker lines.
    for (const auto& w : UiDriver::screen()) {
        if (w.alert) {
            std::string captions;
            for (const auto& action : w.alert->actions())
                captions += (captions.empty() ? "" : ", ") + quoted(action->title());
            game::print("alert " + quoted(w.alert->title()) + " " + quoted(w.alert->message()) +
                        " [" + captions + "]");
        } else if (!w.images.empty()) {
            // The only window that shows an image of its own is the launch splash.
            game::print("splash " + quoted(w.images.front()));
        } else {
            game::print("window " + number(w.level) + (w.key ? " key" : "") +
                        (w.presented ? " presenting" : ""));
            // The in-app web view is printed only under the window that actually hosts it. A web
            // view in some other window is not listed here.
            auto web = talvor::person::WebDriver::webView();
            if (web && web->window() == w.window) {
                const auto title = web->title().value_or("");
                const auto url = web->url() ? web->url()->absoluteString() : std::string();
                game::print("browser " + game::quote(title.c_str()) + " " +
                            game::quote(url.c_str()));
            }
            // dynamic_pointer_cast yields null when the presented controller is of another type,
            // so each of these two checks prints only for its own kind.
            if (auto browser = std::dynamic_pointer_cast<talvor::SafariViewController>(w.presented))
                game::print("system-browser " +
                            game::quote(browser->url().absoluteString().c_str()));
            if (auto picker =
                    std::dynamic_pointer_cast<talvor::ImagePickerController>(w.presented)) {
                // The front or rear choice is printed only for the camera source; a library picker
                // prints just "library", plus "editing" when allowed.
                const bool camera =
                    picker->sourceType() == talvor::ImagePickerControllerSourceType::Camera;
                const bool front =
                    picker->cameraDevice() == talvor::ImagePickerControllerCameraDevice::Front;
                game::print(std::string("image-picker ") +
                            (camera ? (front ? "camera front" : "camera rear") : "library") +
                            (picker->allowsEditing() ? " editing" : ""));
            }
        }
    }
    return true;
}

// Uses the same rule as screen, where a window with its own image is the splash, so splash-wait
// and the screen listing agree.
bool splashShowing() {
    for (const auto& w : UiDriver::screen())
        if (!w.images.empty()) return true;
    return false;
}

bool tap(const game::Args& args) {
    // An empty caption would match nothing, so it is refused as a bad argument.
    if (args.size() != 1 || args[0].empty()) return false;
    const std::string& which = args[0];
    auto alert = UiDriver::topAlert();
    // A missing alert or button is raised as an error with a message. This is kept apart from the
    // false returned for a malformed argument.
    if (!alert) throw std::runtime_error("no alert on screen");
    bool tapped = false;
    // "#N" counts buttons from 1: "#2" taps index 1. "#0", "#-3" and "#x" all parse below 1 and
    // are refused. A lone "#" has size 1, so it is matched as a caption.
    if (which.size() > 1 && which[0] == '#') {
        const long n = std::strtol(which.c_str() + 1, nullptr, 10);
        if (n < 1) return false;
        tapped = UiDriver::tapAlertButton(static_cast<std::size_t>(n - 1));
    } else {
        tapped = UiDriver::tapAlertButton(which);
    }
    // tapAlertButton returns false when the index or caption matches no button of the top alert.
    if (!tapped) throw std::runtime_error("the alert has no button " + game::quote(which.c_str()));
    return true;
}

const bool registered = [] {
    // At startup priority 500 a hook is installed, so every address the app asks the system to
    // open is printed, whichever command caused it.
    game::registerStartup(500, [] {
        UiDriver::onAddressOpened([](const std::string& url) {
            game::print("system opens " + game::quote(url.c_str()));
        });
    });
    game::registerCommand({"ui", "screen", "",
                           "lists the windows on screen, the top one first (alerts, the splash, "
                           "the browsers, the image picker)",
                           screen});
    game::registerCommand({"ui", "tap", "CAPTION|#N",
                           "taps a button of the alert on top, by caption or by number from 1",
                           tap});
    game::registerCommand(
        {"ui", "dialog-message", "TITLE MESSAGE BUTTON",
         "calls TalvorIOS_DialogManager_ShowMessage; the button prints message-button",
         [](const game::Args& args) {
             if (args.size() != 3) return false;
             // The three strings go through game::arg, so a typed NULL reaches the plugin as a
             // null pointer. The button fires onMessageButton later.
             TalvorIOS_DialogManager_ShowMessage(game::arg(args, 0), game::arg(args, 1),
                                                 game::arg(args, 2), onMessageButton);
             return true;
         }});
    game::registerCommand(
        {"ui", "dialog-confirm", "TITLE MESSAGE CONFIRM CANCEL",
         "calls TalvorIOS_DialogManager_ShowConfirm; the buttons print confirm or cancel",
         [](const game::Args& args) {
             if (args.size() != 4) return false;
             // Title, message, confirm caption, then cancel caption. Each caption is paired with
             // its own callback, and the callbacks print only when the player taps.
             TalvorIOS_DialogManager_ShowConfirm(game::arg(args, 0), game::arg(args, 1),
                                                 game::arg(args, 2), onConfirm, game::arg(args, 3),
                                                 onCancel);
             return true;
         }});
    game::registerCommand(
        {"ui", "update", "JSON", "calls TalvorIOS_ChannelAgent_UpdateIpa (accepting ends the run)",
         [](const game::Args& args) {
             if (args.size() != 1) return false;
             // Prints whether the plugin returned true for the JSON. Taps on the prompt are left
             // to the tap command.
             const bool shown = TalvorIOS_ChannelAgent_UpdateIpa(game::arg(args, 0));
             game::print(std::string("= update ") + (shown ? "true" : "false"));
             return true;
         }});
    game::registerCommand({"ui", "splash-delete", "", "calls TalvorIOS_ChannelAgent_DeleteSplash",
                           [](const game::Args&) {
                               // The splash's removal is seen through screen or splash-wait, not
                               // through anything this prints.
                               TalvorIOS_ChannelAgent_DeleteSplash();
                               return true;
                           }});
    game::registerCommand({"ui", "splash-wait", "[TIMEOUT_MS]",
                           "holds the next command until the splash has gone (default 10000 ms)",
                           [](const game::Args& args) {
                               // Defaults to 10000 ms. The bounds are 0 to 24 hours, and NaN fails
                               // both comparisons, so an unreadable number is refused. For example
                               // "splash-wait 500" waits at most half a second.
                               const double ms = game::numberArg(args, 0, 10000);
                               if (!(ms >= 0 && ms <= 24.0 * 3600 * 1000)) return false;
                               // Holds the next console command until the splash is gone or the
                               // timeout passes. The hold is named "splash".
                               game::holdUntil(
                                   [] { return !splashShowing(); },
                                   std::chrono::milliseconds(static_cast<long long>(ms)), "splash");
                               return true;
                           }});
    // The splash is up as the game starts: watch it go by itself first.
    game::registerTour(50, "ui", {"screen", "splash-wait", "screen"});
    // Each dialog is shown, listed by screen, then dismissed by tapping one caption. This
    // exercises the message, confirm and update prompts in turn.
    game::registerTour(
        500, "ui",
        {"dialog-message 'Daily reward' 'Your chest is ready.' Collect", "screen", "tap Collect",
         "dialog-confirm 'Leave the match?' 'Progress in this round is lost.' Leave Stay", "screen",
         "tap Stay",
         R"(update '{"ApkUrl":"https://downloads.example.com/game/2.0.ipa","forceUpdate":false,)"
         R"("Msg":"{\"title\":\"Update 2.0\",\"desc\":\"A new version is out.\",)"
         R"(\"determine\":\"Update\",\"cancel\":\"Later\"}"}')",
         "screen", "tap Later", "screen"});
    // Reaching here means every registration in this family has been made.
    return true;
}();

}  // namespace
