#include "host/MainAgent.h"

#include <cmath>
#include <cstdio>

#include "platform/foundation/Log.h"
#include "platform/runtime/ClassRegistry.h"
#include "plugin/channel/ChannelAgentEvent.h"
#include "plugin/channel/ChannelTools.h"

TALVOR_REGISTER_CLASS(MainAgent);

namespace {

// "%@" of an absent text: the log shows what a nil object prints as.
std::string shown(const talvor::Text& text) {
    return text ? *text : "(null)";
}

// A member as the SDK takes it, "as text" or "as stored" alike: text unchanged, numbers in
// decimal (the generic "%@" format). An absent member stays absent rather than becoming the text
// "(null)", which the SDK would take for a real identifier.
talvor::Text asText(const talvor::Value& dict, std::string_view key) {
    const auto* v = dict.member(key);
    if (!v || v->isNull()) return std::nullopt;
    return v->description();
}

constexpr const char* kMask = "******";

}  // namespace

void MainAgent::ZV_login(const talvor::Text&) {
    PublisherSdk::shared().sdkLogin();
}

void MainAgent::ZV_logout(const talvor::Text&) {
    ChannelAgentEvent::logout(std::string());
}

std::string MainAgent::formatAmount(double amount) {
    if (!std::isfinite(amount)) amount = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", amount);
    return buf;
}

void MainAgent::ZV_pay_orderID_productID_amount(const talvor::Text& info,
                                                const talvor::Text& orderID,
                                                const talvor::Text& productID, double amount) {
    talvor::logLine("pay:" + shown(info));
    const auto dict = ChannelTools::getDictionaryFromJSONString(info);
    PublisherSdk::shared().sdkPay(orderID, productID, formatAmount(amount),
                                  asText(dict, "ProductDesc"), asText(dict, "ZoneID"), orderID,
                                  asText(dict, "RoleID"), asText(dict, "RoleName"),
                                  asText(dict, "RoleLevel"));
}

void MainAgent::ZV_ReportCreateRole(const talvor::Text& json) {
    ReportSubmitInfo_type(json, "1");
}

void MainAgent::ZV_ReportLoginRole(const talvor::Text&) {}

void MainAgent::ZV_ReportEnterZone(const talvor::Text& json) {
    ReportSubmitInfo_type(json, "2");
}

void MainAgent::ZV_ReportLevelUp(const talvor::Text& json) {
    ReportSubmitInfo_type(json, "3");
}

// The type code stays here: the SDK takes the same call for all three reports.
void MainAgent::ReportSubmitInfo_type(const talvor::Text& json, const std::string&) {
    talvor::logLine("submit:" + shown(json));
    const auto dict = ChannelTools::getDictionaryFromJSONString(json);
    PublisherSdk::shared().sdkSubmitRole(asText(dict, "ZoneID"), asText(dict, "ZoneName"),
                                         asText(dict, "RoleID"), asText(dict, "RoleName"),
                                         asText(dict, "RoleLevel"), talvor::Dictionary{});
}

bool MainAgent::application_didFinishLaunchingWithOptions(talvor::Application*,
                                                          const talvor::Dictionary& options) {
    auto& sdk = PublisherSdk::shared();
    sdk.sdkSetDelegate(this);
    sdk.sdkHandleLaunch(options, std::nullopt);
    return true;
}

bool MainAgent::application_openURL_options(talvor::Application*, const std::string& url,
                                            const talvor::Dictionary& options) {
    PublisherSdk::shared().sdkHandleOpenURL(url, options, std::nullopt);
    return true;
}

talvor::Dictionary MainAgent::maskedForLog(const talvor::Dictionary& user) {
    talvor::Dictionary masked = user;
    if (auto* token = masked.find("token")) *token = talvor::Value(kMask);
    return masked;
}

void MainAgent::sdkDidLogin(const talvor::Dictionary& user) {
    // The token is a secret: the log sees it masked, the game receives it whole.
    const talvor::Value shownUser(maskedForLog(user));
    talvor::logLine("登录回调-登录成功 - " + shownUser.description());
    talvor::logLine("登录回调-登录成功 - " + shownUser.description());

    talvor::Dictionary result;
    if (const auto* id = user.find("id")) result.set("uid", *id);
    if (const auto* name = user.find("name")) result.set("name", *name);
    if (const auto* token = user.find("token")) result.set("token", *token);

    const auto json = ChannelTools::getJSONStringFromDictionary(talvor::Value(result));
    const auto shownJson =
        ChannelTools::getJSONStringFromDictionary(talvor::Value(maskedForLog(result)));
    talvor::logLine("=====sdk_login:success|data=" + shownJson);
    ChannelAgentEvent::login(json);
}

void MainAgent::sdkDidLogout() {
    ChannelAgentEvent::logout(std::string());
}

void MainAgent::sdkPayFinished(bool) {
    talvor::logLine("支付回调");
}

// The line's format is "%id": the flag as an integer followed by the letter d.
void MainAgent::sdkPayResult(bool success) {
    talvor::logLine(std::string("支付回调 ") + (success ? "1" : "0") + "d");
}

void MainAgent::ZV_Reserve(const talvor::Text& text) {
    talvor::logLine("ZV_Reserve : " + shown(text));
    const auto message = ChannelTools::getDictionaryFromJSONString(text);
    const auto* type = message.member("type");
    if (!type || !type->text()) return;
    const auto& t = *type->text();
    if (t == "eventReport" || t == "showCmpProtocol" || t == "showUserFeedback") return;
    if (t == "showUserCenter") PublisherSdk::shared().sdkShowUserCenter(std::string("My"));
}
