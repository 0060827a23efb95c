// The dialog exports as a game calls them: alerts presented from the key window's root view
// controller, buttons in their order, exactly one callback after the export returned, requests
// dropped when nothing can show them or nothing could be called back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/person/ManualClock.h"
#include "platform/person/UiDriver.h"
#include "platform/ui/AlertController.h"
#include "plugin/include/TalvorIOS.h"

using talvor::person::settle;
using talvor::person::UiDriver;

namespace {

// Shared log of listener calls, kept in a function-local static so the plain function pointers
// handed to the C exports can append to it. DialogTest::SetUp clears it before each test, and the
// test without a fixture clears it itself.
std::vector<std::string>& calls() {
    static std::vector<std::string> list;
    return list;
}
// Appends "@other" to the name when the listener runs off the main thread, so a callback from the
// wrong thread fails every equality check against plain names such as "confirm".
void record(const char* what) {
    calls().push_back(std::string(what) + (talvor::RunLoop::isMainThread() ? "" : "@other"));
}
void onButton() {
    record("button");
}
void onConfirm() {
    record("confirm");
}
void onCancel() {
    record("cancel");
}

std::vector<std::string> captions(const talvor::AlertController& alert) {
    std::vector<std::string> out;
    for (const auto& a : alert.actions())
        out.push_back(a->title().value_or("<none>"));
    return out;
}

// Each test starts with an empty call log and a uitest::GameScreen, whose root controller is
// checked as the presenter of the alert.
class DialogTest : public ::testing::Test {
  protected:
    void SetUp() override { calls().clear(); }
    uitest::GameScreen screen;
};

TEST_F(DialogTest, ConfirmationShowsCancelThenConfirmInDefaultStyle) {
    TalvorIOS_DialogManager_ShowConfirm("Leave?", "Progress is lost.", "Leave", onConfirm, "Stay",
                                        onCancel);
    auto alert = UiDriver::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(screen.root->presentedViewController(), alert);
    EXPECT_TRUE(alert->lastTransitionAnimated());
    EXPECT_EQ(alert->title(), "Leave?");
    EXPECT_EQ(alert->message(), "Progress is lost.");
    EXPECT_EQ(alert->preferredStyle(), talvor::AlertControllerStyle::Alert);
    // ShowConfirm receives the confirm caption first ("Leave" before "Stay"), yet the alert must
    // list the cancel button first.
    EXPECT_EQ(captions(*alert), (std::vector<std::string>{"Stay", "Leave"}));
    for (const auto& a : alert->actions())
        EXPECT_EQ(a->style(), talvor::AlertActionStyle::Default);
}

// One row per tapped caption, with the exact call log expected after settling; tapping "No" must
// yield only {"cancel"}.
struct TapCase {
    const char* caption;
    std::vector<std::string> calls;
};

class ConfirmTaps : public DialogTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(ConfirmTaps, OnlyTheTappedButtonsListenerIsCalledOnceAfterTheExportReturned) {
    TalvorIOS_DialogManager_ShowConfirm("T", "M", "Yes", onConfirm, "No", onCancel);
    // Settling before any tap shows that presenting the alert alone fires no listener.
    settle();
    EXPECT_TRUE(calls().empty()) << "the export returns before the user acts";
    ASSERT_TRUE(UiDriver::tapAlertButton(std::string_view(GetParam().caption)));
    // The log is still empty right after the tap, so the listener must be queued rather than run
    // inside the tap. It only runs at the next settle, after the alert is already gone.
    EXPECT_TRUE(calls().empty()) << "called after the alert is gone, from the main loop";
    EXPECT_FALSE(UiDriver::topAlert());
    settle();
    EXPECT_EQ(calls(), GetParam().calls);
    // Neither index finds a button once the alert is dismissed. The second settle then proves
    // there is no late or repeated callback.
    EXPECT_FALSE(UiDriver::tapAlertButton(std::size_t{0}));
    EXPECT_FALSE(UiDriver::tapAlertButton(std::size_t{1}));
    settle();
    EXPECT_EQ(calls(), GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(Dialog, ConfirmTaps,
                         ::testing::Values(TapCase{"Yes", {"confirm"}}, TapCase{"No", {"cancel"}}));

// Requests that arrive while an alert is up are discarded, not queued. After "First" is dismissed,
// neither "Second" nor "Third" appears, and only one "button" call is logged.
TEST_F(DialogTest, ASecondAlertWhileTheFirstIsUpIsDroppedForGood) {
    TalvorIOS_DialogManager_ShowMessage("First", "one", "OK", onButton);
    TalvorIOS_DialogManager_ShowConfirm("Second", "two", "Yes", onConfirm, "No", onCancel);
    TalvorIOS_DialogManager_ShowMessage("Third", "three", "Fine", onButton);
    auto alert = UiDriver::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "First");
    ASSERT_TRUE(UiDriver::tapAlertButton(std::string_view("OK")));
    settle();
    EXPECT_EQ(calls(), std::vector<std::string>{"button"});
    EXPECT_FALSE(UiDriver::topAlert()) << "the dropped ones do not come back";
}

TEST_F(DialogTest, EmptyTextsGiveAnAlertWithOnlyItsButtons) {
    TalvorIOS_DialogManager_ShowMessage("", "", "", onButton);
    auto alert = UiDriver::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), std::optional<std::string>(""));
    EXPECT_EQ(alert->message(), std::optional<std::string>(""));
    EXPECT_EQ(captions(*alert), std::vector<std::string>{""});
    ASSERT_TRUE(UiDriver::tapAlertButton(std::size_t{0}));
    settle();
    EXPECT_EQ(calls(), std::vector<std::string>{"button"});
}

