// The channel family of the C ABI: thin wrappers that convert arguments and call one operation.
#include <cstdlib>

#include "platform/bundle/UserDefaults.h"
#include "platform/foundation/Json.h"
#include "plugin/channel/CBridge.h"
#include "plugin/channel/ChannelAgentEvent.h"
#include "plugin/channel/ChannelTools.h"
#include "plugin/channel/ZV_BundelHelper.h"
#include "plugin/channel/ZV_ChannelAccessor.h"
#include "plugin/channel/ZV_ParamInfo.h"

using talvor::Text;
using talvor::Value;
using talvor::bridge::callbackText;
using talvor::bridge::copyOut;
using talvor::bridge::guard;
using talvor::bridge::textArg;

namespace {

// Calls `op` on the agent with the game's text; a NULL argument does nothing. `exportName`
// names the export in the log when the call fails.
template <class Op>
void withAgentText(const char* exportName, const char* text, Op op) {
    // The NULL check runs before the guard, so a NULL argument reaches neither the agent nor the
    // log. Bytes that are not UTF-8 still call `op`, with an absent text.
    if (!text) return;
    guard(exportName, [&] { op(*ZV_ChannelAccessor::ZV_GetAgent(), textArg(text)); });
}

// The configured text of a key, or "" when none.
char* configuredTextOrEmpty(const char* exportName, std::string_view key) {
    // A missing key and a value that is not text both give a malloc() copy of "". NULL comes back
    // only when the body throws or the copy cannot be allocated.
    return guard<char*>(exportName, nullptr, [&] {
        auto v = ZV_BundelHelper::findValue(key);
        return copyOut(v && v->text() ? *v->text() : std::string());
    });
}

// Reserve routing: the recognised "y_type"s are handled here, anything else goes to the agent.
void routeReserve(const char* message) {
    // Text that does not parse as JSON, an object without "y_type", and an unrecognised "y_type"
    // all fall through to the agent's ZV_Reserve with the original text. Only a parsed array or a
    // "y_type" that is not text is dropped.
    if (!message) return;
    Text text = textArg(message);
    if (!text) return;  // bytes that are not UTF-8 leave nothing to route
    auto agent = ZV_ChannelAccessor::ZV_GetAgent();
    auto parsed = talvor::json::parse(*text);
    if (parsed) {
        if (parsed->isArray()) return;  // an array has no "y_type": no effect at all
        if (const Value* type = parsed->member("y_type")) {
            if (!type->text()) return;  // a "y_type" that is not text: no effect at all
            const std::string& t = *type->text();
            const Value* data = parsed->member("data");
            if (t == "y_initCallback") {
                ZV_ParamInfo::getInstence()->ZV_SetInitData(data ? *data : Value());
                return;
            }
            if (t == "y_loginCallback") {
                // Example: {"y_type":"y_loginCallback","data":{"uid":1}} hands the agent the
                // single-line JSON of the data object. Text data is passed on as it is, and any
                // other data, or none, calls nothing.
                if (data && data->dictionary())
                    agent->ZV_LoginCallback(ChannelTools::getJSONStringFromDictionary(*data));
                else if (data && data->text())
                    agent->ZV_LoginCallback(*data->text());
                return;
            }
            if (t == "y_onKef") {
                // Both overloads run: first the one without arguments, then, when "data" is
                // present, the one taking it, whatever its JSON type.
                agent->ZV_CustomerService();
                if (data) agent->ZV_CustomerService(*data);
                return;
            }
            if (t == "y_onBindPhone") {
                agent->ZV_BindPhone();
                return;
            }
            if (t == "y_isBindPhone") {
                agent->ZV_IsBindPhone();
                return;
            }
        }
    }
    agent->ZV_Reserve(text);
}

}  // namespace

extern "C" {

// Copies the bytes up to and including the NUL. Returns NULL for a NULL argument or when malloc()
// fails; the caller releases the copy with free().
TALVOR_EXPORT char* AutonomousStringCopy(const char* text) {
    if (!text) return nullptr;
    std::size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy) std::memcpy(copy, text, size);
    return copy;
}

