// The forced update prompt: an alert built from the game's update message; accepting opens the
// update address and ends the process.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"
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

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The address a text forms, as the platform's address constructor reads it: only the characters
// an address may hold (RFC 3986), a percent sign only before two hex digits; nothing for empty
// text.
std::optional<std::string> addressFrom(const std::string& text) {
    static constexpr std::string_view kAllowed =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=";
    if (text.empty()) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            if (!isHex(text[i + 1]) || !isHex(text[i + 2])) return std::nullopt;
            i += 2;
        } else if (kAllowed.find(c) == std::string_view::npos) {
            return std::nullopt;
        }
    }
    return text;
}

// The update button: open the address (if the text forms one) and end the process at once,
// without waiting for the system to open it.
void accept(const std::string& apkUrl) {
    if (auto address = addressFrom(apkUrl))
        talvor::Application::shared().openURL_options_completionHandler(*address, {});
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
