/*
 * Builds a snapshot of the visible windows, in the order visibleWindows() gives them. For each it
 * records the level, the key state, the controller at the end of the presentation chain and the
 * images shown. The alert and browser helpers take the first qualifying window of that snapshot.
 * Opened addresses and their observer live in the headless URL opener and the observer slot.
 */
#include "platform/person/UiDriver.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/SafariViewController.h"
#include "platform/ui/UrlOpenerBackend.h"
#include "platform/ui/Window.h"

namespace talvor::person {
namespace {

void collectImages(const View& view, std::vector<std::optional<std::string>>& out) {
    // A hidden view drops its whole subtree; otherwise the view is listed before its subviews, in
    // subview order.
    if (view.isHidden()) return;
    if (const auto* imageView = dynamic_cast<const ImageView*>(&view)) {
        auto image = imageView->image();
        out.push_back(image ? std::optional<std::string>(image->name()) : std::nullopt);
    }
    for (const auto& sub : view.subviews())
        collectImages(*sub, out);
}

}  // namespace

std::vector<WindowOnScreen> UiDriver::screen() {
    std::vector<WindowOnScreen> out;
    for (Window* w : Window::visibleWindows()) {
        WindowOnScreen entry;
        entry.window = w;
        entry.level = w->windowLevel();
        entry.key = w->isKeyWindow();
        if (auto root = w->rootViewController()) {
            // Leaves presented at the chain's last link; it stays null when the root presents
            // nothing.
            for (auto p = root->presentedViewController(); p; p = p->presentedViewController())
                entry.presented = p;
        }
        entry.alert = std::dynamic_pointer_cast<AlertController>(entry.presented);
        collectImages(*w, entry.images);
        out.push_back(std::move(entry));
    }
    return out;
}

std::shared_ptr<AlertController> UiDriver::topAlert() {
    for (auto& entry : screen())
        if (entry.alert) return entry.alert;
    return nullptr;
}

bool UiDriver::tapAlertButton(std::string_view caption) {
    auto alert = topAlert();
    if (!alert) return false;
    const auto& actions = alert->actions();
    // Actions without a title never match, and the first matching caption wins. A later duplicate
    // caption can be reached only by index.
    for (std::size_t i = 0; i < actions.size(); ++i)
        if (actions[i]->title() && *actions[i]->title() == caption) return alert->tapAction(i);
    return false;
}

bool UiDriver::tapAlertButton(std::size_t index) {
    auto alert = topAlert();
    // Whether index is in range is left to tapAction().
    return alert && alert->tapAction(index);
}

std::shared_ptr<SafariViewController> UiDriver::systemBrowser() {
    // Stops at the first window that presents anything. If that controller is not a browser, the
    // result is null even when a later window shows one.
    for (auto& entry : screen())
        if (entry.presented)
            return std::dynamic_pointer_cast<SafariViewController>(entry.presented);
    return nullptr;
}

bool UiDriver::closeSystemBrowser() {
    auto browser = systemBrowser();
    return browser && browser->done();
}

std::vector<std::string> UiDriver::openedAddresses() {
    return HeadlessUrlOpener::opened();
}

void UiDriver::clearOpenedAddresses() {
    HeadlessUrlOpener::clear();
}

void UiDriver::onAddressOpened(std::function<void(const std::string&)> observer) {
    OpenedAddressObserver::set(std::move(observer));
}

}  // namespace talvor::person
