// The forced update prompt: an alert built from the game's update message; accepting opens the
// update address and ends the process.
#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/URL.h"
#include "platform/runtime/Process.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "plugin/device/ZV_DeviceTool.h"

using talvor::AlertAction;
using talvor::AlertActionStyle;
using talvor::AlertController;
using talvor::Value;

namespace {

// A member that is text, else "" (missing and other types alike).
std::string textMember(const Value& object, const char* key) {
    const Value* v = object.member(key);
    return v && v->text() ? *v->text() : std::string();
}

// Whether the update may be put off: "forceUpdate" present and reading as false. Booleans,
// numbers and texts are read as the platform reads them; other types count as missing.
bool offersCancel(const Value& message) {
    const Value* force = message.member("forceUpdate");
    if (!force || !(force->isBoolean() || force->isNumber() || force->isText())) return false;
    return !force->boolValue();
}

// The update button: open the address (if the platform's parser reads the text as one) and end
// the process at once, without waiting for the system to open it.
void accept(const std::string& apkUrl) {
    if (auto address = talvor::URL::URLWithString(apkUrl))
        talvor::Application::shared().openURL_options_completionHandler(address->absoluteString(),
                                                                        {});
    talvor::exitProcess(0);
}

}  // namespace

bool ZV_DeviceTool::ZV_UpdateIpa(const talvor::Text& json) {
    if (!json) return false;
    auto message = talvor::json::parse(*json);
    // A message that is not an object has no "ApkUrl" either.
    if (!message || !message->isDictionary()) return false;
    const Value* apk = message->member("ApkUrl");
    if (!apk || !apk->text()) return false;
    const std::string apkUrl = *apk->text();

    // The prompt's texts come from "Msg", JSON text of an object; anything else gives "".
    std::string title, cancel, determine, desc;
    if (const Value* msg = message->member("Msg"); msg && msg->text()) {
        auto texts = talvor::json::parse(*msg->text());
        if (texts && texts->isDictionary()) {
            title = textMember(*texts, "title");
            cancel = textMember(*texts, "cancel");
            determine = textMember(*texts, "determine");
            desc = textMember(*texts, "desc");
        }
    }

    auto alert = AlertController::alertControllerWithTitle_message_preferredStyle(
        title, desc, talvor::AlertControllerStyle::Alert);
    alert->addAction(AlertAction::actionWithTitle_style_handler(
        determine, AlertActionStyle::Default, [apkUrl](AlertAction&) { accept(apkUrl); }));
    if (offersCancel(*message))
        alert->addAction(
            AlertAction::actionWithTitle_style_handler(cancel, AlertActionStyle::Default, {}));

    // A prompt nobody sees is not reported as shown.
    talvor::Window* key = talvor::Application::shared().keyWindow();
    if (!key) return false;
    auto root = key->rootViewController();
    if (!root) return false;
    return root->showDetailViewController_sender(std::move(alert), nullptr);
}
