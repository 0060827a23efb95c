// What the channel tests share: a temporary app whose agent is the RecordingAgent, and the game
// side of the callbacks, recording what arrived.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "RecordingAgent.h"
#include "plugin/include/TalvorIOS.h"
#include "support/TestApp.h"

namespace channeltest {

// Everything the game's callbacks received, as "kind:argument" (argument <null> for NULL).
inline std::vector<std::string>& received() {
    static std::vector<std::string> list;
    return list;
}

inline std::string show(const char* text) {
    return text ? text : "<null>";
}

inline void onInit(bool ok) {
    received().push_back(std::string("init:") + (ok ? "true" : "false"));
}
inline void onLogin(const char* json) {
    received().push_back("login:" + show(json));
}
inline void onLogout() {
    received().push_back("logout");
}
inline void onPay(bool, const char* text) {
    received().push_back("pay:" + show(text));
}
inline void onReserve(const char* json) {
    received().push_back("reserve:" + show(json));
}

inline void registerAllCallbacks() {
    TalvorIOS_ChannelAgent_SetInitCallback(onInit);
    TalvorIOS_ChannelAgent_SetLoginCallback(onLogin);
    TalvorIOS_ChannelAgent_SetLogoutCallback(onLogout);
    TalvorIOS_ChannelAgent_SetPayCallback(onPay);
    TalvorIOS_ChannelAgent_SetReserveCallback(onReserve);
}

// A temporary app whose channel_info.plist names the recording agent (plus `extra` keys).
inline std::unique_ptr<talvor::testing::TestApp> appWithRecordingAgent(
    talvor::Dictionary extra = {}) {
    auto app = std::make_unique<talvor::testing::TestApp>();
    extra.set("Talvor_ChannelAgent", "RecordingAgent");
    app->writeChannelInfo(extra);
    return app;
}

// Takes ownership of a returned text and frees it.
inline std::string take(char* text) {
    std::string out = show(text);
    std::free(text);
    return out;
}

}  // namespace channeltest
