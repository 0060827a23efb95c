#include "plugin/ui/ZV_DialogManager.h"

#include <memory>

#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

using talvor::AlertAction;
using talvor::AlertActionStyle;
using talvor::AlertController;

namespace {

std::shared_ptr<AlertAction> button(const std::string& caption,
                                    ZV_DialogManager::Listener listener) {
    return AlertAction::actionWithTitle_style_handler(
        caption, AlertActionStyle::Default, [listener = std::move(listener)](AlertAction&) {
            if (listener) listener();
        });
}

// The root view controller of the key window presents every alert; without one the alert is
// dropped, and with it its listeners.
void present(std::shared_ptr<AlertController> alert) {
    talvor::Window* key = talvor::Application::shared().keyWindow();
    if (!key) return;
    auto root = key->rootViewController();
    if (!root) return;
    root->presentViewController_animated_completion(std::move(alert), true);
}

}  // namespace

void ZV_DialogManager::showMessage_message_buttonLabel_buttonListener(
    const std::string& title, const std::string& message, const std::string& buttonLabel,
    Listener buttonListener) {
    auto alert = AlertController::alertControllerWithTitle_message_preferredStyle(
        title, message, talvor::AlertControllerStyle::Alert);
    alert->addAction(button(buttonLabel, std::move(buttonListener)));
    present(std::move(alert));
}

void ZV_DialogManager::showConfirm_message_confirmLabel_confirmListener_cancelLabel_cancelListener(
    const std::string& title, const std::string& message, const std::string& confirmLabel,
    Listener confirmListener, const std::string& cancelLabel, Listener cancelListener) {
    auto alert = AlertController::alertControllerWithTitle_message_preferredStyle(
        title, message, talvor::AlertControllerStyle::Alert);
    alert->addAction(button(cancelLabel, std::move(cancelListener)));
    alert->addAction(button(confirmLabel, std::move(confirmListener)));
    present(std::move(alert));
}
