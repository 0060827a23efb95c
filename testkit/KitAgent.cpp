/*
 * A test channel agent that stands in for a publisher SDK: the game's login, logout and pay calls
 * are each appended to a shared JSON call list, then answered through ChannelAgentEvent on the
 * main queue after the configured delay. Answers and calls are process-wide statics, so exports
 * can set answers before the game calls and read calls afterwards.
 */
#include "testkit/KitAgent.h"

#include <functional>
#include <utility>

#include "platform/dispatch/Dispatch.h"
#include "platform/runtime/ClassRegistry.h"
#include "plugin/channel/ChannelAgentEvent.h"

TALVOR_REGISTER_CLASS(TalvorTestAgent);

namespace {

// Answers come later on the main thread, as a publisher SDK's do: never inside the game's call.
void answerLater(std::function<void()> answer) {
    talvor::DispatchQueue::main().after(TalvorTestAgent::answers().delay, std::move(answer));
}

}  // namespace

std::shared_ptr<TalvorTestAgent> TalvorTestAgent::configured() {
    return std::dynamic_pointer_cast<TalvorTestAgent>(
        ZV_DelegateEvent::getInstence()->agentClass());
}

// One Answers for the whole process, shared by every instance; exports change it in place.
TalvorTestAgent::Answers& TalvorTestAgent::answers() {
    static Answers a;
    return a;
}

nlohmann::json& TalvorTestAgent::calls() {
    static nlohmann::json list = nlohmann::json::array();
    return list;
}

void TalvorTestAgent::reset() {
    answers() = Answers{};
    calls() = nlohmann::json::array();
}

void TalvorTestAgent::record(const char* call, const talvor::Text& argument) {
    // An absent Text is recorded as JSON null rather than an empty string.
    record(call, argument ? nlohmann::json(*argument) : nlohmann::json());
}

void TalvorTestAgent::record(const char* call, nlohmann::json argument) {
    calls().push_back({{"call", call}, {"argument", std::move(argument)}});
}

void TalvorTestAgent::userCentreLogout() {
    answerLater([] { ChannelAgentEvent::logout(std::string()); });
}

void TalvorTestAgent::ZV_login(const talvor::Text& text) {
    record("login", text);
    // A copy, so the answer scheduled below keeps what was set at this call even if a test changes
    // the answers before it runs.
    const Answers a = answers();
    // A refused login is recorded but never answered.
    if (a.refuseLogin) return;
    const std::string json =
        nlohmann::json{{"uid", a.uid}, {"name", a.name}, {"token", a.token}}.dump();
    answerLater([json] { ChannelAgentEvent::login(json); });
}

void TalvorTestAgent::ZV_logout(const talvor::Text& text) {
    record("logout", text);
    answerLater([] { ChannelAgentEvent::logout(std::string()); });
}

void TalvorTestAgent::ZV_pay_orderID_productID_amount(const talvor::Text& info,
                                                      const talvor::Text& order,
                                                      const talvor::Text& product, double amount) {
    const auto text = [](const talvor::Text& t) {
        return t ? nlohmann::json(*t) : nlohmann::json();
    };
    record("pay", nlohmann::json{{"info", text(info)},
                                 {"order", text(order)},
                                 {"product", text(product)},
                                 {"amount", amount}});
    const Answers a = answers();
    answerLater(
        [ok = a.paySucceeds, message = a.payMessage] { ChannelAgentEvent::pay(ok, message); });
}
