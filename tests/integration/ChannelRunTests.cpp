// GameHost end to end: the console game drives the channel exports on a script; the checks read
// what the game received ("<- ..." lines) and what the publisher SDK stand-in was asked
// ("PublisherSdk: ..." log lines).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "GameHostRun.h"

using integration::HostRun;
using integration::runGameHost;
using integration::runScript;

namespace {

// Wrapped in single quotes so that the script reader keeps the JSON, spaces included, as one
// argument.
const std::string kRole =
    R"('{"RoleID":1001,"RoleName":"Ayla","RoleLevel":12,"ZoneName":"North","ZoneID":3}')";

// The order and product are fixed, so the pay checks can match the exact SDK log line.
std::string payLine(const std::string& info, const std::string& amount) {
    return "pay '" + info + "' order-7 gems.60 " + amount + "\n";
}

// Pay and role calls reach the SDK on the main thread, its answers come on its worker thread in
// order: a login answered afterwards shows that everything before it was handled.
const char* kSettle = "login\nwait login\n";

}  // namespace

// An empty script still starts the channel: one init(true) event, one SDK delegate and one launch
// call.
TEST(GameHostChannel, InitEventArrivesTrueOnTheMainThread) {
    HostRun run = runScript("");
    ASSERT_EQ(run.status, 0) << run.text();
    EXPECT_EQ(run.count("<- init(true) [main thread]"), 1) << run.text();
    EXPECT_EQ(run.count("PublisherSdk: delegate set"), 1);
    EXPECT_EQ(run.count("PublisherSdk: launch with 0 option(s)"), 1);
}