TALVOR_EXPORT void TalvorIOS_ChannelAgent_SetInitCallback(ChannelInitCallback cb) {
    guard(__func__, [&] {
        // A NULL function pointer empties the slot. Otherwise the pointer is wrapped in a closure
        // that converts the event's arguments to C types.
        ChannelAgentEvent::setInitCallback(
            cb ? ChannelAgentEvent::InitClosure([cb](bool flag) { cb(flag); }) : nullptr);
    });
}

TALVOR_EXPORT void TalvorIOS_ChannelAgent_SetLoginCallback(ChannelLoginCallback cb) {
    guard(__func__, [&] {
        // An absent event text reaches the game as a NULL pointer, valid only during the call.
        ChannelAgentEvent::setLoginCallback(
            cb ? ChannelAgentEvent::TextClosure([cb](const Text& t) { cb(callbackText(t)); })
               : nullptr);
    });
}

TALVOR_EXPORT void TalvorIOS_ChannelAgent_SetLogoutCallback(ChannelLogoutCallback cb) {
    guard(__func__, [&] {
        // The text a logout event carries is not passed on: the callback takes nothing.
        ChannelAgentEvent::setLogoutCallback(
            cb ? ChannelAgentEvent::TextClosure([cb](const Text&) { cb(); }) : nullptr);
    });
}

TALVOR_EXPORT void TalvorIOS_ChannelAgent_SetPayCallback(ChannelPayCallback cb) {
    guard(__func__, [&] {
        ChannelAgentEvent::setYPayCallback(
            cb ? ChannelAgentEvent::PayClosure(
                     [cb](bool flag, const Text& t) { cb(flag, callbackText(t)); })
               : nullptr);
    });
}

TALVOR_EXPORT void TalvorIOS_ChannelAgent_SetReserveCallback(ChannelReserveCallback cb) {
    guard(__func__, [&] {
        ChannelAgentEvent::setReserveCallback(
            cb ? ChannelAgentEvent::TextClosure([cb](const Text& t) { cb(callbackText(t)); })
               : nullptr);
    });
}

TALVOR_EXPORT void TalvorIOS_ChannelAgent_SetExitCallback(void*) {}

TALVOR_EXPORT void TalvorIOS_ChannelAgent_Init(void) {
    // Whichever export first reaches ZV_GetAgent resolves the agent for the whole process.
    guard(__func__, [] { ZV_ChannelAccessor::ZV_GetAgent()->ZV_initialize(); });
}

TALVOR_EXPORT void TalvorIOS_ChannelAgent_Login(const char* text) {
    withAgentText(__func__, text, [](ZV_DelegateEvent& a, const Text& t) { a.ZV_login(t); });
}

TALVOR_EXPORT void TalvorIOS_ChannelAgent_Logout(const char* text) {
    withAgentText(__func__, text, [](ZV_DelegateEvent& a, const Text& t) { a.ZV_logout(t); });
}

TALVOR_EXPORT void TalvorIOS_ChannelAgent_Pay(const char* info, const char* orderId,
                                              const char* productId, double amount) {
    // Any NULL text skips the payment without logging. Texts that are not UTF-8 go on to the agent
    // as absent values.
    if (!info || !orderId || !productId) return;
    guard(__func__, [&] {
        ZV_ChannelAccessor::ZV_GetAgent()->ZV_pay_orderID_productID_amount(
            textArg(info), textArg(orderId), textArg(productId), amount);
    });
}

TALVOR_EXPORT void TalvorIOS_ChannelAgent_Reserve(const char* message) {
    guard(__func__, [&] { routeReserve(message); });
}

TALVOR_EXPORT void TalvorIOS_ChannelAgent_GameCommunity(const char* text) {
    withAgentText(__func__, text,
                  [](ZV_DelegateEvent& a, const Text& t) { a.ZV_GameCommunity(t); });
}

