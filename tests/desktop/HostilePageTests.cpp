// The page channel against pages that try to get what was meant for another document, launch
// the desktop's handlers on their own, hold memory or hang the engine. The pages are fixtures
// (desktop/pages/) served from 127.0.0.1 on two ports, two origins; GameHost --desktop runs the
// console game, which answers and evaluates the moment the page speaks when told to. Real time,
// bounded waits; the races run many times in a loop, with the page leaving at once and later.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "DesktopSupport.h"
#include "PageServer.h"

namespace {

using namespace desktop_tests;

// The first page starts the web engine and its processes: seconds on a busy machine.
constexpr auto kFirstPage = 20000ms;

// A fixture page with "{{other}}" replaced by the other origin's address.
std::string fixture(const std::string& name, const std::string& other = {}) {
    std::string html = readFile(std::string(TALVOR_TEST_PAGES) + "/" + name);
    for (auto at = html.find("{{other}}"); at != std::string::npos;
         at = html.find("{{other}}", at + other.size()))
        html.replace(at, 9, other);
    return html;
}

// Waits until the output from `from` on holds `needle`, at most `limit`; the position just
// after it, or npos.
std::size_t awaitText(Child& host, std::size_t from, const std::string& needle,
                      std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto at = host.output().find(needle, from);
        if (at != std::string::npos) return at + needle.size();
        if (std::chrono::steady_clock::now() > deadline) return std::string::npos;
        host.waitForLine("\x01", 50ms);  // reads what came meanwhile
    }
}

// The rest of the line of output that starts at `at`.
std::string lineAt(const std::string& output, std::size_t at) {
    return output.substr(at, output.find('\n', at) - at);
}

struct Race {
    int pageWaitMs;    // how long the page stays after it spoke
    int answerWaitMs;  // how long the game takes to answer or evaluate
};

// The page leaves at once or a little later; the game answers or evaluates at once or 10 to
// 30 ms later, from another thread: each pairing several times over.
std::vector<Race> races() {
    std::vector<Race> list;
    for (int round = 0; round < 3; ++round)
        for (int page : {0, 15})
            for (int game : {0, 10, 20, 30})
                list.push_back({page, game});
    return list;
}

TEST(HostilePage, AnAnswerReachesOnlyTheDocumentThatAsked) {
    PageServer other({{"/listens.html", fixture("listens.html")}});
    PageServer server({{"/asks-and-leaves.html", fixture("asks-and-leaves.html", other.url(""))}});
    TempDir dir;
    Child host(interactiveHost(dir));
    ASSERT_TRUE(host.waitForLine("type help")) << host.output();
    host.send("splash-wait\n");
    int accepted = 0, refused = 0, heard = 0;
    int run = 0;
    for (const Race& race : races()) {
        const std::string query =
            "?wait=" + std::to_string(race.pageWaitMs) + "&run=" + std::to_string(run++);
        const std::size_t from = host.output().size();
        host.send("web-auto-answer " + std::to_string(race.answerWaitMs) + " '\"secret\"'\n");
        host.send("web-open " + server.url("/asks-and-leaves.html" + query) + "\n");
        const auto asked = awaitText(host, from, "<- web-request(", kFirstPage);
        ASSERT_NE(asked, std::string::npos) << host.output();
        const auto answered = awaitText(host, asked, "= web-answer ", 10000ms);
        ASSERT_NE(answered, std::string::npos) << host.output();
        const bool answerTaken = lineAt(host.output(), answered).ends_with(" true");
        ASSERT_NE(awaitText(host, from,
                            "<- web-message(\"listening\", \"" + other.url("/listens.html" + query),
                            kFirstPage),
                  std::string::npos)
            << host.output();
        // One round trip to the listening page: whatever the answer sent ran there before.
        const std::size_t synced = host.output().size();
        host.send("web-eval document.title\n");
        ASSERT_NE(awaitText(host, synced, "<- web-eval(", 10000ms), std::string::npos)
            << host.output();
        const std::string seen = host.output().substr(from);
        EXPECT_EQ(seen.find("leak"), std::string::npos) << seen;
        const bool askerGot = seen.find("asker got") != std::string::npos;
        // Only an answer taken can have reached the page that asked.
        if (askerGot) {
            EXPECT_TRUE(answerTaken) << seen;
        }
        (answerTaken ? accepted : refused) += 1;
        heard += askerGot;
        host.send("web-close-game\n");
    }
    std::printf("answers taken %d (heard by the asking page %d), refused %d\n", accepted, heard,
                refused);
    host.send("quit\n");
    EXPECT_EQ(host.wait(10000ms), 0) << host.output();
}

