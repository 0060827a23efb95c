// Acts as the user in front of the screen and reads what the system was asked to do: lists what
// is on screen, taps alert buttons, reads the addresses handed to the system. Main thread only
// (reading the addresses: any thread). Used by tests and the console game.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/person/ManualClock.h"

namespace talvor {
class AlertController;
class SafariViewController;
class ViewController;
class Window;
}  // namespace talvor

namespace talvor::person {

// One window on screen, as the user sees it.
struct WindowOnScreen {
    Window* window = nullptr;
    double level = 0;
    bool key = false;
    // The controller on top of the window's presentation chain (null when nothing is presented),
    // and the alert when that is an alert.
    std::shared_ptr<ViewController> presented;
    std::shared_ptr<AlertController> alert;
    // Image views on screen in the window (not hidden), in drawing order: the name of the image
    // each shows, or nullopt for one without an image.
    std::vector<std::optional<std::string>> images;
};

class UiDriver {
  public:
    UiDriver() = delete;

    // Visible windows, top first.
    static std::vector<WindowOnScreen> screen();

    // The alert the user would answer: on the top-most window that shows one.
    static std::shared_ptr<AlertController> topAlert();
    // Taps the first button of the top alert whose caption is `caption`, or the button at
    // `index` (0 is the first). False when there is no alert or no such button.
    static bool tapAlertButton(std::string_view caption);
    static bool tapAlertButton(std::size_t index);

    // The system browser screen on top of the screen, or nullptr; the user closing it with its
    // Done button (false when none is up).
    static std::shared_ptr<SafariViewController> systemBrowser();
    static bool closeSystemBrowser();

    // Addresses handed to the headless system's opener, in order, and clearing the record.
    static std::vector<std::string> openedAddresses();
    static void clearOpenedAddresses();
    // Called with every address the system took, on either backend (null: none).
    static void onAddressOpened(std::function<void(const std::string&)> observer);
};

}  // namespace talvor::person
