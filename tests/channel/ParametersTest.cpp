/*
 * Tests how the channel plugin reads its configuration. The audit date in Talvor_DateTime decides
 * ZV_IsVerify and which agent class ZV_ChannelAccessor::ZV_GetAgent resolves.
 * ZV_BundelHelper::findValue searches channel_info.plist and the app's other property lists, and
 * the text exports return heap copies of configured values. Each test builds a fresh TestApp,
 * writes its configuration and reads through the exports or singletons. ManualClock fixes the
 * calendar time for date checks, and runInChild gives a test a separate process in which the agent
 * is chosen anew.
 */
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "ChannelTestSupport.h"
#include "platform/bundle/UserDefaults.h"
#include "platform/foundation/PropertyList.h"
#include "platform/person/ManualClock.h"
#include "platform/system/Device.h"
#include "plugin/channel/ZV_BundelHelper.h"
#include "plugin/channel/ZV_ChannelAccessor.h"
#include "plugin/channel/ZV_ParamInfo.h"
#include "support/ChildProcess.h"

using namespace channeltest;
using talvor::Dictionary;
using talvor::Value;
using talvor::testing::TestApp;

namespace {

// Encrypted with the openssl command line, independently of our code, under the key text
// "agent-007" (key bytes: the ASCII of its MD5 hex digest):
//   key=$(printf agent-007 | md5sum | cut -c1-32)
//   printf 209912312359 | openssl enc -aes-256-ecb -nosalt -base64 -A -K $(printf $key | xxd -p -c
//   64)
constexpr const char* kFutureEncrypted = "d5bOeH5OQktjDRg6RuPyZQ==";  // 209912312359
constexpr const char* kPastEncrypted = "5+IwDcksg6hec8HyFHyfsQ==";    // 200001010000

// Major number of the running system version, the level ZV_IsVerify gives while the audit window
// is open.
int osMajor() {
    return static_cast<int>(talvor::leadingInteger(talvor::Device::systemVersion()));
}

struct VerifyCase {
    const char* name;
    std::optional<Value> dateTime;
    int expected;  // -1: the OS major version
};

class VerifyLevel : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(VerifyLevel, FollowsTheAuditDate) {
    TestApp app;
    // The encrypted cases were made with this key text, so AgentID must match it for them to
    // decrypt.
    Dictionary config{{"AgentID", "agent-007"}};
    if (GetParam().dateTime) config.set("Talvor_DateTime", *GetParam().dateTime);
    app.writeChannelInfo(config);
    int expected = GetParam().expected < 0 ? osMajor() : GetParam().expected;
    EXPECT_EQ(ZV_ParamInfo::getInstence()->ZV_IsVerify(), expected);
}

// A missing date gives 1, a past end gives 0 and a future end gives the OS major. Blanks around
// the digits are ignored. Text that does not decrypt, or that decrypts under another key, counts
// as closed.
INSTANTIATE_TEST_SUITE_P(
    Channel, VerifyLevel,
    ::testing::Values(VerifyCase{"Absent", std::nullopt, 1},
                      VerifyCase{"PlainPast", Value("200001010000"), 0},
                      VerifyCase{"PlainFuture", Value("209912312359"), -1},
                      VerifyCase{"PlainWithBlanks", Value("  209912312359 "), -1},
                      VerifyCase{"EncryptedFuture", Value(kFutureEncrypted), -1},
                      VerifyCase{"EncryptedPast", Value(kPastEncrypted), 0},
                      VerifyCase{"Undecryptable", Value("not a date"), 0},
                      VerifyCase{"WrongKeyCipher", Value("txUM/9x12nkJiGlU4DJLKQ=="), 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The audit window ends with the minute 2030-06-15 12:34, local time.
constexpr const char* kEndMinute = "203006151234";

struct EndMinuteCase {
    const char* name;
    std::chrono::system_clock::time_point now;
    bool open;
};

class VerifyLevelAtTheEnd : public ::testing::TestWithParam<EndMinuteCase> {};

TEST_P(VerifyLevelAtTheEnd, TheEndMinuteCountsAsOpen) {
    TestApp app;
    talvor::testing::ManualClock clock;
    clock.setCalendarTime(GetParam().now);
    app.writeChannelInfo({{"Talvor_DateTime", kEndMinute}});
    EXPECT_EQ(ZV_ParamInfo::getInstence()->ZV_IsVerify(), GetParam().open ? osMajor() : 0);
}

using namespace std::chrono_literals;
using talvor::testing::localTime;

// The window stays open through the last millisecond of the end minute and is closed from the next
// minute on. NextDaySameMinute shows the whole date is compared, not only the time of day.
INSTANTIATE_TEST_SUITE_P(
    Channel, VerifyLevelAtTheEnd,
    ::testing::Values(EndMinuteCase{"MinuteBefore", localTime(2030, 6, 15, 12, 33, 59), true},
                      EndMinuteCase{"CurrentMinuteStart", localTime(2030, 6, 15, 12, 34, 0), true},
                      EndMinuteCase{"CurrentMinuteLastInstant",
                                    localTime(2030, 6, 15, 12, 34, 59) + 999ms, true},
                      EndMinuteCase{"MinuteAfter", localTime(2030, 6, 15, 12, 35, 0), false},
                      EndMinuteCase{"NextDaySameMinute", localTime(2030, 6, 16, 12, 34, 0), false},
                      EndMinuteCase{"YearBefore", localTime(2029, 12, 31, 23, 59, 0), true}),
    [](const auto& info) { return std::string(info.param.name); });

// Digit runs compare by value, not as text: 9 is below 10, leading zeros do not count, and in
// 2026-1 against 2026-2 the runs after the dash decide.
TEST(VerifyLevel, NumericComparisonOfDigitRuns) {
    EXPECT_LT(ZV_ParamInfo::compareNumeric("9", "10"), 0);
    EXPECT_EQ(ZV_ParamInfo::compareNumeric("0012", "12"), 0);
    EXPECT_GT(ZV_ParamInfo::compareNumeric("202612131500", "202612131459"), 0);
    EXPECT_LT(ZV_ParamInfo::compareNumeric("2026-1", "2026-2"), 0);
}

TEST(AgentResolution, AuditAgentServesWhileTheWindowIsOpen) {
    TestApp app;
    app.writeChannelInfo({{"Talvor_DateTime", "209912312359"},
                          {"Talvor_ChannelAudit", "RecordingAgent"},
                          {"Talvor_ChannelAgent", "NoSuchAgent"}});
    // The audit agent is chosen while the window is open, even though the main agent name resolves
    // to nothing.
    EXPECT_NE(dynamic_cast<RecordingAgent*>(ZV_ChannelAccessor::ZV_GetAgent().get()), nullptr);
    // The delegate instance holds the same shared agent that the accessor returns.
    EXPECT_EQ(ZV_DelegateEvent::getInstence()->agentClass(), ZV_ChannelAccessor::ZV_GetAgent());
}

// Names which kind of agent this process resolved; in these tests RecordingAgent serves as the
// audit agent.
std::string servingAgent() {
    auto agent = ZV_ChannelAccessor::ZV_GetAgent();
    if (dynamic_cast<RecordingAgent*>(agent.get())) return "audit";
    if (dynamic_cast<ZV_DefaultChannelAgent*>(agent.get())) return "default";
    return "other";
}

TEST(AgentResolution, AuditAgentStopsServingAtTheNextStartAfterTheEndMinute) {
    TestApp app;
    talvor::testing::ManualClock clock;
    // Set 30 seconds into the end minute, so the first start falls inside it.
    clock.setCalendarTime(localTime(2030, 6, 15, 12, 34, 30));
    app.writeChannelInfo({{"Talvor_DateTime", kEndMinute},
                          {"Talvor_ChannelAudit", "RecordingAgent"},
                          {"Talvor_ChannelAgent", "NoSuchAgent"}});
    // Each start is a process of its own; within one, the agent chosen at first use stays even
    // when the window closes while the process runs.
    auto start = [&] {
        return talvor::testing::runInChild([&] {
            std::string first = servingAgent();
            // This advance happens only in the child. The parent's clock stays where it was, so
            // the next advance below starts from 12:34:30.
            clock.advance(2min);
            return first + " then " + servingAgent();
        });
    };
    EXPECT_EQ(start(), "audit then audit");
    clock.advance(29s);  // 12:34:59: still the end minute
    EXPECT_EQ(start(), "audit then audit");
    clock.advance(1s);  // 12:35:00: the end minute has passed
    EXPECT_EQ(start(), "default then default");
    // The parent first resolves its agent here, after the window closed, so it also gets the
    // default and ZV_IsVerify gives 0.
    EXPECT_EQ(servingAgent(), "default");
    EXPECT_EQ(ZV_ParamInfo::getInstence()->ZV_IsVerify(), 0);
}

TEST(AgentResolution, AuditNameIsIgnoredWithoutAnAuditDate) {
    TestApp app;
    app.writeChannelInfo(
        {{"Talvor_ChannelAudit", "NoSuchAgent"}, {"Talvor_ChannelAgent", "RecordingAgent"}});
    // Without Talvor_DateTime, the unknown audit name is passed over and the main agent serves.
    EXPECT_NE(dynamic_cast<RecordingAgent*>(ZV_ChannelAccessor::ZV_GetAgent().get()), nullptr);
}

// The plugin's own agent classes are found by name like the application's.
struct PluginAgentCase {
    const char* name;
    Dictionary config;
    const std::type_info& agentType;
};

class PluginAgentByName : public ::testing::TestWithParam<PluginAgentCase> {};

TEST_P(PluginAgentByName, ResolvesToThatClass) {
    TestApp app;
    app.writeChannelInfo(GetParam().config);
    auto agent = ZV_ChannelAccessor::ZV_GetAgent();
    ASSERT_NE(agent, nullptr);
    // typeid on the reference gives the dynamic type, so an object of a subclass of the expected
    // type would fail the check.
    const ZV_DelegateEvent& resolved = *agent;
    EXPECT_EQ(typeid(resolved), GetParam().agentType);
    EXPECT_EQ(ZV_DelegateEvent::getInstence()->agentClass(), agent);
    // The base behaviour serves: no call reaches the recording agent.
    registerAllCallbacks();
    TalvorIOS_ChannelAgent_Init();
    TalvorIOS_ChannelAgent_Login("{}");
    // Only the init callback fires: the base Login reports nothing back, and no call reaches the
    // recording agent, even where it is named as the main agent.
    EXPECT_THAT(received(), ::testing::ElementsAre("init:true"));
    EXPECT_TRUE(RecordingAgent::calls().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Channel, PluginAgentByName,
    ::testing::Values(PluginAgentCase{"DefaultAgentAsAuditAgentWhileTheWindowIsOpen",
                                      {{"Talvor_DateTime", "209912312359"},
                                       {"Talvor_ChannelAudit", "ZV_DefaultChannelAgent"},
                                       {"Talvor_ChannelAgent", "RecordingAgent"}},
                                      typeid(ZV_DefaultChannelAgent)},
                      PluginAgentCase{"DefaultAgentAsAgent",
                                      {{"Talvor_ChannelAgent", "ZV_DefaultChannelAgent"}},
                                      typeid(ZV_DefaultChannelAgent)},
                      PluginAgentCase{"BaseClassAsAgent",
                                      {{"Talvor_ChannelAgent", "ZV_DelegateEvent"}},
                                      typeid(ZV_DelegateEvent)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AgentResolution, DefaultAuditAgentIsPassedOverOnceTheWindowHasClosed) {
    TestApp app;
    app.writeChannelInfo({{"Talvor_DateTime", "200001010000"},
                          {"Talvor_ChannelAudit", "ZV_DefaultChannelAgent"},
                          {"Talvor_ChannelAgent", "RecordingAgent"}});
    // A default agent named as audit agent is skipped once the end date has passed, and the main
    // agent serves.
    EXPECT_NE(dynamic_cast<RecordingAgent*>(ZV_ChannelAccessor::ZV_GetAgent().get()), nullptr);
}

struct FallbackCase {
    const char* name;
    Dictionary config;
};

class AgentFallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(AgentFallback, UsesTheDefaultAgent) {
    TestApp app;
    app.writeChannelInfo(GetParam().config);
    auto agent = ZV_ChannelAccessor::ZV_GetAgent();
    EXPECT_NE(dynamic_cast<ZV_DefaultChannelAgent*>(agent.get()), nullptr);
    EXPECT_EQ(ZV_ChannelAccessor::ZV_GetAgent(), agent);  // cached for the process
    registerAllCallbacks();
    TalvorIOS_ChannelAgent_Init();
    EXPECT_THAT(received(), ::testing::ElementsAre("init:true"));
}

// Each configuration leaves no usable agent name: none, an unknown class, a class that is not an
// agent, an empty name, or an empty audit name while the window is open and no main agent is set.
INSTANTIATE_TEST_SUITE_P(
    Channel, AgentFallback,
    ::testing::Values(FallbackCase{"NotConfigured", {}},
                      FallbackCase{"UnknownClass", {{"Talvor_ChannelAgent", "NoSuchAgent"}}},
                      FallbackCase{"NotAnAgentClass", {{"Talvor_ChannelAgent", "NotAnAgent"}}},
                      FallbackCase{"EmptyName", {{"Talvor_ChannelAgent", ""}}},
                      FallbackCase{
                          "AuditEmpty",
                          {{"Talvor_DateTime", "209912312359"}, {"Talvor_ChannelAudit", ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindValue, ChannelPlistWinsOverTheInfoDictionary) {
    Dictionary info = TestApp::defaultInfo();
    info.set("Shared", "from info");
    info.set("OnlyInfo", "info value");
    TestApp app(info);
    app.writeChannelInfo({{"Shared", "from channel"}});
    // Lookup order: channel_info.plist first, then the Info dictionary, then other plists such as
    // extra.plist. OnlyInfo appears here as well, but the Info value wins, and a key found nowhere
    // gives nullopt.
    app.writePlist("extra.plist", Value(Dictionary{{"OnlyExtra", 5}, {"OnlyInfo", "extra"}}));
    EXPECT_EQ(ZV_BundelHelper::findValue("Shared"), Value("from channel"));
    EXPECT_EQ(ZV_BundelHelper::findValue("OnlyInfo"), Value("info value"));
    EXPECT_EQ(ZV_BundelHelper::findValue("OnlyExtra"), Value(5));
    EXPECT_EQ(ZV_BundelHelper::findValue("Nowhere"), std::nullopt);
}

TEST(FindValue, FindsAKeyOnlyInALoadedFrameworksInfo) {
    TestApp app;
    std::string framework = app.root() + "/Kit.framework";
    std::filesystem::create_directories(framework);
    // TALVOR_TEST_KIT is a built library copied in so the framework has code to load; dlopen loads
    // it so the framework counts as loaded when its Info.plist is searched.
    std::filesystem::copy_file(TALVOR_TEST_KIT, framework + "/TestKit.so");
    ASSERT_TRUE(talvor::plist::writeFile(framework + "/Info.plist",
                                         Value(Dictionary{{"OnlyInFramework", "kit"}})));
    ASSERT_NE(dlopen((framework + "/TestKit.so").c_str(), RTLD_NOW), nullptr);
    EXPECT_EQ(ZV_BundelHelper::findValue("OnlyInFramework"), Value("kit"));
    ASSERT_NE(ZV_BundelHelper::findBundle("OnlyInFramework"), nullptr);
    // findBundle reports the framework directory with symlinks resolved, hence the canonical path.
    EXPECT_EQ(ZV_BundelHelper::findBundle("OnlyInFramework")->bundlePath(),
              std::filesystem::canonical(framework).string());
}

TEST(FindValue, ChannelPlistIsReadAfreshOnEveryLookup) {
    TestApp app;
    app.writeChannelInfo({{"aliasPathMap", "one"}});
    EXPECT_EQ(take(TalvorIOS_ChannelAgent_AliasPathMap()), "one");
    // Rewriting the file between calls must change the result, so the plist must not be cached.
    app.writeChannelInfo({{"aliasPathMap", "two"}});
    EXPECT_EQ(take(TalvorIOS_ChannelAgent_AliasPathMap()), "two");
}

class CorruptChannelPlist : public ::testing::TestWithParam<std::string> {};

// The file exists but yields no dictionary. Values therefore come from the Info dictionary, a key
// found nowhere gives an empty alias map, and Init still reports success.
TEST_P(CorruptChannelPlist, FallsBackToTheInfoDictionary) {
    Dictionary info = TestApp::defaultInfo();
    info.set("ChannelID", "info-channel");
    TestApp app(info);
    app.writeFile("channel_info.plist", GetParam());
    EXPECT_EQ(take(TalvorIOS_ChannelAgent_GetChannelID()), "info-channel");
    EXPECT_EQ(take(TalvorIOS_ChannelAgent_AliasPathMap()), "");
    registerAllCallbacks();
    TalvorIOS_ChannelAgent_Init();
    EXPECT_THAT(received(), ::testing::ElementsAre("init:true"));
}

// Cases: a truncated XML plist; binary junk whose length is given so the leading NUL is kept; a
// valid plist whose root is an array; a binary plist header followed by junk; and an empty file.
INSTANTIATE_TEST_SUITE_P(Channel, CorruptChannelPlist,
                         ::testing::Values(std::string("<plist><dict><key>ChannelID</key>"),
                                           std::string("\x00\x01garbage", 9),
                                           *talvor::plist::serialize(Value(talvor::Array{
                                               "ChannelID", "x"})),
                                           std::string("bplist00\xff\xff\xff", 11), std::string()));

struct InitUrlCase {
    const char* name;
    const char* configured;
    std::optional<const char*> address;  // init data address, if any
    std::optional<std::string> stored;   // "ZV_UserDefaults" afterwards
};

class InitAddressList : public ::testing::TestWithParam<InitUrlCase> {};

TEST_P(InitAddressList, IsRebuiltFromTheConfiguration) {
    TestApp app;
    // The past audit date closes the window, which is when the stored list is rebuilt.
    app.writeChannelInfo(
        {{"Talvor_InitUrl", GetParam().configured}, {"Talvor_DateTime", "200001010000"}});
    if (GetParam().address) {
        // A y_initCallback message carrying the address under the test app's bundle identifier,
        // the same one InitData reports as pkgName.
        std::string message =
            std::string(
                R"({"y_type":"y_initCallback","data":{"param_list":{"com.talvor.testgame":")") +
            *GetParam().address + "\"}}}";
        TalvorIOS_ChannelAgent_Reserve(message.c_str());
    } else {
        // Without a new address, GetInitUrl itself rebuilds the stored list and returns it.
        EXPECT_EQ(take(TalvorIOS_ChannelAgent_GetInitUrl()), GetParam().stored.value_or("<null>"));
    }
    EXPECT_EQ(talvor::UserDefaults::standard().stringForKey("ZV_UserDefaults"), GetParam().stored);
}

// With a trailing comma, every listed address is kept and the comma dropped; without one, only the
// first address is stored. A new http address is appended after a comma, a known one is not
// repeated, and one with another scheme is ignored.
INSTANTIATE_TEST_SUITE_P(
    Channel, InitAddressList,
    ::testing::Values(
        InitUrlCase{"TwoWithTrailingComma", "http://a,http://b,", std::nullopt,
                    "http://a,http://b"},
        InitUrlCase{"TwoWithoutTrailingComma", "http://a,http://b", std::nullopt, "http://a"},
        InitUrlCase{"Single", "http://a", std::nullopt, "http://a"},
        InitUrlCase{"NewAddressAppended", "http://a,", "http://new", "http://a,http://new"},
        InitUrlCase{"KnownAddressNotRepeated", "http://a,", "http://a", "http://a"},
        InitUrlCase{"NonHttpNotAppended", "http://a,", "ftp://x", "http://a"}),
    [](const auto& info) { return std::string(info.param.name); });

// With no audit date the level is 1, so the window is open: the configured text comes back
// verbatim, trailing comma included, and nothing is stored.
TEST(InitAddressList, OpenAuditLeavesTheStoreAlone) {
    TestApp app;
    app.writeChannelInfo({{"Talvor_InitUrl", "http://a,http://b,"}});
    EXPECT_EQ(take(TalvorIOS_ChannelAgent_GetInitUrl()), "http://a,http://b,");
    EXPECT_EQ(talvor::UserDefaults::standard().stringForKey("ZV_UserDefaults"), std::nullopt);
}

TEST(InitAddressList, SameAddressTwiceStoresTheSameList) {
    TestApp app;
    app.writeChannelInfo({{"Talvor_InitUrl", "http://a,"}});
    const char* message =
        R"({"y_type":"y_initCallback","data":{"param_list":{"com.talvor.testgame":"http://n"}}})";
    // The second identical message finds the address already listed, so the list still holds it
    // once.
    TalvorIOS_ChannelAgent_Reserve(message);
    TalvorIOS_ChannelAgent_Reserve(message);
    EXPECT_EQ(take(TalvorIOS_ChannelAgent_GetInitUrl()), "http://a,http://n");
}

TEST(InitAddressList, StoredListIsWrittenToStorage) {
    TestApp app;
    app.writeChannelInfo({{"Talvor_InitUrl", "http://a,"}, {"Talvor_DateTime", "200001010000"}});
    take(TalvorIOS_ChannelAgent_GetInitUrl());
    // A second UserDefaults over the same file sees the list, so it was written to disk and not
    // only held in memory.
    talvor::UserDefaults reread(talvor::UserDefaults::standard().path());
    EXPECT_EQ(reread.stringForKey("ZV_UserDefaults"), "http://a");
}

TEST(InitAddressList, NoConfiguredListGivesNull) {
    TestApp app;
    app.writeChannelInfo({{"Talvor_DateTime", "200001010000"}});
    // With no Talvor_InitUrl, the export returns NULL rather than an empty copy.
    EXPECT_EQ(TalvorIOS_ChannelAgent_GetInitUrl(), nullptr);
}

struct OutlogCase {
    const char* name;
    std::optional<Value> value;
    bool expected;
};

class Outlog : public ::testing::TestWithParam<OutlogCase> {};

TEST_P(Outlog, IsTrueOnlyForYes) {
    TestApp app;
    Dictionary config;
    if (GetParam().value) config.set("outlog", *GetParam().value);
    app.writeChannelInfo(config);
    EXPECT_EQ(TalvorIOS_ChannelAgent_Outlog(), GetParam().expected);
}

// Only the exact string Yes turns the flag on; other letter cases and a boolean true do not.
INSTANTIATE_TEST_SUITE_P(Channel, Outlog,
                         ::testing::Values(OutlogCase{"Yes", Value("Yes"), true},
                                           OutlogCase{"Lower", Value("yes"), false},
                                           OutlogCase{"Upper", Value("YES"), false},
                                           OutlogCase{"Boolean", Value(true), false},
                                           OutlogCase{"Missing", std::nullopt, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// With no ChannelID configured, the ZV_ChannelId user default supplies both the export's value and
// the singleton's.
TEST(ChannelParameters, ChannelIdComesFromUserDefaultsWhenNotConfigured) {
    TestApp app;
    talvor::UserDefaults::standard().setObject("ZV_ChannelId", "from-defaults");
    EXPECT_EQ(take(TalvorIOS_ChannelAgent_GetChannelID()), "from-defaults");
    EXPECT_EQ(ZV_ParamInfo::getInstence()->ZV_ChannelId(), "from-defaults");
}

TEST(ChannelParameters, MissingValuesGiveNullOrEmpty) {
    TestApp app;
    // The IDs and the init address give NULL when missing, while the alias map and key give an
    // empty copy; the log level defaults to 1.
    EXPECT_EQ(TalvorIOS_ChannelAgent_GetChannelID(), nullptr);
    EXPECT_EQ(TalvorIOS_ChannelAgent_GetAgentID(), nullptr);
    EXPECT_EQ(TalvorIOS_ChannelAgent_GetInitUrl(), nullptr);
    EXPECT_EQ(take(TalvorIOS_ChannelAgent_AliasPathMap()), "");
    EXPECT_EQ(take(TalvorIOS_ChannelAgent_EncryptKey()), "");
    EXPECT_EQ(ZV_ParamInfo::getInstence()->ZV_LogLevel(), 1);
}

TEST(ChannelParameters, ConfiguredValues) {
    TestApp app;
    app.writeChannelInfo({{"AgentID", "ag"},
                          {"ChannelID", "ch"},
                          {"aliasPathMap", "{\"a\":\"b\"}"},
                          {"encryptKey", "k3y"},
                          {"ZVLogLevel", "4 and more"}});
    EXPECT_EQ(take(TalvorIOS_ChannelAgent_GetAgentID()), "ag");
    EXPECT_EQ(take(TalvorIOS_ChannelAgent_GetChannelID()), "ch");
    EXPECT_EQ(take(TalvorIOS_ChannelAgent_AliasPathMap()), "{\"a\":\"b\"}");
    EXPECT_EQ(take(TalvorIOS_ChannelAgent_EncryptKey()), "k3y");
    // The log level takes the leading integer of its text, so "4 and more" gives 4.
    EXPECT_EQ(ZV_ParamInfo::getInstence()->ZV_LogLevel(), 4);
}

TEST(ChannelParameters, LogLevelOfAnUnconvertibleTypeStaysOne) {
    TestApp app;
    // A dictionary has no leading integer, so the default of 1 stays.
    app.writeChannelInfo({{"ZVLogLevel", Value(Dictionary{{"a", 1}})}});
    EXPECT_EQ(ZV_ParamInfo::getInstence()->ZV_LogLevel(), 1);
}

// Each call allocates a new copy that the caller must free. Freeing one leaves the other intact,
// and copying NULL gives NULL.
TEST(ChannelParameters, TextExportsReturnDistinctHeapCopies) {
    TestApp app;
    app.writeChannelInfo({{"AgentID", "ag"}});
    char* first = TalvorIOS_ChannelAgent_GetAgentID();
    char* second = TalvorIOS_ChannelAgent_GetAgentID();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    std::free(first);
    EXPECT_STREQ(second, "ag");
    std::free(second);
    EXPECT_EQ(AutonomousStringCopy(nullptr), nullptr);
}

TEST(ChannelParameters, InitDataNamesThePackageAndApp) {
    TestApp app;
    // With the default test app's info, the JSON holds the bundle identifier as pkgName and then
    // the app name as appName, in that order.
    EXPECT_EQ(take(TalvorIOS_ChannelAgent_GetInitData()),
              R"({  "pkgName" : "com.talvor.testgame",  "appName" : "Test Game"})");
}

TEST(ChannelParameters, InitDataLeavesOutWhatIsNotConfigured) {
    // CFBundleName alone does not produce appName, so only pkgName is written.
    TestApp app(Dictionary{{"CFBundleIdentifier", "com.talvor.x"}, {"CFBundleName", "X"}});
    EXPECT_EQ(take(TalvorIOS_ChannelAgent_GetInitData()), R"({  "pkgName" : "com.talvor.x"})");
}

}  // namespace