TEST(HostilePage, AScriptRunsOnlyInTheDocumentItWasMeantFor) {
    PageServer other({{"/listens.html", fixture("listens.html")}});
    PageServer server(
        {{"/posts-and-leaves.html", fixture("posts-and-leaves.html", other.url(""))}});
    TempDir dir;
    Child host(interactiveHost(dir));
    ASSERT_TRUE(host.waitForLine("type help")) << host.output();
    host.send("splash-wait\n");
    int ran = 0, refused = 0;
    int run = 0;
    for (const Race& race : races()) {
        // The game evaluates after the page's first message, in the callback or a frame or two
        // later.
        host.send("web-auto-eval " + std::to_string(race.answerWaitMs) +
                  " first 'talvor.postMessage(\"ran at \" + location.pathname)'\n");
        const std::string query =
            "?wait=" + std::to_string(race.pageWaitMs) + "&run=" + std::to_string(run++);
        const std::size_t from = host.output().size();
        host.send("web-open " + server.url("/posts-and-leaves.html" + query) + "\n");
        const auto evaluated = awaitText(host, from, "<- web-eval(", kFirstPage);
        ASSERT_NE(evaluated, std::string::npos) << host.output();
        const bool failed = lineAt(host.output(), evaluated).starts_with("NULL");
        ASSERT_NE(awaitText(host, from,
                            "<- web-message(\"listening\", \"" + other.url("/listens.html" + query),
                            kFirstPage),
                  std::string::npos)
            << host.output();
        const std::size_t synced = host.output().size();
        host.send("web-eval document.title\n");
        ASSERT_NE(awaitText(host, synced, "<- web-eval(", 10000ms), std::string::npos)
            << host.output();
        const std::string seen = host.output().substr(from);
        // It may run in the page it found only if the game asked while that page was on screen,
        // and an error means it did not run there.
        const bool meantForListener =
            lineAt(seen, seen.find("= web-auto-eval on ")).find("/listens.html") !=
            std::string::npos;
        if (seen.find("ran at /listens.html") != std::string::npos) {
            EXPECT_TRUE(meantForListener) << seen;
            EXPECT_FALSE(failed) << seen;
        }
        (failed ? refused : ran) += 1;
    }
    std::printf("scripts run %d, refused as the page went away %d\n", ran, refused);
    host.send("quit\n");
    EXPECT_EQ(host.wait(10000ms), 0) << host.output();
}

// The page on the default device profile starts 91 points from the top (status bar and the
// browser's bar above it).
constexpr int kPageTop = 91;