// The loop grows the text past 64 KiB from a multi-byte phrase. Reused as title, message and
// captions, each text must arrive byte-equal. Tapping the mixed-script caption picks the confirm
// button, because that text was passed as the confirm caption.
TEST_F(DialogTest, LongAndMixedScriptTextsArriveWhole) {
    std::string longText;
    while (longText.size() < 64 * 1024)
        longText += "Ünïcödé 游戏 ";
    const std::string mixed = "确认 Подтвердить تأكيد 확인 ✓ 🎮";
    TalvorIOS_DialogManager_ShowConfirm(longText.c_str(), mixed.c_str(), mixed.c_str(), onConfirm,
                                        longText.c_str(), onCancel);
    auto alert = UiDriver::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), longText);
    EXPECT_EQ(alert->message(), mixed);
    EXPECT_EQ(captions(*alert), (std::vector<std::string>{longText, mixed}));
    ASSERT_TRUE(UiDriver::tapAlertButton(std::string_view(mixed)));
    settle();
    EXPECT_EQ(calls(), std::vector<std::string>{"confirm"});
}

class IgnoredTexts : public DialogTest, public ::testing::WithParamInterface<const char*> {};

// No alert without the callback it promises: a text that is absent or not UTF-8 in any place
// drops the request.
TEST_P(IgnoredTexts, ShowNothingInAnyPlace) {
    const char* bad = GetParam();
    // Each parameter is either null or a byte string expected to fail UTF-8 validation. It is
    // tried in every text position of both exports, and none of the seven calls may present an
    // alert or log a call.
    TalvorIOS_DialogManager_ShowMessage(bad, "message", "OK", onButton);
    TalvorIOS_DialogManager_ShowMessage("title", bad, "OK", onButton);
    TalvorIOS_DialogManager_ShowMessage("title", "message", bad, onButton);
    TalvorIOS_DialogManager_ShowConfirm(bad, "m", "Yes", onConfirm, "No", onCancel);
    TalvorIOS_DialogManager_ShowConfirm("t", bad, "Yes", onConfirm, "No", onCancel);
    TalvorIOS_DialogManager_ShowConfirm("t", "m", bad, onConfirm, "No", onCancel);
    TalvorIOS_DialogManager_ShowConfirm("t", "m", "Yes", onConfirm, bad, onCancel);
    EXPECT_FALSE(UiDriver::topAlert());
    EXPECT_EQ(screen.root->presentedViewController(), nullptr);
    settle();
    EXPECT_TRUE(calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Dialog, IgnoredTexts,
                         ::testing::Values(nullptr, "\xC3\x28", "O\xFF", "\xED\xA0\x80",
                                           "\xF4\x90\x80\x80"));

// A null listener in any slot drops the whole alert, even when it belongs to a button that would
// never be tapped.
TEST_F(DialogTest, ANullListenerInAnyPlaceDropsTheRequest) {
    TalvorIOS_DialogManager_ShowMessage("T", "M", "OK", nullptr);
    TalvorIOS_DialogManager_ShowConfirm("T", "M", "Yes", nullptr, "No", onCancel);
    TalvorIOS_DialogManager_ShowConfirm("T", "M", "Yes", onConfirm, "No", nullptr);
    EXPECT_FALSE(UiDriver::topAlert());
}

// Without the DialogTest fixture there is no GameScreen, so at first there is no key window. The
// log is cleared by hand here because SetUp does not run.
TEST(DialogWithoutScreen, NoKeyWindowOrNoRootControllerDropsTheRequest) {
    calls().clear();
    TalvorIOS_DialogManager_ShowMessage("T", "M", "OK", onButton);
    EXPECT_FALSE(UiDriver::topAlert());

    talvor::Window bare;  // a key window without a root view controller
    bare.makeKeyAndVisible();
    TalvorIOS_DialogManager_ShowConfirm("T", "M", "Yes", onConfirm, "No", onCancel);
    EXPECT_FALSE(UiDriver::topAlert());
    talvor::person::settle();
    EXPECT_TRUE(calls().empty());
}

TEST_F(DialogTest, ARootControllerPresentingSomethingElseDropsTheRequest) {
    // The root already presents a plain controller, without animation. The export must then drop
    // the request instead of stacking the alert on top, so topAlert stays empty.
    ASSERT_TRUE(screen.root->presentViewController_animated_completion(
        std::make_shared<talvor::ViewController>(), false));
    TalvorIOS_DialogManager_ShowMessage("T", "M", "OK", onButton);
    EXPECT_FALSE(UiDriver::topAlert());
}

}  // namespace
