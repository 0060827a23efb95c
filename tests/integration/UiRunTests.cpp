// GameHost end to end for the native UI: the splash the demo bundle shows at launch, dialogs
// tapped by caption and by number, the update prompt put off and accepted (which ends the run).
#include <gtest/gtest.h>

#include "GameHostRun.h"

using integration::HostRun;
using integration::runGameHost;
using integration::runScript;

namespace {

const char* kUpdate =
    R"(update '{"ApkUrl":"https://dl.example.com/game/2.0.ipa","forceUpdate":false,)"
    R"("Msg":"{\"title\":\"Update 2.0\",\"desc\":\"New levels.\",\"determine\":\"Update\",)"
    R"(\"cancel\":\"Later\"}"}')";

}  // namespace

// The first screen dump, taken right after launch, shows the splash line above the game's key
// window. The second dump comes after splash-wait and shows only the window. Across the whole log
// the splash line appears once and the "= 24040800 =" line appears once.
TEST(GameHostUi, TheSplashIsUpAtLaunchAboveTheGameAndGoesByItself) {
    HostRun run = runScript("screen\nsplash-wait\nscreen\n");
    ASSERT_EQ(run.status, 0) << run.text();
    // find gives the index of the first matching line, and a negative index means no match. The
    // lines at first + 1 and first + 2 are therefore the dump's own output.
    const int first = run.find("> screen");
    ASSERT_GE(first, 0);
    EXPECT_EQ(run.lines.at(first + 1), "splash \"splash_image.png\"") << run.text();
    EXPECT_EQ(run.lines.at(first + 2), "window 0 key");
    // The second search starts past the first dump, so it can only land on the later screen
    // command.
    const int second = run.find("> screen", first + 1);
    ASSERT_GT(second, first);
    EXPECT_EQ(run.lines.at(second + 1), "window 0 key") << run.text();
    EXPECT_EQ(run.count("splash \""), 1);
    EXPECT_EQ(run.count("= 24040800 ="), 1);
}

// Both runs share one home directory, so the second run sees what the first left behind. The first
// run shows splash_image.png, while the second shows splash_image_0.jpg and never mentions the
// first image.
TEST(GameHostUi, TheFirstLaunchImageShowsOnlyOnceAnInstallation) {
    integration::TempDir home;
    integration::RunOptions options;
    options.script = "screen\n";
    options.home = home.path();
    HostRun first = runGameHost(options);
    HostRun second = runGameHost(options);
    ASSERT_EQ(first.status, 0) << first.text();
    ASSERT_EQ(second.status, 0) << second.text();
    EXPECT_EQ(first.count("splash \"splash_image.png\""), 1) << first.text();
    EXPECT_EQ(second.count("splash \"splash_image_0.jpg\""), 1) << second.text();
    EXPECT_EQ(second.count("splash_image.png"), 0);
}

TEST(GameHostUi, TheGameRemovesTheSplash) {
    // The first splash-delete removes the splash before any dump. The second has nothing left to
    // remove, and the run still ends with status 0.
    HostRun run = runScript("splash-delete\nscreen\nsplash-delete\n");
    ASSERT_EQ(run.status, 0) << run.text();
    EXPECT_EQ(run.count("splash \""), 0) << run.text();
    EXPECT_EQ(run.count("window 0 key"), 1);
}

TEST(GameHostUi, DialogsAreTappedByCaptionAndByNumber) {
    // The second message dialog waits behind the first and is never shown. The confirm dialog
    // lists Stay before Leave even though the command gives Leave first, so "tap #2" presses Leave
    // and yields confirm(). In the captionless dialog, "#1" yields cancel().
    HostRun run = runScript(
        "dialog-message 'Daily reward' 'Your chest is ready.' Collect\n"
        "dialog-message Second 'Never shown' OK\n"
        "screen\n"
        "tap Collect\n"
        "dialog-confirm 'Leave the match?' 'Progress is lost.' Leave Stay\n"
        "screen\n"
        "tap #2\n"
        "dialog-confirm '' '' Yes No\n"
        "tap #1\n");
    ASSERT_EQ(run.status, 0) << run.text();
    EXPECT_EQ(run.count("alert \"Daily reward\" \"Your chest is ready.\" [\"Collect\"]"), 1)
        << run.text();
    // "Never shown" appears only once in the log, and that line is the echoed command.
    EXPECT_EQ(run.count("Never shown"), 1) << "only the command line mentions it";
    EXPECT_EQ(run.count("alert \"Leave the match?\" \"Progress is lost.\" [\"Stay\", \"Leave\"]"),
              1);
    // Each tap produces exactly one callback, and it runs on the main thread.
    EXPECT_EQ(run.count("<- message-button() [main thread]"), 1);
    EXPECT_EQ(run.count("<- confirm() [main thread]"), 1);
    EXPECT_EQ(run.count("<- cancel() [main thread]"), 1);
    // Each callback comes after its tap and before the next command.
    EXPECT_EQ(run.find("<- confirm()"), run.find("> tap #2") + 1);
    EXPECT_EQ(run.find("<- cancel()"), run.find("> tap #1") + 1);
}