TEST(HostilePage, OnlyThePlayersClickStartsADesktopHandlerAndOnlyOnce) {
    TempDir dir;
    const Handler handler = installHandler(dir.path(), {"x-scheme-handler/foo"});
    PageServer server({{"/launches.html", fixture("launches.html")}});
    server.setRedirect("/to-foo", "foo://redirected");
    Child host(interactiveHost(dir, handler.env()));
    ASSERT_TRUE(host.waitForLine("type help")) << host.output();
    host.send("splash-wait\nweb-open " + server.url("/launches.html") + "\n");
    ASSERT_NE(awaitText(host, 0, "<- web-message(\"tried\"", kFirstPage), std::string::npos)
        << host.output();
    // Both redirects were asked for: the page's and the frame's.
    const auto asked = server.requested();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "/to-foo?page"), 1) << asked.size();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "/to-foo?frame"), 1) << asked.size();
    EXPECT_EQ(host.output().find("system opens"), std::string::npos) << host.output();

    const std::string screen = awaitWindow("^Talvor Demo$", 10s);
    ASSERT_FALSE(screen.empty());
    runTool({"xdotool", "mousemove", "--window", screen, "195", std::to_string(kPageTop + 100),
             "click", "1"});
    ASSERT_NE(awaitText(host, 0, "system opens \"foo://clicked\"", 10000ms), std::string::npos)
        << host.output();
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (got.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        got = readFile(handler.received);
    }
    EXPECT_EQ(got, "foo://clicked\n");
    // One round trip to the page: nothing else was handed over meanwhile.
    const std::size_t synced = host.output().size();
    host.send("web-eval document.title\n");
    ASSERT_NE(awaitText(host, synced, "<- web-eval(", 10000ms), std::string::npos);
    const std::string output = host.output();
    EXPECT_EQ(output.find("system opens", output.find("system opens") + 1), std::string::npos)
        << output;
    host.send("quit\n");
    EXPECT_EQ(host.wait(10000ms), 0) << host.output();
    EXPECT_EQ(readFile(handler.received), "foo://clicked\n");
}

// The processes that carry `mark` in their environment (WebKit's helpers inherit GameHost's).
std::vector<int> processesMarked(const std::string& mark) {
    std::vector<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const int pid = std::atoi(entry.path().filename().c_str());
        if (pid <= 0 || pid == ::getpid()) continue;
        // Empty for a zombie.
        if (readFile(entry.path().string() + "/environ").find(mark) != std::string::npos)
            found.push_back(pid);
    }
    return found;
}

TEST(HostilePage, AHungPageIsEndedAndTheNextPageLoadsInAFreshProcess) {
    PageServer other({{"/listens.html", fixture("listens.html")}});
    PageServer server(
        {{"/hangs.html", fixture("hangs.html")}, {"/listens.html", fixture("listens.html")}});
    TempDir dir;
    const std::string mark = "TALVOR_WEB_TEST_MARK=" + dir.path();
    Child host(interactiveHost(dir, {mark}));
    ASSERT_TRUE(host.waitForLine("type help")) << host.output();
    host.send("splash-wait\nweb-open " + server.url("/hangs.html") + "\n");
    ASSERT_NE(awaitText(host, 0, "<- web-message(\"hanging\"", kFirstPage), std::string::npos)
        << host.output();
    // The player leaves it and opens another page of the same origin, which WebKit gives to
    // the same process: it notices the process that does not answer, which is ended, and the
    // page that waited for it fails as a page that failed to load.
    const auto leftAt = std::chrono::steady_clock::now();
    std::size_t from = host.output().size();
    host.send("web-close-game\nweb-open " + server.url("/listens.html?first") + "\n");
    ASSERT_NE(awaitText(host, from, "desktop: the web process stopped responding", 30000ms),
              std::string::npos)
        << host.output();
    const auto noticed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - leftAt);
    // The next one opens in a fresh process, at either origin.
    for (const std::string& next :
         {server.url("/listens.html?second"), other.url("/listens.html?third")}) {
        const auto openedAt = std::chrono::steady_clock::now();
        from = host.output().size();
        host.send("web-close-game\nweb-open " + next + "\n");
        ASSERT_NE(awaitText(host, from, "<- web-message(\"listening\", \"" + next, kFirstPage),
                  std::string::npos)
            << host.output();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - openedAt);
        std::printf("hang noticed after %lld ms; %s spoke after %lld ms\n",
                    static_cast<long long>(noticed.count()), next.c_str(),
                    static_cast<long long>(took.count()));
        EXPECT_LT(took, 10000ms);
    }
    // The game ends while a page hangs again.
    from = host.output().size();
    host.send("web-close-game\nweb-open " + server.url("/hangs.html?again") + "\n");
    ASSERT_NE(awaitText(host, from, "<- web-message(\"hanging\"", kFirstPage), std::string::npos)
        << host.output();
    const auto quitAt = std::chrono::steady_clock::now();
    host.send("quit\n");
    EXPECT_EQ(host.wait(10000ms), 0) << host.output();
    const auto exitedAt = std::chrono::steady_clock::now();
    // Nothing of the web engine outlives the game.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!processesMarked(mark).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(processesMarked(mark).size(), 0u);
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    std::printf(
        "the game ended %lld ms after quit, its web processes %lld ms after that\n",
        static_cast<long long>(duration_cast<milliseconds>(exitedAt - quitAt).count()),
        static_cast<long long>(
            duration_cast<milliseconds>(std::chrono::steady_clock::now() - exitedAt).count()));
}

