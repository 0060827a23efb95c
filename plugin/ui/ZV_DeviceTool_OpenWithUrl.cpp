// Handing an address to the system: its browser screen over the game, or whatever application
// the system picks for the address.
#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"
#include "platform/ui/Application.h"
#include "platform/ui/SafariViewController.h"
#include "platform/ui/Window.h"
#include "plugin/device/ZV_DeviceTool.h"

void ZV_DeviceTool::ZV_OpenWithUrl_Type_TitleName(const talvor::Text& url, std::int32_t type,
                                                  const talvor::Text& /*titleName*/) {
    if (!url) return;
    // Always encoded, unlike the embedded browser: an address that already holds escapes is
    // encoded a second time.
    const auto encoded = talvor::stringByAddingPercentEncodingWithAllowedCharacters(
        *url, talvor::CharacterSet::URLQueryAllowedCharacterSet());
    if (!encoded) return;
    auto address = talvor::URL::URLWithString(*encoded);
    if (!address) return;
    if (type != 0) {
        talvor::Window* key = talvor::Application::shared().keyWindow();
        auto root = key ? key->rootViewController() : nullptr;
        if (!root) return;
        // The system browser screen shows web pages only; it is not made for other schemes.
        auto browser = talvor::SafariViewController::initWithURL(*address);
        if (!browser) {
            talvor::logLine("ZV_OpenWithUrl: not a web address for the browser screen: " +
                            address->absoluteString());
            return;
        }
        root->presentViewController_animated_completion(browser, true);
        return;
    }
    talvor::Application::shared().openURL_options_completionHandler(address->absoluteString(), {},
                                                                    nullptr);
}
