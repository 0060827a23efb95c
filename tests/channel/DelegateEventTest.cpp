/*
 * Exercises ZV_DelegateEvent and the exported C functions against the RecordingAgent. Application
 * events are forwarded to the agent that channel_info.plist names, and game operations reach that
 * agent's methods. ChannelAgentEvent turns agent results into calls to the game's registered
 * callbacks. RecordingAgent::calls() and received() keep what arrived and are compared as ordered
 * lists, so the order of the expected entries is part of every check.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "ChannelTestSupport.h"
#include "platform/ui/Window.h"
#include "plugin/channel/ChannelAgentEvent.h"

using namespace channeltest;
using ::testing::ElementsAre;

namespace {

// Root controller that allows only portrait, so any other result shows the orientation did not
// come from the window.
class PortraitOnly : public talvor::ViewController {
  public:
    std::uint32_t supportedInterfaceOrientations() const override {
        return talvor::kOrientationMaskPortrait;
    }
};

// getInstence returns the same pointer on repeated calls. The agent's "created" entry comes before
// its first event, and didFinishLaunching gives false here, unlike the true it gives without an
// agent.
TEST(DelegateEvent, ForwardsApplicationEventsToTheAgent) {
    auto app = appWithRecordingAgent();
    ZV_DelegateEvent* receiver = ZV_DelegateEvent::getInstence();
    EXPECT_EQ(ZV_DelegateEvent::getInstence(), receiver);
    ASSERT_NE(receiver->agentClass(), nullptr);
    EXPECT_FALSE(receiver->application_didFinishLaunchingWithOptions(nullptr, {}));
    EXPECT_THAT(RecordingAgent::calls(), ElementsAre("created", "didFinishLaunching()"));
}

TEST(DelegateEvent, LaunchHookRunsBeforeTheAgent) {
    auto app = appWithRecordingAgent();
    // The hook runs after the agent is created but before its didFinishLaunching.
    ZV_DelegateEvent::setLaunchHook([] { RecordingAgent::calls().push_back("splash"); });
    ZV_DelegateEvent::getInstence()->application_didFinishLaunchingWithOptions(nullptr, {});
    EXPECT_THAT(RecordingAgent::calls(), ElementsAre("created", "splash", "didFinishLaunching()"));
}

TEST(DelegateEvent, OrientationsComeFromTheAgentUnlessThePickerIsUp) {
    auto app = appWithRecordingAgent();
    talvor::Window window;
    window.setRootViewController(std::make_shared<PortraitOnly>());
    ZV_DelegateEvent* receiver = ZV_DelegateEvent::getInstence();
    // With an agent, landscape overrides the window's portrait-only controller; the global flag
    // set below switches the answer to portrait.
    EXPECT_EQ(receiver->application_supportedInterfaceOrientationsForWindow(nullptr, &window),
              talvor::kOrientationMaskLandscape);
    ZV_UIAPP_CONTROLLER_PORTRAIT = true;
    EXPECT_EQ(receiver->application_supportedInterfaceOrientationsForWindow(nullptr, &window),
              talvor::kOrientationMaskPortrait);
    // The flag is process-wide, so it is reset for the tests that follow.
    ZV_UIAPP_CONTROLLER_PORTRAIT = false;
}

// Every handler that could be called back fails the test if it runs, so each default must return
// without calling it. Orientation then follows the root controller.
TEST(DelegateEvent, WithoutAnAgentEventsGetTheirDefaults) {
    ZV_DelegateEvent bare;  // not the process-wide instance: no agent
    talvor::Window window;
    window.setRootViewController(std::make_shared<PortraitOnly>());
    EXPECT_TRUE(bare.application_didFinishLaunchingWithOptions(nullptr, {}));
    EXPECT_TRUE(bare.application_openURL_options(nullptr, "game://x", {}));
    EXPECT_TRUE(bare.application_handleOpenURL(nullptr, "game://x"));
    EXPECT_TRUE(bare.application_openURL_sourceApplication_annotation(nullptr, "game://x",
                                                                      std::nullopt, {}));
    EXPECT_TRUE(bare.application_continueUserActivity_restorationHandler(
        nullptr, {}, [](const talvor::Array&) { FAIL() << "restoration handler called"; }));
    EXPECT_EQ(bare.application_supportedInterfaceOrientationsForWindow(nullptr, &window),
              talvor::kOrientationMaskPortrait);
    bare.application_didReceiveRemoteNotification_fetchCompletionHandler(
        nullptr, {}, [](talvor::BackgroundFetchResult) { FAIL() << "completion called"; });
}

TEST(ChannelEvents, OperationExportsReachTheAgent) {
    auto app = appWithRecordingAgent();
    TalvorIOS_ChannelAgent_Login("any");
    TalvorIOS_ChannelAgent_Logout("bye");
    // The price reaches the agent printed with six decimals, as 19.999000 in the expected list.
    TalvorIOS_ChannelAgent_Pay("{}", "order-1", "product-1", 19.999);
    TalvorIOS_ChannelAgent_ReportCreateRole("{\"RoleID\":1}");
    TalvorIOS_ChannelAgent_Login("\xc3\x28");  // not UTF-8: reaches the agent as absent
    EXPECT_THAT(RecordingAgent::calls(), ElementsAre("created", "login(any)", "logout(bye)",
                                                     "pay({}|order-1|product-1|19.999000)",
                                                     "createRole({\"RoleID\":1})", "login(<nil>)"));
}

// Not even "created" is recorded, so each of these exports returns on its null argument before the
// agent is made.
TEST(ChannelEvents, NullArgumentsDoNothing) {
    auto app = appWithRecordingAgent();
    TalvorIOS_ChannelAgent_Login(nullptr);
    TalvorIOS_ChannelAgent_Logout(nullptr);
    TalvorIOS_ChannelAgent_Pay(nullptr, "o", "p", 1);
    TalvorIOS_ChannelAgent_Pay("{}", nullptr, "p", 1);
    TalvorIOS_ChannelAgent_GameCommunity(nullptr);
    TalvorIOS_ChannelAgent_ReportEnterZone(nullptr);
    TalvorIOS_ChannelAgent_ReportCreateRole(nullptr);
    TalvorIOS_ChannelAgent_ReportLoginRole(nullptr);
    TalvorIOS_ChannelAgent_ReportLogoutRole(nullptr);
    TalvorIOS_ChannelAgent_ReportLevelUp(nullptr);
    TalvorIOS_ChannelAgent_FacebookActive(nullptr);
    TalvorIOS_ChannelAgent_Reserve(nullptr);
    EXPECT_TRUE(RecordingAgent::calls().empty());
}

TEST(ChannelEvents, CallbacksReceiveTheEventTexts) {
    talvor::testing::TestApp app;
    registerAllCallbacks();
    // Static so the captureless lambda can write it; unary + turns the lambda into a plain
    // function pointer for the void* slot. It stays null because none of the events below is an
    // exit.
    static void* exitCalled = nullptr;
    TalvorIOS_ChannelAgent_SetExitCallback(
        reinterpret_cast<void*>(+[] { exitCalled = &exitCalled; }));
    ChannelAgentEvent::login(std::string("{\"uid\":\"1\"}"));
    ChannelAgentEvent::login(std::nullopt);
    ChannelAgentEvent::logout(std::string("ignored"));
    ChannelAgentEvent::bindPhoneResult(true);
    ChannelAgentEvent::initialized(false);
    // An absent login text reaches the callback as NULL and logout drops its text. bindPhoneResult
    // arrives at the reserve callback as indented JSON over several lines.
    EXPECT_THAT(
        received(),
        ElementsAre("login:{\"uid\":\"1\"}", "login:<null>", "logout",
                    "reserve:{\n  \"y_status\" : true,\n  \"y_type\" : \"y_onBindPhone\"\n}",
                    "init:false"));
    EXPECT_EQ(exitCalled, nullptr);
}

TEST(ChannelEvents, NullRegistrationEmptiesTheSlot) {
    talvor::testing::TestApp app;
    registerAllCallbacks();
    TalvorIOS_ChannelAgent_SetInitCallback(nullptr);
    TalvorIOS_ChannelAgent_SetLoginCallback(nullptr);
    TalvorIOS_ChannelAgent_SetLogoutCallback(nullptr);
    TalvorIOS_ChannelAgent_SetPayCallback(nullptr);
    TalvorIOS_ChannelAgent_SetReserveCallback(nullptr);
    // Every slot was cleared, so Init and the events below must run without reaching any callback.
    TalvorIOS_ChannelAgent_Init();
    ChannelAgentEvent::login(std::string("x"));
    ChannelAgentEvent::logout(std::string("x"));
    ChannelAgentEvent::bindPhone(true);
    EXPECT_TRUE(received().empty());
}

TEST(ChannelEvents, EventsFromAnotherThreadReachTheCallback) {
    talvor::testing::TestApp app;
    registerAllCallbacks();
    // The check reads received() right after join with no further waiting, so delivery from the
    // other thread must already be done.
    std::thread sdk([] { ChannelAgentEvent::login(std::string("from sdk")); });
    sdk.join();
    EXPECT_THAT(received(), ElementsAre("login:from sdk"));
}

}  // namespace