TEST(GameHostUi, TappingWithoutAnAlertOrAButtonEndsTheRunWithOne) {
    // A tap with no alert on screen and a tap on a caption the alert lacks both end the run with
    // status 1. Each also writes an error line naming the fault.
    HostRun none = runScript("tap OK\n");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.count("error: tap: no alert on screen"), 1) << none.text();
    HostRun wrong = runScript("dialog-message T M OK\ntap Cancel\n");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.count("error: tap: the alert has no button \"Cancel\""), 1) << wrong.text();
}

TEST(GameHostUi, AnOptionalUpdatePutOffLeavesTheGameRunning) {
    // The full prompt answers "= update true" and shows Update then Later. The prompt with an
    // empty Msg and the one that is not JSON each answer false. Tapping Later opens nothing, and
    // the run goes on to the echo.
    HostRun run = runScript(std::string(kUpdate) + "\nscreen\ntap Later\nscreen\n" +
                            "update '{\"Msg\":\"{}\"}'\nupdate 'not json'\necho still here\n");
    ASSERT_EQ(run.status, 0) << run.text();
    EXPECT_EQ(run.count("= update true"), 1) << run.text();
    EXPECT_EQ(run.count("= update false"), 2);
    EXPECT_EQ(run.count("alert \"Update 2.0\" \"New levels.\" [\"Update\", \"Later\"]"), 1);
    EXPECT_EQ(run.count("system opens"), 0);
    // The two matches are the echoed command and the text it prints.
    EXPECT_EQ(run.count("still here"), 2);
}

TEST(GameHostUi, AcceptingAnUpdateOpensTheAddressAndEndsTheRunWithZero) {
    // This Msg has no desc and no cancel, so the alert has an empty message and an Update button
    // only. Tapping it hands the address to the system and ends the run with status 0, before the
    // echo.
    HostRun run = runScript(
        "update '{\"ApkUrl\":\"https://dl.example.com/game/2.0.ipa\","
        "\"Msg\":\"{\\\"title\\\":\\\"Update required\\\",\\\"determine\\\":\\\"Update\\\"}\"}'\n"
        "screen\ntap Update\necho never\n");
    EXPECT_EQ(run.status, 0) << run.text();
    EXPECT_EQ(run.count("alert \"Update required\" \"\" [\"Update\"]"), 1) << run.text();
    EXPECT_EQ(run.count("system opens \"https://dl.example.com/game/2.0.ipa\""), 1) << run.text();
    EXPECT_EQ(run.count("never"), 0) << "the line after the tap never ran";
}

TEST(GameHostUi, TheTourShowsTheSplashDialogsAndAPutOffUpdate) {
    integration::RunOptions options;
    // With an empty argument list and no script, the run plays the tour.
    options.args = std::vector<std::string>{};
    HostRun run = runGameHost(options);
    ASSERT_EQ(run.status, 0) << run.text();
    // The splash shows before the tour reaches its channel section.
    EXPECT_LT(run.find("splash \"splash_image.png\""), run.find("== tour: channel =="));
    EXPECT_EQ(run.count("<- message-button() [main thread]"), 1);
    EXPECT_EQ(run.count("<- cancel() [main thread]"), 1);
    EXPECT_EQ(run.count("= update true"), 1);
    // Put off: the update address is never opened (the browser steps hand others to the system).
    EXPECT_EQ(run.count("system opens \"https://downloads.example.com/"), 0);
    EXPECT_GE(run.find("== tour finished =="), 0);
}