TALVOR_EXPORT void TalvorIOS_ChannelAgent_ReportEnterZone(const char* json) {
    withAgentText(__func__, json,
                  [](ZV_DelegateEvent& a, const Text& t) { a.ZV_ReportEnterZone(t); });
}

TALVOR_EXPORT void TalvorIOS_ChannelAgent_ReportCreateRole(const char* json) {
    withAgentText(__func__, json,
                  [](ZV_DelegateEvent& a, const Text& t) { a.ZV_ReportCreateRole(t); });
}

TALVOR_EXPORT void TalvorIOS_ChannelAgent_ReportLoginRole(const char* json) {
    withAgentText(__func__, json,
                  [](ZV_DelegateEvent& a, const Text& t) { a.ZV_ReportLoginRole(t); });
}

TALVOR_EXPORT void TalvorIOS_ChannelAgent_ReportLogoutRole(const char* json) {
    withAgentText(__func__, json,
                  [](ZV_DelegateEvent& a, const Text& t) { a.ZV_ReportLogoutRole(t); });
}

TALVOR_EXPORT void TalvorIOS_ChannelAgent_ReportLevelUp(const char* json) {
    withAgentText(__func__, json,
                  [](ZV_DelegateEvent& a, const Text& t) { a.ZV_ReportLevelUp(t); });
}

TALVOR_EXPORT void TalvorIOS_ChannelAgent_FacebookActive(const char* type) {
    withAgentText(__func__, type,
                  [](ZV_DelegateEvent& a, const Text& t) { a.ZV_FacebookActiveWithType(t); });
}

TALVOR_EXPORT char* TalvorIOS_ChannelAgent_GetChannelID(void) {
    return guard<char*>(__func__, nullptr, [] {
        ZV_ParamInfo* params = ZV_ParamInfo::getInstence();
        // An absent or empty channel ID falls back to the value stored under "ZV_ChannelId" in
        // user defaults. That value is also written back into the parameters so later calls find
        // it directly. With no stored value the result is NULL for an absent ID and "" for an
        // empty one.
        Text channel = params->ZV_ChannelId();
        if (!channel || channel->empty()) {
            if (auto stored = talvor::UserDefaults::standard().stringForKey("ZV_ChannelId")) {
                params->setZV_ChannelId(stored);
                channel = stored;
            }
        }
        return copyOut(channel);
    });
}

TALVOR_EXPORT char* TalvorIOS_ChannelAgent_GetAgentID(void) {
    return guard<char*>(__func__, nullptr,
                        [] { return copyOut(ZV_ParamInfo::getInstence()->ZV_AgentId()); });
}

TALVOR_EXPORT char* TalvorIOS_ChannelAgent_GetInitUrl(void) {
    return guard<char*>(__func__, nullptr,
                        [] { return copyOut(ZV_ParamInfo::getInstence()->ZV_GetInitUrl()); });
}

TALVOR_EXPORT char* TalvorIOS_ChannelAgent_GetInitData(void) {
    // Asks the resolved agent rather than the parameters held in ZV_ParamInfo.
    return guard<char*>(__func__, nullptr,
                        [] { return copyOut(ZV_ChannelAccessor::ZV_GetAgent()->ZV_InitData()); });
}

TALVOR_EXPORT char* TalvorIOS_ChannelAgent_AliasPathMap(void) {
    return configuredTextOrEmpty(__func__, "aliasPathMap");
}

TALVOR_EXPORT char* TalvorIOS_ChannelAgent_EncryptKey(void) {
    return configuredTextOrEmpty(__func__, "encryptKey");
}

TALVOR_EXPORT bool TalvorIOS_ChannelAgent_Outlog(void) {
    return guard(__func__, false, [] {
        auto v = ZV_BundelHelper::findValue("outlog");
        // True only for a text value that is exactly "Yes". A missing key, a value that is not
        // text, or a thrown exception give false.
        return v && v->text() && *v->text() == "Yes";
    });
}

}  // extern "C"
