// The forced update prompt: the message read as the game writes it (and as it should not), the
// buttons by "forceUpdate", accepting (the address opened, the process ended with 0) and putting
// it off.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/foundation/Json.h"
#include "platform/person/ManualClock.h"
#include "platform/person/UiDriver.h"
#include "platform/runtime/Process.h"
#include "platform/ui/AlertController.h"
#include "plugin/include/TalvorIOS.h"

using talvor::person::settle;
using talvor::person::UiDriver;

namespace {

// The Msg member's value: a JSON text whose content is itself a JSON object, so it is spliced in
// with its outer quotes and its inner quotes escaped; the prompt takes its title, message and
// button captions from the keys inside.
const std::string kTexts =
    R"("{\"title\":\"Update 2.0\",\"desc\":\"New levels.\",\"determine\":\"Update\",\"cancel\":\"Later\"}")";

// Builds a message object by splicing raw JSON values, so callers pass values already in JSON
// form, and an empty argument leaves that member out; message("7", "", "false") gives
// {"ApkUrl":7,"forceUpdate":false}.
std::string message(const std::string& apkUrl, const std::string& msg, const std::string& force) {
    std::string out = "{";
    // out.size() > 1 means a member already follows the opening brace, so only the second and
    // later members get a leading comma.
    auto add = [&](const std::string& member) { out += (out.size() > 1 ? "," : "") + member; };
    if (!apkUrl.empty()) add("\"ApkUrl\":" + apkUrl);
    if (!msg.empty()) add("\"Msg\":" + msg);
    if (!force.empty()) add("\"forceUpdate\":" + force);
    return out + "}";
}

std::vector<std::string> captions() {
    std::vector<std::string> out;
    if (auto alert = UiDriver::topAlert())
        for (const auto& a : alert->actions())
            out.push_back(a->title().value_or("<none>"));
    return out;
}

// Opened addresses are cleared on both sides of each test so each test's record holds only its own
// opens; GameScreen supplies the key window and root controller the prompt is presented from.
class UpdatePromptTest : public ::testing::Test {
  protected:
    void SetUp() override { UiDriver::clearOpenedAddresses(); }
    void TearDown() override { UiDriver::clearOpenedAddresses(); }
    uitest::GameScreen screen;
};

// One forceUpdate value and the captions it should produce.
struct ForceCase {
    const char* name;
    const char* force;  // the member's JSON, "" for none
    std::vector<std::string> buttons;
};

class ForceUpdate : public UpdatePromptTest, public ::testing::WithParamInterface<ForceCase> {};

// Besides the buttons, each case checks that the title and message come from Msg, that every
// button has the default style and that the alert hangs from the root controller.
TEST_P(ForceUpdate, OffersCancelOnlyWhenPresentAndReadingFalse) {
    ASSERT_TRUE(TalvorIOS_ChannelAgent_UpdateIpa(
        message(R"("https://dl.example.com/2.0")", kTexts, GetParam().force).c_str()));
    auto alert = UiDriver::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Update 2.0");
    EXPECT_EQ(alert->message(), "New levels.");
    EXPECT_EQ(captions(), GetParam().buttons);
    for (const auto& a : alert->actions())
        EXPECT_EQ(a->style(), talvor::AlertActionStyle::Default);
    EXPECT_EQ(screen.root->presentedViewController(), alert);
}

// By this table the Later button appears for false, 0, "no" and the empty text, and is absent for
// true, 1, "YES", "2", null, an array, an object and a missing member; the generator names each
// instance after its case.
INSTANTIATE_TEST_SUITE_P(
    UpdatePrompt, ForceUpdate,
    ::testing::Values(
        ForceCase{"False", "false", {"Update", "Later"}}, ForceCase{"True", "true", {"Update"}},
        ForceCase{"Missing", "", {"Update"}}, ForceCase{"Zero", "0", {"Update", "Later"}},
        ForceCase{"One", "1", {"Update"}}, ForceCase{"TextNo", "\"no\"", {"Update", "Later"}},
        ForceCase{"TextYes", "\"YES\"", {"Update"}}, ForceCase{"TextTwo", "\"2\"", {"Update"}},
        ForceCase{"TextEmpty", "\"\"", {"Update", "Later"}}, ForceCase{"Null", "null", {"Update"}},
        ForceCase{"Array", "[false]", {"Update"}}, ForceCase{"Object", "{}", {"Update"}}),
    [](const auto& info) { return std::string(info.param.name); });

// msg is the Msg member's JSON ("" leaves it out); title, desc and buttons are what the alert
// should show.
struct TextsCase {
    const char* name;
    std::string msg;  // the member's JSON, "" for none
    std::string title, desc;
    std::vector<std::string> buttons;
};

class PromptTexts : public UpdatePromptTest, public ::testing::WithParamInterface<TextsCase> {};

TEST_P(PromptTexts, ComeFromMsgOrAreEmpty) {
    const auto& c = GetParam();
    ASSERT_TRUE(TalvorIOS_ChannelAgent_UpdateIpa(
        message(R"("https://x.example")", c.msg, "false").c_str()));
    auto alert = UiDriver::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), c.title);
    EXPECT_EQ(alert->message(), c.desc);
    EXPECT_EQ(captions(), c.buttons);
}

// Msg given as an object instead of a text, or text that is not a JSON object, yields all-empty
// texts; keys with non-text values read as empty while text keys beside them are still used.
INSTANTIATE_TEST_SUITE_P(
    UpdatePrompt, PromptTexts,
    ::testing::Values(
        TextsCase{"All", kTexts, "Update 2.0", "New levels.", {"Update", "Later"}},
        TextsCase{"Missing", "", "", "", {"", ""}},
        TextsCase{"InvalidJson", R"("{\"title\":")", "", "", {"", ""}},
        TextsCase{"NotText", R"({"title":"T"})", "", "", {"", ""}},
        TextsCase{"TextOfAnArray", R"("[\"title\"]")", "", "", {"", ""}},
        TextsCase{"SomeKeys", R"("{\"title\":\"T\",\"cancel\":\"C\"}")", "T", "", {"", "C"}},
        TextsCase{"KeysOfOtherTypes",
                  R"("{\"title\":5,\"desc\":null,\"determine\":[\"x\"],\"cancel\":\"C\"}")",
                  "",
                  "",
                  {"", "C"}},
        TextsCase{"MixedScripts",
                  R"("{\"title\":\"更新 Обновление 🎮\"}")",
                  "更新 Обновление 🎮",
                  "",
                  {"", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

// A message that must be refused, with its name for the instance.
struct RefusedCase {
    const char* name;
    std::string json;
};

class RefusedMessages : public UpdatePromptTest,
                        public ::testing::WithParamInterface<RefusedCase> {};

// A refused message makes the call return false and leaves the root controller presenting nothing.
TEST_P(RefusedMessages, ShowNothingAndReturnFalse) {
    EXPECT_FALSE(TalvorIOS_ChannelAgent_UpdateIpa(GetParam().json.c_str()));
    EXPECT_FALSE(UiDriver::topAlert());
    EXPECT_EQ(screen.root->presentedViewController(), nullptr);
}

// Opens and closes `levels` arrays; 3 gives "[[[]]]".
std::string deeplyNested(int levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

// Refused here: text that is not JSON or not an object, an object without ApkUrl or with a
// non-text ApkUrl (even when Msg is valid), nesting 100000 deep, and an invalid UTF-8 byte inside
// the address.
INSTANTIATE_TEST_SUITE_P(
    UpdatePrompt, RefusedMessages,
    ::testing::Values(RefusedCase{"NotJson", "update now"}, RefusedCase{"Empty", ""},
                      RefusedCase{"Truncated", R"({"ApkUrl":"https://x.example")"},
                      RefusedCase{"Array", R"(["https://x.example"])"}, RefusedCase{"Number", "42"},
                      RefusedCase{"Text", R"("https://x.example")"}, RefusedCase{"True", "true"},
                      RefusedCase{"Null", "null"}, RefusedCase{"EmptyObject", "{}"},
                      RefusedCase{"NoApkUrlEvenWithTexts", message("", kTexts, "false")},
                      RefusedCase{"ApkUrlNumber", message("7", kTexts, "false")},
                      RefusedCase{"ApkUrlBoolean", message("true", kTexts, "false")},
                      RefusedCase{"ApkUrlNull", message("null", kTexts, "false")},
                      RefusedCase{"ApkUrlArray", message(R"(["https://x"])", kTexts, "false")},
                      RefusedCase{"ApkUrlObject", message(R"({"u":"https://x"})", kTexts, "false")},
                      RefusedCase{"HundredThousandLevels", deeplyNested(100000)},
                      RefusedCase{"InvalidUtf8", "{\"ApkUrl\":\"https://x\xFF\"}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdatePromptTest, ANullMessageIsRefused) {
    EXPECT_FALSE(TalvorIOS_ChannelAgent_UpdateIpa(nullptr));
    EXPECT_FALSE(UiDriver::topAlert());
}

// The description is 1 MiB of 'x', and writing it through json::write twice (once as Msg's
// content, once into the message) makes the whole message larger than 1 MiB; it must still reach
// the alert unchanged.
TEST_F(UpdatePromptTest, AMegabyteMessageIsReadWhole) {
    std::string desc(1 << 20, 'x');
    const std::string msg =
        talvor::json::write(talvor::Value(talvor::Dictionary{{"desc", desc}}), false).value();
    const std::string json =
        talvor::json::write(
            talvor::Value(talvor::Dictionary{{"ApkUrl", "https://x.example"}, {"Msg", msg}}), false)
            .value();
    ASSERT_GT(json.size(), 1u << 20);
    ASSERT_TRUE(TalvorIOS_ChannelAgent_UpdateIpa(json.c_str()));
    EXPECT_EQ(UiDriver::topAlert()->message(), desc);
    // A megabyte of unclosed braces is refused rather than shown.
    EXPECT_FALSE(TalvorIOS_ChannelAgent_UpdateIpa(std::string(1 << 20, '{').c_str()));
}

// No fixture, so no GameScreen: the first call has no key window, the second a key window without
// a root controller; both return false since nothing could be presented.
TEST(UpdatePromptWithoutScreen, NobodySeesItSoItIsNotReportedShown) {
    const std::string json = message(R"("https://x.example")", kTexts, "false");
    EXPECT_FALSE(TalvorIOS_ChannelAgent_UpdateIpa(json.c_str())) << "no key window";
    talvor::Window bare;
    bare.makeKeyAndVisible();
    EXPECT_FALSE(TalvorIOS_ChannelAgent_UpdateIpa(json.c_str())) << "no root view controller";
    EXPECT_FALSE(UiDriver::topAlert());
}

// While the first prompt is presented, a second one is refused and the first stays on top.
TEST_F(UpdatePromptTest, ARootControllerAlreadyPresentingRefusesIt) {
    const std::string json = message(R"("https://x.example")", kTexts, "false");
    ASSERT_TRUE(TalvorIOS_ChannelAgent_UpdateIpa(json.c_str()));
    auto first = UiDriver::topAlert();
    EXPECT_FALSE(TalvorIOS_ChannelAgent_UpdateIpa(json.c_str()));
    EXPECT_EQ(UiDriver::topAlert(), first);
}

// ExitTrap records the process ending instead of letting it happen; the address's percent escapes
// must reach the system exactly as written.
TEST_F(UpdatePromptTest, AcceptingOpensTheAddressAndEndsTheProcessWithZero) {
    talvor::testing::ExitTrap exit;
    ASSERT_TRUE(TalvorIOS_ChannelAgent_UpdateIpa(
        message(
            R"("itms-services://?action=download-manifest&url=https%3A%2F%2Fdl.example.com%2Fm.plist")",
            kTexts, "true")
            .c_str()));
    ASSERT_TRUE(UiDriver::tapAlertButton(std::string_view("Update")));
    // Right after the tap nothing has exited; only after settle() has run the handler are the
    // address opened and exit called once with 0.
    EXPECT_FALSE(exit.status()) << "the handler runs once the alert is gone";
    settle();
    EXPECT_EQ(UiDriver::openedAddresses(),
              std::vector<std::string>{
                  "itms-services://"
                  "?action=download-manifest&url=https%3A%2F%2Fdl.example.com%2Fm.plist"});
    EXPECT_EQ(exit.status(), 0);
    EXPECT_EQ(exit.exits(), 1);
}

class UnopenableAddresses : public UpdatePromptTest,
                            public ::testing::WithParamInterface<const char*> {};

// Text that forms no address (or one the system will not open): nothing is opened, and accepting
// still ends the process.
TEST_P(UnopenableAddresses, AcceptingStillEndsTheProcess) {
    // json::write escapes whatever the parameter holds; with no Msg and no forceUpdate, the prompt
    // shows one button with an empty caption.
    talvor::testing::ExitTrap exit;
    const std::string json =
        talvor::json::write(talvor::Value(talvor::Dictionary{{"ApkUrl", GetParam()}}), false)
            .value();
    ASSERT_TRUE(TalvorIOS_ChannelAgent_UpdateIpa(json.c_str()));
    EXPECT_EQ(captions(), std::vector<std::string>{""});
    // The button is tapped by index because its caption is empty.
    ASSERT_TRUE(UiDriver::tapAlertButton(std::size_t{0}));
    settle();
    EXPECT_TRUE(UiDriver::openedAddresses().empty());
    EXPECT_EQ(exit.status(), 0);
}

// Texts the system is expected not to open: empty, a space, a non-ASCII host, bad percent escapes,
// no scheme, a file path, markup, two fragments and square brackets.
INSTANTIATE_TEST_SUITE_P(UpdatePrompt, UnopenableAddresses,
                         ::testing::Values("", "https://dl.example.com/new version.ipa",
                                           "https://例え.jp/app", "https://x.example/%zz",
                                           "https://x.example/%4", "dl.example.com/app.ipa",
                                           "file:///var/mobile/app.ipa", "<script>",
                                           "https://x.example/app.ipa#a#b",
                                           "https://x.example/app[1].ipa"));

// Later closes the prompt, opens nothing and ends nothing; the second settle() checks that no
// later turn shows it again.
TEST_F(UpdatePromptTest, PuttingItOffClosesThePromptAndNothingElse) {
    talvor::testing::ExitTrap exit;
    ASSERT_TRUE(TalvorIOS_ChannelAgent_UpdateIpa(
        message(R"("https://dl.example.com/2.0")", kTexts, "false").c_str()));
    ASSERT_TRUE(UiDriver::tapAlertButton(std::string_view("Later")));
    settle();
    EXPECT_FALSE(UiDriver::topAlert());
    EXPECT_TRUE(UiDriver::openedAddresses().empty());
    EXPECT_FALSE(exit.status());
    settle();
    EXPECT_FALSE(UiDriver::topAlert()) << "it does not come back by itself";
}

// EXPECT_EXIT runs the block in a child process; the exit code must be 0, and the line printed
// from onAddressOpened on stderr shows the address was opened before the process ended.
TEST(UpdatePromptExit, AcceptingEndsTheRealProcessWithZero) {
    EXPECT_EXIT(
        {
            uitest::GameScreen screen;
            UiDriver::onAddressOpened(
                [](const std::string& a) { std::fprintf(stderr, "opened %s\n", a.c_str()); });
            TalvorIOS_ChannelAgent_UpdateIpa(R"({"ApkUrl":"https://dl.example.com/2.0"})");
            UiDriver::tapAlertButton(std::size_t{0});
            settle();
            std::abort();  // not reached: accepting ended the process
        },
        ::testing::ExitedWithCode(0), "opened https://dl.example.com/2.0");
}

}  // namespace