TEST(GameHostChannel, LoginMakesOneSdkLoginThenOneLoginEventOffTheMainThread) {
    HostRun run = runScript("login anything\nwait login\n");
    ASSERT_EQ(run.status, 0) << run.text();
    int sdkLogins = 0;
    // Counts only lines ending in the call itself, since "PublisherSdk: login success" also
    // contains it.
    for (const auto& l : run.lines)
        sdkLogins += l.ends_with("PublisherSdk: login");
    ASSERT_EQ(sdkLogins, 1) << run.text();
    const int sdk = run.find("PublisherSdk: login");
    EXPECT_EQ(run.count("PublisherSdk: login success"), 1);
    const auto events = run.matching("<- login(");
    ASSERT_EQ(events.size(), 1u) << run.text();
    // The event line comes after the SDK call, so it is the SDK's answer rather than something
    // sent straight back.
    EXPECT_GT(run.find("<- login("), sdk);
    const auto& event = events.front();
    EXPECT_NE(event.find("[other thread]"), std::string::npos) << event;
    EXPECT_TRUE(std::regex_search(event, std::regex(R"("uid" ?: ?"10001")"))) << event;
    EXPECT_TRUE(std::regex_search(event, std::regex(R"("name" ?: ?"demo")"))) << event;
    // The game got the whole 128-bit token (the transcript shows only its length).
    EXPECT_TRUE(std::regex_search(event, std::regex(R"("token" ?: ?"<secret 32 chars #)")))
        << event;
}

// Each event's masked token carries an eight-hex-digit mark between '#' and '>'; two different
// marks mean the two logins got different tokens.
TEST(GameHostChannel, EveryLoginGetsAFreshTokenAndNoLogShowsOne) {
    HostRun run = runScript("login\nwait login\nlogin\nwait login\n");
    ASSERT_EQ(run.status, 0) << run.text();
    const auto events = run.matching("<- login(");
    ASSERT_EQ(events.size(), 2u);
    std::set<std::string> fingerprints;
    for (const auto& e : events) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(e, m, std::regex("#([0-9a-f]{8})>"))) << e;
        fingerprints.insert(m[1]);
    }
    EXPECT_EQ(fingerprints.size(), 2u);
    // The agent's log lines about the login show the token masked.
    const auto logged = run.matching("登录回调-登录成功 - ");
    EXPECT_EQ(logged.size(), 4u);  // twice per login
    // Each login's success log line carries its data with the token shown as "******".
    const auto json = run.matching("=====sdk_login:success|data=");
    ASSERT_EQ(json.size(), 2u);
    for (const auto& l : json)
        EXPECT_NE(l.find("******"), std::string::npos) << l;
    // A "\"token\" = " line would show the token as a dictionary entry, so none may appear.
    EXPECT_EQ(run.count("\"token\" = "), 0);
    // No 32-hex-digit run anywhere in the output: the raw token was not printed.
    EXPECT_FALSE(std::regex_search(run.text(), std::regex("[0-9a-f]{32}"))) << run.text();
}

TEST(GameHostChannel, LogoutFiresInsideTheCallWithoutTheSdk) {
    HostRun run = runScript("logout whatever\necho after\n");
    ASSERT_EQ(run.status, 0) << run.text();
    const int call = run.find("> logout whatever");
    const int event = run.find("<- logout() [main thread]");
    ASSERT_GE(call, 0);
    // The logout event is the very next line after the command, so it fires during the call itself
    // and not later from the SDK.
    EXPECT_EQ(event, call + 1) << run.text();
    EXPECT_LT(event, run.find("> echo after"));
    EXPECT_EQ(run.count("PublisherSdk: login"), 0);
    EXPECT_EQ(run.count("PublisherSdk: user center"), 0);
}

TEST(GameHostChannel, PayReachesTheSdkWithFormattedArguments) {
    const std::string info =
        R"({"ZoneID":3,"RoleID":1001,"RoleName":"Ayla","ProductDesc":"60 gems","RoleLevel":12,"VIP":1})";
    struct Case {
        std::string amount, expected;
    };
    // Amounts are sent with two decimals, rounded: 19.999 becomes 20.00 and 0.005 rounds up to
    // 0.01.
    for (const Case& c : {Case{"6", "6.00"}, Case{"19.999", "20.00"}, Case{"0.005", "0.01"}}) {
        SCOPED_TRACE(c.amount);
        HostRun run = runScript(payLine(info, c.amount) + kSettle);
        ASSERT_EQ(run.status, 0) << run.text();
        const auto calls = run.matching("PublisherSdk: pay orderID=");
        ASSERT_EQ(calls.size(), 1u) << run.text();
        // Cuts off the log prefix so that the whole SDK call text can be compared exactly.
        EXPECT_EQ(calls[0].substr(calls[0].find("PublisherSdk:")),
                  "PublisherSdk: pay orderID=\"order-7\" productID=\"gems.60\" amount=\"" +
                      c.expected +
                      "\" productDesc=\"60 gems\" zoneID=\"3\" cpOrderID=\"order-7\" "
                      "roleID=\"1001\" roleName=\"Ayla\" roleLevel=\"12\"");
    }
}

// Pay results appear only in the agent's log: two lines share the pay-callback text per run, and
// the game gets no pay event.
TEST(GameHostChannel, PayResultsAreOnlyLogged) {
    struct Case {
        std::string settings, resultLine;
    };
    // With no settings, the SDK answers with the "1d" line; {"pay":"fail"} gives "0d".
    for (const Case& c : {Case{"", "支付回调 1d"}, Case{R"({"pay":"fail"})", "支付回调 0d"}}) {
        SCOPED_TRACE(c.resultLine);
        HostRun run = runScript(payLine(R"({"RoleID":1})", "6") + kSettle, c.settings);
        ASSERT_EQ(run.status, 0) << run.text();
        EXPECT_EQ(run.count("支付回调"), 2) << run.text();
        EXPECT_EQ(run.count(c.resultLine), 1) << run.text();
        EXPECT_EQ(run.count("<- pay("), 0);
    }
}

TEST(GameHostChannel, PayInfoThatIsNotJsonSendsOnlyTheCallArguments) {
    HostRun run = runScript(payLine("not json", "6") + kSettle);
    ASSERT_EQ(run.status, 0) << run.text();
    // When the info is not JSON, only the call's own order, product and amount are filled; every
    // field that comes from the info shows (none).
    EXPECT_EQ(run.count("PublisherSdk: pay orderID=\"order-7\" productID=\"gems.60\" "
                        "amount=\"6.00\" productDesc=(none) zoneID=(none) cpOrderID=\"order-7\" "
                        "roleID=(none) roleName=(none) roleLevel=(none)"),
              1)
        << run.text();
}

TEST(GameHostChannel, RoleReportsSubmitOnlyForCreateEnterAndLevelUp) {
    struct Case {
        std::string command;
        int submissions;
    };
    // Only create-role, enter-zone and level-up submit the role; login-role and logout-role send
    // nothing to the SDK.
    for (const Case& c : {Case{"create-role", 1}, Case{"enter-zone", 1}, Case{"level-up", 1},
                          Case{"login-role", 0}, Case{"logout-role", 0}}) {
        SCOPED_TRACE(c.command);
        HostRun run = runScript(c.command + " " + kRole + "\n");
        ASSERT_EQ(run.status, 0) << run.text();
        const auto submitted = run.matching("PublisherSdk: submit role");
        ASSERT_EQ(static_cast<int>(submitted.size()), c.submissions) << run.text();
        if (c.submissions) {
            EXPECT_NE(submitted[0].find("PublisherSdk: submit role zoneID=\"3\" "
                                        "zoneName=\"North\" roleID=\"1001\" roleName=\"Ayla\" "
                                        "roleLevel=\"12\" extra=0 member(s)"),
                      std::string::npos)
                << submitted[0];
        }
    }
}

TEST(GameHostChannel, UserCentreOpensAtMyAndItsLogOutReachesTheGame) {
    // The user centre's log-out answer comes on the SDK's thread, so the script waits for the
    // logout event before the checks run.
    HostRun run = runScript("reserve '{\"type\":\"showUserCenter\"}'\nwait logout\n");
    ASSERT_EQ(run.status, 0) << run.text();
    const int opened = run.find("PublisherSdk: user center opened at \"My\"");
    ASSERT_GE(opened, 0) << run.text();
    const int event = run.find("<- logout() [other thread]");
    EXPECT_GT(event, opened) << run.text();
    EXPECT_EQ(run.count("<- logout("), 1);
}

TEST(GameHostChannel, OtherReserveTypesDoNothing) {
    for (const char* type : {"eventReport", "showCmpProtocol", "showUserFeedback", "other"}) {
        SCOPED_TRACE(type);
        // kSettle lets the SDK answer anything queued before the checks; the echoed ZV_Reserve
        // line shows that the call arrived.
        HostRun run = runScript(std::string("reserve '{\"type\":\"") + type + "\"}'\n" + kSettle);
        ASSERT_EQ(run.status, 0) << run.text();
        EXPECT_EQ(run.count(std::string("ZV_Reserve : {\"type\":\"") + type + "\"}"), 1)
            << run.text();
        EXPECT_EQ(run.count("PublisherSdk: user center"), 0);
        EXPECT_EQ(run.count("<- logout("), 0);
    }
}

TEST(GameHostChannel, RefusedLoginSendsNoEvent) {
    // The user centre's logout, which is waited for, comes after the refused login, so the refusal
    // has been handled by the time the checks run.
    HostRun run = runScript("login\nreserve '{\"type\":\"showUserCenter\"}'\nwait logout\n",
                            R"({"login":"refuse"})");
    ASSERT_EQ(run.status, 0) << run.text();
    EXPECT_EQ(run.count("PublisherSdk: login refused"), 1) << run.text();
    EXPECT_EQ(run.count("<- login("), 0);
}

TEST(GameHostChannel, ClosedUserCentreSendsNoLogout) {
    // With the user centre set to close instead of log out, no logout event follows.
    HostRun run = runScript("reserve '{\"type\":\"showUserCenter\"}'\n" + std::string(kSettle),
                            R"({"userCenter":"close"})");
    ASSERT_EQ(run.status, 0) << run.text();
    EXPECT_EQ(run.count("PublisherSdk: user center closed"), 1) << run.text();
    EXPECT_EQ(run.count("<- logout("), 0);
}

TEST(GameHostChannel, RunEndingWhileTheSdkStillAnswersExitsCleanly) {
    // No wait: the application ends while the SDK's worker is still making login tokens.
    const std::string script =
        "login\nlogin\nlogin\nlogin\nreserve '{\"type\":\"showUserCenter\"}'\n";
    // Run three times because how far the SDK's worker has got when the application ends differs
    // from run to run.
    for (int i = 0; i < 3; ++i) {
        HostRun run = runScript(script);
        ASSERT_EQ(run.status, 0) << run.text();
    }
}

// "Talvor_ChannelAudit" naming the plugin's own default agent keeps the publisher SDK out of the
// run while the audit window is open; once it has closed, MainAgent serves again.
TEST(GameHostChannel, DefaultAgentAsAuditAgentKeepsTheSdkOutWhileTheWindowIsOpen) {
    struct Case {
        const char* name;
        const char* auditEnd;
        bool sdkServes;
    };
    // The two auditEnd values are used just as labelled, one giving an open window and one a
    // closed one.
    for (const Case& row : {Case{"open window", "209912312359", false},
                            Case{"closed window", "200001010000", true}}) {
        SCOPED_TRACE(row.name);
        integration::TempDir dir;
        const auto app = integration::copyAppWithChannelInfo(
            dir,
            {{"Talvor_DateTime", row.auditEnd}, {"Talvor_ChannelAudit", "ZV_DefaultChannelAgent"}});
        HostRun run =
            runGameHost({row.sdkServes ? "login\nwait login\n" : "login\n", "", app, {}, {}});
        ASSERT_EQ(run.status, 0) << run.text();
        EXPECT_EQ(run.count("<- init(true) [main thread]"), 1) << run.text();
        if (row.sdkServes) {
            EXPECT_EQ(run.count("PublisherSdk: login success"), 1) << run.text();
            EXPECT_EQ(run.count("<- login("), 1) << run.text();
        } else {
            // No line at all from the SDK: it is not even launched while the window is open.
            EXPECT_EQ(run.count("PublisherSdk: "), 0) << run.text();
            EXPECT_EQ(run.count("<- login("), 0) << run.text();
        }
    }
}

TEST(GameHost, MissingFrameworkEndsWithAnErrorNamingThePath) {
    // The folder is empty, so the framework path cannot exist.
    integration::TempDir bundle;  // a bundle without Frameworks/UnityFramework.framework
    HostRun run = runGameHost({"", "", bundle.path(), {}, {}});
    EXPECT_NE(run.status, 0);
    // The loader's reason follows the ": ", so only this prefix is matched.
    const auto lines = run.matching("GameHost: cannot load the game framework at " + bundle.path() +
                                    "/Frameworks/UnityFramework.framework: ");
    EXPECT_EQ(lines.size(), 1u) << run.text();
    EXPECT_EQ(run.count("<- init("), 0);
}

TEST(GameHost, FrameworkThatDoesNotLoadEndsWithTheLoadersReason) {
    integration::TempDir bundle;
    const auto framework = bundle.path() + "/Frameworks/UnityFramework.framework";
    std::filesystem::create_directories(framework);
    std::ofstream(framework + "/Info.plist")
        << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
        << "<key>CFBundleExecutable</key><string>UnityFramework</string>"
        << "<key>NSPrincipalClass</key><string>UnityFramework</string></dict></plist>";
    // A valid Info.plist points at an executable that is plain text, so loading fails in the
    // loader itself.
    std::ofstream(framework + "/UnityFramework") << "not a shared object";
    HostRun run = runGameHost({"", "", bundle.path(), {}, {}});
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.count("GameHost: cannot load the game framework at " + framework + ": "), 1)
        << run.text();
}