// A process's peak resident memory (VmHWM) in KiB, or -1.
long peakKiB(int pid) {
    const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
    const auto at = status.find("VmHWM:");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

TEST(HostilePage, FloodsStayWithinTheBoundsWhereTheyStartAndCloseIsQuick) {
    PageServer server({{"/floods.html", fixture("floods.html")}});
    struct Flood {
        std::string mode;
        long peak = 0;
    };
    // The first is the baseline: the same page with 999 short messages from a short address.
    std::vector<Flood> floods{{"short"}, {"address"}, {"large"}, {"requests"}};
    for (Flood& flood : floods) {
        TempDir dir;
        Child host(interactiveHost(dir));
        ASSERT_TRUE(host.waitForLine("type help")) << host.output();
        host.send("splash-wait\nweb-open " + server.url("/floods.html?mode=" + flood.mode) + "\n");
        const auto done = awaitText(host, 0, "<- web-message(\"done ", 60000ms);
        ASSERT_NE(done, std::string::npos) << flood.mode << host.output().substr(0, 4000);
        const std::size_t synced = host.output().size();
        host.send("web-eval document.title\n");
        ASSERT_NE(awaitText(host, synced, "<- web-eval(\"Flooding\"", 10000ms), std::string::npos)
            << flood.mode;
        flood.peak = peakKiB(host.pid());
        const std::string output = host.output();
        if (flood.mode == "short" || flood.mode == "address") {
            std::size_t heard = 0;
            for (auto at = output.find("<- web-message(\"m\""); at != std::string::npos;
                 at = output.find("<- web-message(\"m\"", at + 1))
                ++heard;
            // From an address beyond the bound nothing is taken.
            EXPECT_EQ(heard, flood.mode == "short" ? 999u : 0u) << flood.mode;
        }
        if (flood.mode == "large") {
            EXPECT_EQ(output.find("<- web-message(\"xxxx"), std::string::npos);
        }
        if (flood.mode == "requests") {
            std::size_t open = 0;
            for (auto at = output.find("<- web-request("); at != std::string::npos;
                 at = output.find("<- web-request(", at + 1))
                ++open;
            // The page holds at most 1,000 open; the rest were refused in the page at once.
            EXPECT_GE(open, 900u);
            EXPECT_LE(open, 1000u);
            EXPECT_NE(lineAt(output, done).rfind("2990", 0), std::string::npos)
                << lineAt(output, done);
            const std::size_t before = host.output().size();
            host.send("web-close-timed\n");
            const auto closed = awaitText(host, before, "= web-close-timed ", 10000ms);
            ASSERT_NE(closed, std::string::npos);
            const long micros = std::atol(host.output().c_str() + closed);
            std::printf("Close with %zu open requests took %ld us\n", open, micros);
            EXPECT_LT(micros, 50000);
        }
        host.send("quit\n");
        EXPECT_EQ(host.wait(10000ms), 0) << host.output().substr(0, 4000);
    }
    for (const Flood& flood : floods) {
        std::printf("GameHost's peak with %s: %ld KiB (%+ld against the baseline)\n",
                    flood.mode.c_str(), flood.peak, flood.peak - floods.front().peak);
        EXPECT_GT(flood.peak, 0);
        EXPECT_LT(flood.peak, floods.front().peak + 64 * 1024) << flood.mode;
    }
}

// Evaluates `script` and gives the game's callback line, or empty.
std::string evaluate(Child& host, const std::string& script) {
    const std::size_t from = host.output().size();
    host.send("web-eval '" + script + "'\n");
    const auto at = awaitText(host, from, "<- web-eval(", 10000ms);
    return at == std::string::npos ? std::string() : lineAt(host.output(), at);
}

TEST(HostilePage, ScriptsRunOnceWhateverThePageThrowsAndCachedPagesKeepNoPromise) {
    PageServer server({{"/throws.html", fixture("throws.html")},
                       {"/keeps-asking.html", fixture("keeps-asking.html")},
                       {"/goes-back.html", fixture("goes-back.html")}});
    TempDir dir;
    Child host(interactiveHost(dir));
    ASSERT_TRUE(host.waitForLine("type help")) << host.output();
    host.send("splash-wait\nweb-open " + server.url("/throws.html") + "\n");
    const auto deadline = std::chrono::steady_clock::now() + kFirstPage;
    while (evaluate(host, "document.title").find("Throwing") == std::string::npos)
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << host.output();
    struct Case {
        std::string script;
        std::string printed;  // the start of what the game heard
    };
    for (const Case& c : {
             Case{"(++window.runs, throwsLookalike())", "NULL, \"SyntaxError: Unexpected token"},
             Case{"(++window.runs, throwsFromToString())", "NULL, \"the script threw\""},
             Case{"++window.runs; throwsLookalike()", "NULL, \""},
             // One rule for what has no JSON form or no UTF-8 form.
             Case{"(++window.runs, 10n)", "NULL, \"the result cannot be written as JSON\""},
             Case{"(++window.runs, String.fromCharCode(97, 0xD800))", "\"a\\ufffd\", NULL"},
             // From here on every object of the page is a thenable that throws.
             Case{"(++window.runs, thenEverything(), {a: 1})", "NULL, \"SyntaxError"},
             Case{"(++window.runs, [1, 2])", "NULL, \"SyntaxError"},
             Case{"++window.runs; 7", "7, NULL"},
         }) {
        ASSERT_NE(evaluate(host, "window.runs = 0").find("0, NULL"), std::string::npos);
        EXPECT_EQ(evaluate(host, c.script).rfind(c.printed, 0), 0u) << c.script;
        EXPECT_EQ(evaluate(host, "window.runs").rfind("1, NULL", 0), 0u) << c.script;
    }

    // A page that comes back from the back-forward cache finds its request rejected, and the
    // game's answer to it is refused.
    std::size_t from = host.output().size();
    host.send("web-close-game\nweb-open " + server.url("/keeps-asking.html") + "\n");
    const auto asked = awaitText(host, from, "<- web-request(", kFirstPage);
    ASSERT_NE(asked, std::string::npos) << host.output();
    const std::string id =
        lineAt(host.output(), asked).substr(0, lineAt(host.output(), asked).find(','));
    ASSERT_NE(awaitText(host, asked, "<- web-message(\"restored, rejected: the page went away\"",
                        kFirstPage),
              std::string::npos)
        << host.output().substr(from);
    from = host.output().size();
    host.send("web-answer " + id + " ok 1\n");
    EXPECT_NE(awaitText(host, from, "= web-answer " + id + " false", 5000ms), std::string::npos)
        << host.output().substr(from);
    host.send("quit\n");
    EXPECT_EQ(host.wait(10000ms), 0) << host.output();
}

}  // namespace
