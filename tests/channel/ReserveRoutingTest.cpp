/*
 * Tests how TalvorIOS_ChannelAgent_Reserve routes a message. A parameterised table sends each
 * message to a recording agent and compares the calls it logs. Separate tests cover the
 * is-bind-phone answer sent back through registered callbacks, the init callback replacing the
 * agent and channel identifiers, and oversized or very deeply nested input. Text that is not JSON,
 * and objects whose string y_type matches no known type, reach the agent's reserve whole. Other
 * malformed shapes reach nothing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ChannelTestSupport.h"
#include "plugin/channel/ZV_ChannelAccessor.h"

using namespace channeltest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// One table row: name becomes the instantiated test's suffix, and agentCalls lists the expected
// log entries after the agent's own.
struct RoutingCase {
    const char* name;
    const char* message;
    std::vector<std::string> agentCalls;  // after "created"
};

class ReserveRouting : public ::testing::TestWithParam<RoutingCase> {};

TEST_P(ReserveRouting, ReachesTheAgentOperation) {
    auto app = appWithRecordingAgent();
    const RoutingCase& c = GetParam();
    // The agent is asked for before the message is routed, so the expected log can begin with its
    // "created" entry.
    ZV_ChannelAccessor::ZV_GetAgent();
    TalvorIOS_ChannelAgent_Reserve(c.message);
    std::vector<std::string> expected{"created"};
    expected.insert(expected.end(), c.agentCalls.begin(), c.agentCalls.end());
    EXPECT_EQ(RecordingAgent::calls(), expected);
}

// The rows show that y_type matching is case-sensitive: "Y_ONKEF" goes to reserve. "y_onKef"
// always calls the no-argument customerService, and also the one taking data when data is present.
// A login callback whose data is a number, or missing, reaches nothing. The lambda names each test
// by its row's name field.
INSTANTIATE_TEST_SUITE_P(
    Channel, ReserveRouting,
    ::testing::Values(
        RoutingCase{"NotJson", "abc", {"reserve(abc)"}},
        RoutingCase{"BareNumber", "42", {"reserve(42)"}},
        RoutingCase{"BareString", "\"y_isBindPhone\"", {"reserve(\"y_isBindPhone\")"}},
        RoutingCase{"ObjectWithoutType", R"({"a":1})", {R"(reserve({"a":1}))"}},
        RoutingCase{"UnknownType", R"({"y_type":"other"})", {R"(reserve({"y_type":"other"}))"}},
        RoutingCase{
            "TypeOtherCase", R"({"y_type":"Y_ONKEF"})", {R"(reserve({"y_type":"Y_ONKEF"}))"}},
        RoutingCase{"KefWithoutData", R"({"y_type":"y_onKef"})", {"customerService()"}},
        RoutingCase{"KefWithText",
                    R"({"y_type":"y_onKef","data":"help"})",
                    {"customerService()", "customerService(help)"}},
        RoutingCase{"KefWithNumber",
                    R"({"y_type":"y_onKef","data":7})",
                    {"customerService()", "customerService(7)"}},
        RoutingCase{"OnBindPhone", R"({"y_type":"y_onBindPhone"})", {"bindPhone()"}},
        RoutingCase{"IsBindPhone", R"({"y_type":"y_isBindPhone"})", {"isBindPhone()"}},
        RoutingCase{"LoginCallbackObject",
                    R"({"y_type":"y_loginCallback","data":{"uid":"7","url":"a/b"}})",
                    {R"(loginCallback({  "uid" : "7",  "url" : "a\/b"}))"}},
        RoutingCase{"LoginCallbackText",
                    R"({"y_type":"y_loginCallback","data":"raw text"})",
                    {"loginCallback(raw text)"}},
        RoutingCase{"LoginCallbackNumber", R"({"y_type":"y_loginCallback","data":3})", {}},
        RoutingCase{"LoginCallbackNoData", R"({"y_type":"y_loginCallback"})", {}},
        RoutingCase{"TopLevelArray", R"([{"y_type":"y_onKef"}])", {}},
        RoutingCase{"TypeNumber", R"({"y_type":5})", {}},
        RoutingCase{"TypeBoolean", R"({"y_type":true})", {}},
        RoutingCase{"TypeNull", R"({"y_type":null})", {}},
        RoutingCase{"TypeObject", R"({"y_type":{}})", {}},
        RoutingCase{"TypeArray", R"({"y_type":["y_onKef"]})", {}},
        RoutingCase{"InvalidUtf8", "{\"y_type\":\"\xff\"}", {}}, RoutingCase{"Null", nullptr, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// With the default agent and no callbacks registered, the is-bind-phone answer has nowhere to go,
// so nothing is received.
TEST(ReserveRoutingEvents, IsBindPhoneWithoutCallbackDoesNothing) {
    talvor::testing::TestApp app;  // default agent
    TalvorIOS_ChannelAgent_Reserve(R"({"y_type":"y_isBindPhone"})");
    EXPECT_THAT(received(), IsEmpty());
}

// The default agent answers false before Reserve returns, and the answer arrives on the reserve
// callback as pretty-printed JSON.
TEST(ReserveRoutingEvents, IsBindPhoneAnswersFalseInsideTheCall) {
    talvor::testing::TestApp app;  // default agent
    registerAllCallbacks();
    TalvorIOS_ChannelAgent_Reserve(R"({"y_type":"y_isBindPhone"})");
    EXPECT_THAT(
        received(),
        ElementsAre("reserve:{\n  \"y_status\" : false,\n  \"y_type\" : \"y_isBindPhone\"\n}"));
}

// agent_id and channel_id from param_list replace "a1" and "c1", and the agent receives the whole
// param_list, the extra key included.
TEST(ReserveRoutingEvents, InitDataUpdatesIdentifiersAndTellsTheAgent) {
    auto app = appWithRecordingAgent({{"AgentID", "a1"}, {"ChannelID", "c1"}});
    TalvorIOS_ChannelAgent_Reserve(
        R"({"y_type":"y_initCallback","data":{"param_list":{"agent_id":"a2","channel_id":"c2","extra":1}}})");
    EXPECT_EQ(take(TalvorIOS_ChannelAgent_GetAgentID()), "a2");
    EXPECT_EQ(take(TalvorIOS_ChannelAgent_GetChannelID()), "c2");
    EXPECT_THAT(
        RecordingAgent::calls(),
        ElementsAre("created",
                    R"(initCallback({  "agent_id" : "a2",  "channel_id" : "c2",  "extra" : 1}))"));
}

// Data given as a string is parsed as a second JSON document, so "a3" inside it still replaces
// "a1".
TEST(ReserveRoutingEvents, InitDataAsTextIsParsed) {
    auto app = appWithRecordingAgent({{"AgentID", "a1"}});
    TalvorIOS_ChannelAgent_Reserve(
        R"({"y_type":"y_initCallback","data":"{\"param_list\":{\"agent_id\":\"a3\"}}"})");
    EXPECT_EQ(take(TalvorIOS_ChannelAgent_GetAgentID()), "a3");
}

// No data, a number, an object without param_list, and a param_list that is an array each leave
// "a1" in place and the agent uncalled.
TEST(ReserveRoutingEvents, MalformedInitDataIsIgnored) {
    auto app = appWithRecordingAgent({{"AgentID", "a1"}});
    for (const char* message :
         {R"({"y_type":"y_initCallback"})", R"({"y_type":"y_initCallback","data":5})",
          R"({"y_type":"y_initCallback","data":{"other":1}})",
          R"({"y_type":"y_initCallback","data":{"param_list":[1]}})"})
        TalvorIOS_ChannelAgent_Reserve(message);
    EXPECT_EQ(take(TalvorIOS_ChannelAgent_GetAgentID()), "a1");
    EXPECT_THAT(RecordingAgent::calls(), ElementsAre("created"));
}

// A 1 MiB string (1 << 20 = 1048576 bytes) under an unknown type, 100000 nested arrays, and 100000
// unclosed object openings each must reach reserve whole.
TEST(ReserveRoutingHostileInput, SurvivesHugeAndDeepMessages) {
    auto app = appWithRecordingAgent();
    std::string huge = R"({"y_type":"other","data":")" + std::string(1 << 20, 'x') + "\"}";
    TalvorIOS_ChannelAgent_Reserve(huge.c_str());
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    TalvorIOS_ChannelAgent_Reserve(deep.c_str());
    std::string deepObject;
    for (int i = 0; i < 100000; ++i)
        deepObject += R"({"y_type":)";
    TalvorIOS_ChannelAgent_Reserve(deepObject.c_str());

    const auto& calls = RecordingAgent::calls();
    // Four entries: "created" plus one reserve for each of the three messages.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1], "reserve(" + huge + ")");
    // Too deep to parse: handed to the agent whole, like any text that is not JSON.
    EXPECT_EQ(calls[2], "reserve(" + deep + ")");
    EXPECT_EQ(calls[3], "reserve(" + deepObject + ")");
}

}  // namespace