TEST(GameHost, TourRunsToTheEndAndExitsZero) {
    integration::RunOptions options;
    // An empty argument list replaces "--script FILE", so the host runs its built-in tour.
    options.args = std::vector<std::string>{};
    HostRun run = runGameHost(options);
    EXPECT_EQ(run.status, 0) << run.text();
    EXPECT_GE(run.find("== tour: channel =="), 0);
    EXPECT_GE(run.find("== tour finished =="), run.find("== tour: channel ==")) << run.text();
    // A timed-out wait anywhere in the tour would show that an expected event never came.
    EXPECT_EQ(run.count("wait: timed out"), 0) << run.text();
}

TEST(GameHost, ScriptErrorsEndWithStatusOne) {
    struct Case {
        std::string script, message;
    };
    // Unknown commands, a wrong argument count and a broken quote all end the run with status 1
    // and one message each.
    for (const Case& c : {Case{"no-such-command\n", "unknown command: no-such-command"},
                          Case{"pay only-one\n", "usage: pay INFO ORDER PRODUCT AMOUNT"},
                          Case{"echo 'open\n", "error: unterminated quote"}}) {
        SCOPED_TRACE(c.script);
        HostRun run = runScript(c.script);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.count(c.message), 1) << run.text();
    }
}

TEST(GameHost, OutOfRangeWaitAndSleepTimesStillWork) {
    // Huge times are held to a long wait and not-a-number counts as not given: neither may turn
    // into "no time at all".
    for (const char* timeout : {"1e300", "-1e300", "nan", "inf"}) {
        SCOPED_TRACE(timeout);
        // -1e300 is negative, so it is not endless; for it the test only requires the script to
        // reach its end, not a status or a login event.
        const bool endless = std::string(timeout) != "-1e300";
        HostRun run = runScript(std::string("login\nwait login ") + timeout +
                                "\nsleep -5\nsleep nan\necho done\n");
        ASSERT_EQ(run.count("> echo done"), 1) << run.text();
        if (endless) {
            EXPECT_EQ(run.status, 0) << run.text();
            EXPECT_EQ(run.count("wait: timed out"), 0) << run.text();
            EXPECT_EQ(run.count("<- login("), 1) << run.text();
        }
    }
}

