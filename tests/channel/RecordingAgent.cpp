/*
 * Implements the recording agent. Each overridden channel call formats its arguments into one
 * string and appends it to a single process-wide list, and construction logs "created", so a test
 * can see when an agent was made and what it received. Both classes are registered by name so a
 * lookup by name can find them.
 */
#include "RecordingAgent.h"

#include "platform/runtime/ClassRegistry.h"
#include "plugin/channel/ChannelTools.h"

TALVOR_REGISTER_CLASS(RecordingAgent);
TALVOR_REGISTER_CLASS(NotAnAgent);

// A function-local static, so every instance shares this one list for the life of the process.
std::vector<std::string>& RecordingAgent::calls() {
    static std::vector<std::string> list;
    return list;
}

RecordingAgent::RecordingAgent() {
    calls().push_back("created");
}

void RecordingAgent::record(const std::string& op, const talvor::Text& arg) {
    // An absent text becomes "<nil>", so a login with no text records "login(<nil>)".
    calls().push_back(op + "(" + arg.value_or("<nil>") + ")");
}

void RecordingAgent::ZV_pay_orderID_productID_amount(const talvor::Text& info,
                                                     const talvor::Text& order,
                                                     const talvor::Text& product, double amount) {
    // The four values are joined by "|", and std::to_string prints six decimals, so an amount of
    // 9.5 shows as "9.500000".
    record("pay", info.value_or("<nil>") + "|" + order.value_or("<nil>") + "|" +
                      product.value_or("<nil>") + "|" + std::to_string(amount));
}

void RecordingAgent::ZV_CustomerService(const talvor::Value& data) {
    // Text data is recorded as it is and any other value by its description, so the number 7
    // records "customerService(7)".
    record("customerService", data.isText() ? *data.text() : data.description());
}

void RecordingAgent::ZV_InitCallback(const talvor::Dictionary& params) {
    record("initCallback", ChannelTools::getJSONStringFromDictionary(talvor::Value(params)));
}
