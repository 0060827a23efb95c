// The device family: identifier, version, clipboard, safe area; and the console's stand-in for
// turning the phone or picking another model.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "game/Commands.h"
#include "game/Transcript.h"
#include "platform/person/ScreenDriver.h"
#include "platform/ui/Window.h"
#include "plugin/include/TalvorIOS.h"

namespace {

// Prints a returned text and frees it, as the game owns it.
void printOwned(const std::string& name, char* text) {
    game::print("= " + name + " " + game::quote(text));
    std::free(text);
}

// %g drops trailing zeros: 44.0 prints as 44, 0.5 as 0.5.
std::string number(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

using SafeAreaExport = void (*)(float*, float*, float*, float*, std::int32_t*, std::int32_t*);

void printSafeArea(const std::string& name, SafeAreaExport fn) {
    // Zeroed first, so a value the export leaves unset prints as 0.
    float x = 0, y = 0, width = 0, height = 0;
    std::int32_t viewWidth = 0, viewHeight = 0;
    fn(&x, &y, &width, &height, &viewWidth, &viewHeight);
    game::print("= " + name + " x=" + number(x) + " y=" + number(y) + " width=" + number(width) +
                " height=" + number(height) + " view=" + std::to_string(viewWidth) + "x" +
                std::to_string(viewHeight) + " (pixels)");
}

// The game's own screen, as the engine would make it at start: one key window at normal level
// whose root controller's view the safe area measures, showing the game's transcript.
void makeGameWindow() {
    // Returns when a key window already exists, so only the first call builds the window.
    if (talvor::Window::keyWindow()) return;
    // The never-freed static keeps the window alive after this function returns.
    static auto* window = new std::shared_ptr<talvor::Window>(std::make_shared<talvor::Window>());
    auto controller = std::make_shared<talvor::ViewController>();
    (*window)->setRootViewController(controller);
    // The transcript goes into the root controller's view before the window becomes key and
    // visible.
    game::showTranscriptIn(controller->view());
    (*window)->makeKeyAndVisible();
}

bool rotate(const game::Args& args) {
    if (args.empty()) return false;
    const std::string& word = args[0];
    // Accepts a number from 1 to 4 or the matching name; any other word returns false and the
    // shell prints the usage.
    talvor::InterfaceOrientation orientation;
    if (word == "1" || word == "portrait") {
        orientation = talvor::InterfaceOrientation::Portrait;
    } else if (word == "2" || word == "upside-down") {
        orientation = talvor::InterfaceOrientation::PortraitUpsideDown;
    } else if (word == "3" || word == "landscape-right") {
        orientation = talvor::InterfaceOrientation::LandscapeRight;
    } else if (word == "4" || word == "landscape-left") {
        orientation = talvor::InterfaceOrientation::LandscapeLeft;
    } else {
        return false;
    }
    talvor::person::ScreenDriver::rotate(orientation);
    // Prints the orientation as the integer value of its enum.
    game::print("= rotate " + std::to_string(static_cast<int>(orientation)));
    return true;
}

const bool registered = [] {
    // Order 200 runs after the channel family's startup at 100.
    game::registerStartup(200, makeGameWindow);
    game::registerCommand(
        {"device", "device-id", "", "prints TalvorIOS_GetDeviceID()", [](const game::Args&) {
             printOwned("device-id", TalvorIOS_GetDeviceID());
             return true;
         }});
    game::registerCommand(
        {"device", "version", "", "prints TalvorIOS_GetVersion()", [](const game::Args&) {
             printOwned("version", TalvorIOS_GetVersion());
             return true;
         }});
    game::registerCommand(
        {"device", "library-version", "",
         "prints TalvorIOS_GetLibraryVersion() (a static text, not freed)", [](const game::Args&) {
             // The library version is a static text, so unlike printOwned nothing is freed.
             game::print("= library-version " + game::quote(TalvorIOS_GetLibraryVersion()));
             return true;
         }});
    game::registerCommand({"device", "clipboard-set", "TEXT", "calls TalvorIOS_CopyTextToClipboard",
                           [](const game::Args& args) {
                               if (args.empty()) return false;
                               TalvorIOS_CopyTextToClipboard(game::arg(args, 0));
                               return true;
                           }});
    game::registerCommand({"device", "clipboard-get", "", "prints TalvorIOS_GetTextClipboard()",
                           [](const game::Args&) {
                               printOwned("clipboard-get", TalvorIOS_GetTextClipboard());
                               return true;
                           }});
    game::registerCommand({"device", "safe-area", "",
                           "prints TalvorIOS_ViewControllerFinder_GetSafeAreaImpl (sides only)",
                           [](const game::Args&) {
                               printSafeArea("safe-area",
                                             TalvorIOS_ViewControllerFinder_GetSafeAreaImpl);
                               return true;
                           }});
    game::registerCommand(
        {"device", "safe-area2", "",
         "prints TalvorIOS_ViewControllerFinder_GetSafeAreaImpl2 (by orientation)",
         [](const game::Args&) {
             printSafeArea("safe-area2", TalvorIOS_ViewControllerFinder_GetSafeAreaImpl2);
             return true;
         }});
    game::registerCommand({"device", "home-height", "", "prints TalvorIOS_GetHomeSafeHeight()",
                           [](const game::Args&) {
                               game::print("= home-height " +
                                           number(TalvorIOS_GetHomeSafeHeight()) + " (points)");
                               return true;
                           }});
    game::registerCommand({"device", "rotate", "1|2|3|4",
                           "turns the device (portrait, upside-down, landscape-right, "
                           "landscape-left)",
                           rotate});
    game::registerCommand({"device", "device-model", "NAME",
                           "picks a device profile (\"iPhone 14\", \"iPhone X\", \"iPhone SE\"...)",
                           [](const game::Args& args) {
                               if (args.empty()) return false;
                               // An unknown profile prints "unknown" but still returns true, so
                               // the run is not marked failed.
                               const bool ok = talvor::person::ScreenDriver::selectProfile(args[0]);
                               game::print("= device-model " + game::quote(args[0].c_str()) +
                                           (ok ? "" : " unknown"));
                               return true;
                           }});
    game::registerCommand({"device", "screenshot", "PATH",
                           "writes the screen as a PNG image (desktop only)",
                           [](const game::Args& args) {
                               if (args.size() != 1) return false;
                               std::string error;
                               if (!talvor::person::ScreenDriver::writeScreenshot(args[0], &error))
                                   throw std::runtime_error(error);
                               game::print("= screenshot " + game::quote(args[0].c_str()));
                               return true;
                           }});
    // Sets the clipboard with a quoted word and reads it back, then measures the safe areas again
    // after each rotation.
    game::registerTour(
        200, "device",
        {"version", "device-id", "clipboard-set 'invite code 7F3K'", "clipboard-get", "safe-area",
         "safe-area2", "home-height", "rotate 3", "safe-area", "safe-area2", "home-height",
         "rotate 4", "safe-area2", "rotate 1", "safe-area", "home-height"});
    return true;
}();

}  // namespace