TEST(GameHost, HelpListsTheChannelCommands) {
    HostRun run = runScript("help\n");
    ASSERT_EQ(run.status, 0);
    // Each help entry is indented by two spaces and followed by a space, so "login" does not also
    // match "login-role".
    for (const char* name : {"login", "logout", "pay", "reserve", "create-role", "wait"})
        EXPECT_EQ(run.count(std::string("  ") + name + " "), 1) << name << "\n" << run.text();
}

TEST(GameHost, OpenUrlIsAnsweredYesWhetherOrNotTheSdkHandlesIt) {
    // One URL is declined by the SDK and one is taken, yet the game gets true for both.
    HostRun run = runScript("open-url https://example.com/x\nopen-url publishersdk://back\n");
    ASSERT_EQ(run.status, 0) << run.text();
    EXPECT_EQ(run.count("= open-url true"), 2) << run.text();
    EXPECT_EQ(run.count("PublisherSdk: open URL not handled"), 1);
    EXPECT_EQ(run.count("PublisherSdk: open URL handled"), 1);
}

TEST(GameHost, LifeCycleEventsReachTheChannelWithoutEndingTheRun) {
    // The trailing logout still fires on the main thread, showing that the life-cycle commands did
    // not end or break the run.
    HostRun run = runScript("background\nforeground\nmemory-warning\nlogout\n");
    ASSERT_EQ(run.status, 0) << run.text();
    EXPECT_EQ(run.count("<- logout() [main thread]"), 1) << run.text();
}

TEST(GameHost, HandsTheGameItsOwnElfHeader) {
    HostRun run = runScript("execute-header\n");
    ASSERT_EQ(run.status, 0) << run.text();
    EXPECT_EQ(run.count("= execute-header ELF header of the main program"), 1) << run.text();
}
