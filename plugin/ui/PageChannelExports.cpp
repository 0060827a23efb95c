// The C exports of the page channel: what the in-app browser's pages and the game say to each
// other.
#include <optional>
#include <string>

#include "platform/ui/PageChannel.h"
#include "plugin/channel/CBridge.h"
#include "plugin/include/TalvorIOS.h"
#include "plugin/ui/ZV_PageChannel.h"
#include "plugin/ui/ZV_WKView.h"

ZV_PageChannel* ZV_PageChannel::shared() {
    // Lives until the process ends: web views hold it by plain pointer.
    static auto* instance = new ZV_PageChannel;
    return instance;
}

void ZV_PageChannel::pageChannel_didReceiveMessage(talvor::WebView*, const std::string& text,
                                                   const std::string& pageURL) {
    if (auto callback = message_.load()) callback(text.c_str(), pageURL.c_str());
}

void ZV_PageChannel::pageChannel_didReceiveRequest(talvor::WebView*, std::int64_t requestId,
                                                   const std::string& name,
                                                   const std::string& argumentsJson,
                                                   const std::string& pageURL) {
    if (auto callback = request_.load())
        callback(requestId, name.c_str(), argumentsJson.c_str(), pageURL.c_str());
}

extern "C" {

TALVOR_EXPORT void TalvorIOS_WebView_SetMessageCallback(WebMessageCallback callback) {
    talvor::bridge::guard(__func__,
                          [callback] { ZV_PageChannel::shared()->setMessageCallback(callback); });
}

TALVOR_EXPORT void TalvorIOS_WebView_SetRequestCallback(WebRequestCallback callback) {
    talvor::bridge::guard(__func__,
                          [callback] { ZV_PageChannel::shared()->setRequestCallback(callback); });
}

TALVOR_EXPORT bool TalvorIOS_WebView_Answer(int64_t requestId, bool success, const char* json) {
    return talvor::bridge::guard(__func__, false, [&] {
        const talvor::Text text = talvor::bridge::textArg(json);
        if (success && !text) return false;
        if (!success && json && !text) return false;
        return talvor::PageChannel::answer(requestId, success, text.value_or(std::string()));
    });
}

TALVOR_EXPORT int64_t TalvorIOS_WebView_Evaluate(const char* script, WebEvaluateCallback done) {
    return talvor::bridge::guard(__func__, std::int64_t{0}, [&] {
        talvor::PageChannel::EvaluationDone finished =
            [done](std::int64_t id, const std::optional<std::string>& result,
                   const std::optional<std::string>& error) {
                if (!done) return;
                done(id, result ? result->c_str() : nullptr, error ? error->c_str() : nullptr);
            };
        const auto& web = ZV_WKView::getInstence()->webView();
        if (!web)
            return talvor::PageChannel::refuseEvaluation(std::move(finished),
                                                         "the browser is closed");
        return web->channel().evaluate(talvor::bridge::textArg(script), std::move(finished));
    });
}

TALVOR_EXPORT char* TalvorIOS_WebView_PageOrigin(const char* pageUrl) {
    return talvor::bridge::guard(__func__, static_cast<char*>(nullptr), [&]() -> char* {
        const talvor::Text address = talvor::bridge::textArg(pageUrl);
        if (!address) return nullptr;
        const auto origin = talvor::PageChannel::originOf(*address);
        return origin ? AutonomousStringCopy(origin->c_str()) : nullptr;
    });
}

TALVOR_EXPORT void TalvorIOS_WebView_Close(void) {
    talvor::bridge::guard(__func__, [] { ZV_WKView::getInstence()->closeWKView(); });
}

}  // extern "C"
