// Both browsers on a real desktop: GameHost --desktop under a virtual X server, WebKit fetching
// pages that this test serves from 127.0.0.1, a person's clicks made with xdotool, and what
// shows checked in the console's model output and in screenshots. Real time, bounded waits.
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DesktopSupport.h"
#include "PageServer.h"

namespace {

using namespace desktop_tests;

// The first page loads the web engine into GameHost, and WebKit starts two processes of its own
// before it: on a busy machine that takes seconds.
constexpr auto kPageLimit = 20000ms;

// A page filled with one colour, with full-width block links 100 points high from its top.
std::string page(const std::string& title, const std::string& colour,
                 const std::vector<std::string>& links = {}) {
    std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
                       "</title><style>html,body{margin:0;background:" + colour +
                       "}a{display:block;height:100px}</style></head><body>";
    for (const auto& link : links)
        html += link;
    return html + "</body></html>";
}

// Asks the console for the browser's state until it is `expected`, at most `limit`.
bool awaitWebState(Child& host, const std::string& expected,
                   std::chrono::milliseconds limit = kPageLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        host.send("web-state\n");
        auto line = host.waitForLine("= browser", 2000ms);
        if (line && line->find(expected) != std::string::npos) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// The X window id of the top-level window titled exactly `title`, polled at most 10 s.
std::string awaitTitled(const std::string& title) {
    return awaitWindow("^" + title + "$", 10s);
}

// A left click at (x, y) points inside that window.
void click(const std::string& window, int x, int y) {
    runTool({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y),
             "click", "1"});
}

std::string screenshot(Child& host, const TempDir& dir, const std::string& name) {
    const std::string path = dir.path() + "/" + name;
    host.send("screenshot " + path + "\n");
    EXPECT_TRUE(host.waitForLine("= screenshot")) << host.output();
    return path;
}

// The processes that carry `mark` in their environment (WebKit's helpers inherit GameHost's).
std::vector<int> processesMarked(const std::string& mark) {
    std::vector<int> found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return found;
    while (dirent* entry = ::readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0 || pid == ::getpid()) continue;
        const std::string environment =
            readFile("/proc/" + std::to_string(pid) + "/environ");  // empty for a zombie
        if (environment.find(mark) != std::string::npos) found.push_back(pid);
    }
    ::closedir(proc);
    return found;
}

bool awaitNoProcessMarked(const std::string& mark) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!processesMarked(mark).empty()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// Geometry of the browser on the default device profile (390 x 844 points, 47-point status
// bar): the bar from y 47 to 91, its button 35.2 points square 22 from the right, the page from
// y 91 to the bottom with the 2-point progress line at its top.
constexpr int kBarTop = 47, kPageTop = 91;
constexpr int kButtonX = 350, kButtonY = 69;

TEST(Web, BrowserShowsBarTitleAndProgressAsTheModelSays) {
    // Before the hold, enough for WebKit to look at the page (it sniffs the first 512 bytes) and
    // to draw it (it waits for a page with some text); most bytes after it, as WebKit estimates
    // the progress from them.
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "Some words. ";
    PageServer server(
        {{"/slow.html", page("慢 Slow page", "#00ff00",
                             {"<p style=\"margin-top:300px\">" + text + "</p>",
                              std::string(4000, ' '), "<!--hold-->", std::string(60000, ' ')})}});
    server.hold("/slow.html");
    TempDir dir;
    const std::string mark = "TALVOR_WEB_TEST_MARK=" + dir.path();
    Child host(interactiveHost(dir, {mark}));
    ASSERT_TRUE(host.waitForLine("type help")) << host.output();
    // The first page loads the web engine into GameHost as well.
    host.send("splash-wait\nweb-open " + server.url("/slow.html") + "\necho opened\n");
    ASSERT_TRUE(host.waitForLine("opened", kPageLimit)) << host.output();

    // Mid-load: the page committed, the progress line shows part of the way in blue.
    const auto deadline = std::chrono::steady_clock::now() + kPageLimit;
    std::string shot;
    while (std::chrono::steady_clock::now() < deadline) {
        shot = screenshot(host, dir, "loading.png");
        if (pixel(shot, 195, 400) == "#00FF00" && pixel(shot, 0, kPageTop) == "#0000FF") break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(pixel(shot, 195, 400), "#00FF00") << host.output();
    EXPECT_EQ(pixel(shot, 0, kPageTop), "#0000FF");      // the line's start
    EXPECT_EQ(pixel(shot, 0, kPageTop + 1), "#0000FF");  // 2 points high
    EXPECT_EQ(pixel(shot, 0, kPageTop + 2), "#00FF00");
    EXPECT_EQ(pixel(shot, 389, kPageTop), "#00FF00");   // not at the end yet
    EXPECT_EQ(pixel(shot, 5, kBarTop + 2), "#FFFFFF");  // the white bar
    EXPECT_EQ(pixel(shot, 5, kBarTop - 2), "#12141A");  // the status bar's band: the game

    server.release();
    ASSERT_TRUE(awaitWebState(host, "\"慢 Slow page\" \"" + server.url("/slow.html") + "\""))
        << host.output();
    host.send("screen\n");
    EXPECT_TRUE(host.waitForLine("browser \"慢 Slow page\" \"" + server.url("/slow.html") + "\""))
        << host.output();
    // The line fades out 0.6 s after the finish, over 0.6 s.
    const auto faded = std::chrono::steady_clock::now() + 5s;
    do {
        shot = screenshot(host, dir, "finished.png");
    } while (pixel(shot, 0, kPageTop) != "#00FF00" && std::chrono::steady_clock::now() < faded);
    EXPECT_EQ(pixel(shot, 0, kPageTop), "#00FF00");
    EXPECT_EQ(pixel(shot, 389, kPageTop), "#00FF00");
    // The title's text in the middle 80 % of the bar, the button's at its right end.
    EXPECT_GT(colourCount(shot, "312x44+39+47"), 4);
    EXPECT_GT(colourCount(shot, "35x35+333+51"), 4);
    EXPECT_EQ(pixel(shot, 20, kBarTop + 22), "#FFFFFF");

    host.send("quit\n");
    EXPECT_EQ(host.wait(10000ms), 0) << host.output();
    // WebKit's processes end with GameHost.
    EXPECT_TRUE(awaitNoProcessMarked(mark));
}

// The fewest of a few reads of a count under /proc/PID: what the process keeps, not what a
// moment's work holds.
std::size_t settledCount(pid_t pid, const char* what) {
    std::size_t fewest = SIZE_MAX;
    for (int i = 0; i < 5; ++i) {
        std::size_t n = 0;
        const std::string folder = "/proc/" + std::to_string(pid) + "/" + what;
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (const dirent* entry = ::readdir(dir))
                n += entry->d_name[0] != '.';
            ::closedir(dir);
        }
        fewest = std::min(fewest, n);
        std::this_thread::sleep_for(20ms);
    }
    return fewest;
}

// A game opens its browser many times in a session: each page goes with its browser, and
// nothing of it stays in GameHost (WebKit keeps threads and descriptors for every web process it
// started, so the pages share one).
TEST(Web, OpeningTheBrowserAgainAndAgainHoldsNoMoreThreadsOrDescriptors) {
    PageServer server({{"/a.html", page("Page A", "#00ff00")}});
    TempDir dir;
    Child host(interactiveHost(dir));
    ASSERT_TRUE(host.waitForLine("type help")) << host.output();
    host.send("splash-wait\n");
    auto cycle = [&] {
        host.send("web-open " + server.url("/a.html") + "\n");
        ASSERT_TRUE(awaitWebState(host, "\"Page A\"")) << host.output();
        host.send("web-close-game\n");
        ASSERT_TRUE(awaitWebState(host, "= browser closed", 5000ms));
    };
    // Warm: WebKit opens what it keeps for good in its first seconds (its memory monitor's files
    // among them).
    const auto warm = std::chrono::steady_clock::now() + 10s;
    for (int i = 0; i < 4 || std::chrono::steady_clock::now() < warm; ++i)
        ASSERT_NO_FATAL_FAILURE(cycle());
    const std::size_t threads = settledCount(host.pid(), "task");
    const std::size_t fds = settledCount(host.pid(), "fd");
    for (int i = 0; i < 15; ++i)
        ASSERT_NO_FATAL_FAILURE(cycle());
    EXPECT_LE(settledCount(host.pid(), "task"), threads);
    EXPECT_LE(settledCount(host.pid(), "fd"), fds);
    host.send("quit\n");
    EXPECT_EQ(host.wait(10000ms), 0) << host.output();
}

TEST(Web, LinksOnThePageGoThroughTheModel) {
    PageServer server;
    server.setPage("/b.html", page("Page B", "#ff0000"));
    server.setPage("/c.html", page("Page C", "#ffff00"));
    // A mail address (for the system), a new window (the same view), and an upper-case web
    // address: WebKit lowers the scheme before the navigation delegate hears of it.
    const std::string upper = "HTTP://127.0.0.1:" + server.url("/c.html").substr(17);
    server.setPage("/a.html", page("Page A", "#0000ff",
                                   {"<a href=\"mailto:help@example.com\">mail</a>",
                                    "<a href=\"/b.html\" target=\"_blank\">new window</a>",
                                    "<a href=\"" + upper + "\">upper case</a>"}));
    TempDir dir;
    const Handler mail = installHandler(dir.path(), {"x-scheme-handler/mailto"});
    Child host(interactiveHost(dir, mail.env()));
    ASSERT_TRUE(host.waitForLine("type help")) << host.output();
    host.send("splash-wait\nweb-open " + server.url("/a.html") + "\n");
    ASSERT_TRUE(awaitWebState(host, "\"Page A\"")) << host.output();
    const std::string screenWindow = awaitTitled("Talvor Demo");
    ASSERT_FALSE(screenWindow.empty());

    // The mail link: refused inside, handed to the desktop's mail handler; the page stays.
    click(screenWindow, 195, kPageTop + 50);
    EXPECT_TRUE(host.waitForLine("system opens \"mailto:help@example.com\"", 5000ms))
        << host.output();
    std::string received;
    for (int i = 0; i < 150 && received.empty(); ++i) {
        std::this_thread::sleep_for(20ms);
        received = readFile(mail.received);
    }
    EXPECT_EQ(received, "mailto:help@example.com\n");
    EXPECT_TRUE(awaitWebState(host, "\"Page A\" \"" + server.url("/a.html") + "\"", 2000ms));

    // The new-window link loads in the same view.
    click(screenWindow, 195, kPageTop + 150);
    ASSERT_TRUE(awaitWebState(host, "\"Page B\" \"" + server.url("/b.html") + "\""))
        << host.output();
    auto shot = screenshot(host, dir, "b.png");
    EXPECT_EQ(pixel(shot, 195, 600), "#FF0000");

    // A swipe goes back through the model's history.
    host.send("web-swipe\n");
    ASSERT_TRUE(awaitWebState(host, "\"Page A\" \"" + server.url("/a.html") + "\""))
        << host.output();
    shot = screenshot(host, dir, "back.png");
    EXPECT_EQ(pixel(shot, 195, 600), "#0000FF");

    click(screenWindow, 195, kPageTop + 250);
    EXPECT_TRUE(awaitWebState(host, "\"Page C\" \"" + server.url("/c.html") + "\""))
        << host.output();

    // The mouse's back button over the page is a swipe.
    runTool({"xdotool", "mousemove", "--window", screenWindow, "195", "600", "click", "8"});
    EXPECT_TRUE(awaitWebState(host, "\"Page A\" \"" + server.url("/a.html") + "\""))
        << host.output();

    host.send("quit\n");
    EXPECT_EQ(host.wait(10000ms), 0) << host.output();
}

TEST(Web, BarButtonClosesTheBrowserWithARealClick) {
    PageServer server({{"/a.html", page("Page A", "#00ff00")}});
    TempDir dir;
    Child host(interactiveHost(dir));
    ASSERT_TRUE(host.waitForLine("type help")) << host.output();
    host.send("splash-wait\nweb-open " + server.url("/a.html") + "\n");
    ASSERT_TRUE(awaitWebState(host, "\"Page A\"")) << host.output();
    const std::string screenWindow = awaitTitled("Talvor Demo");
    ASSERT_FALSE(screenWindow.empty());

    // The page follows its view's frame: turned to landscape, it spans the wider screen.
    host.send("rotate 3\n");
    auto turned = std::chrono::steady_clock::now() + 5s;
    std::string shot;
    do {
        shot = screenshot(host, dir, "landscape.png");
    } while (pixel(shot, 800, 300) != "#00FF00" && std::chrono::steady_clock::now() < turned);
    EXPECT_EQ(pngSize(shot).width, 844u);
    EXPECT_EQ(pixel(shot, 800, 300), "#00FF00");
    EXPECT_EQ(pixel(shot, 5, 300), "#00FF00");
    host.send("rotate 1\n");
    turned = std::chrono::steady_clock::now() + 5s;
    do {
        shot = screenshot(host, dir, "portrait.png");
    } while (pixel(shot, 195, 800) != "#00FF00" && std::chrono::steady_clock::now() < turned);
    EXPECT_EQ(pixel(shot, 195, 800), "#00FF00");

    // A click on the bar beside the button does nothing.
    click(screenWindow, 20, kButtonY);
    EXPECT_TRUE(awaitWebState(host, "\"Page A\"", 1000ms));
    click(screenWindow, kButtonX, kButtonY);
    EXPECT_TRUE(awaitWebState(host, "= browser closed", 5000ms)) << host.output();
    shot = screenshot(host, dir, "closed.png");
    EXPECT_EQ(pixel(shot, 20, kBarTop + 22), "#12141A");  // the game's window again
    EXPECT_EQ(pixel(shot, 195, 600), "#12141A");

    host.send("quit\n");
    EXPECT_EQ(host.wait(10000ms), 0) << host.output();
}

TEST(Web, SystemBrowserWindowClosesWithItsDoneButton) {
    PageServer server({{"/s.html", page("System page", "#ffff00")}});
    TempDir dir;
    Child host(interactiveHost(dir));
    ASSERT_TRUE(host.waitForLine("type help")) << host.output();
    const std::string address = server.url("/s.html");
    host.send("splash-wait\nweb-open2 " + address + " 1\n");
    const std::string browser = awaitTitled(address);
    ASSERT_FALSE(browser.empty()) << host.output();
    host.send("screen\n");
    EXPECT_TRUE(host.waitForLine("system-browser \"" + address + "\"")) << host.output();

    // Done sits at the bar's left end.
    click(browser, 25, 20);
    EXPECT_TRUE(awaitNoWindow("^" + address + "$"));
    host.send("echo before\nscreen\necho after\n");
    ASSERT_TRUE(host.waitForLine("after")) << host.output();
    const std::string& out = host.output();
    EXPECT_EQ(out.find("system-browser", out.rfind("before")), std::string::npos) << out;

    host.send("quit\n");
    EXPECT_EQ(host.wait(10000ms), 0) << host.output();
}

// A copy of the app without the web module beside the desktop library: one line says so, nothing is
// fetched, and the browser is the headless model that the console's web commands play.
TEST(Web, WithoutTheWebModulePagesStayHeadless) {
    TempDir dir;
    PageServer server(std::map<std::string, std::string>{{"/", "<title>Fetched</title>"}});
    const std::string app = dir.path() + "/GameHost.app";
    std::filesystem::copy(TALVOR_APP_DIR, app, std::filesystem::copy_options::recursive);
    ASSERT_TRUE(std::filesystem::remove(app + "/Frameworks/libTalvorDesktopWeb.so"));
    writeFile(dir.path() + "/script.txt",
              "web-open " + server.url("/") + "\nweb-started\nweb-finished Played\nweb-state\n");
    Child host({{app + "/GameHost", "--desktop", "--script", dir.path() + "/script.txt"},
                {"TALVOR_HOME=" + dir.home()},
                {"TALVOR_MAIN_BUNDLE"},
                {},
                false});
    EXPECT_EQ(host.wait(15000ms), 0) << host.output();
    const std::string output = host.output();
    const auto said = output.find("desktop: no web views (");
    ASSERT_NE(said, std::string::npos) << output;
    EXPECT_EQ(output.find("desktop: no web views (", said + 1), std::string::npos) << output;
    EXPECT_NE(output.find("= browser \"Played\""), std::string::npos) << output;
    EXPECT_EQ(server.requested(), std::vector<std::string>{});
}

// The page channel on a real page: what the console prints for the game's callbacks.

// The next "<- NAME(" line whose text contains `needle`, at most `limit`.
std::optional<std::string> awaitCallback(Child& host, const std::string& needle,
                                         std::chrono::milliseconds limit = kPageLimit) {
    return host.waitForLine(needle, limit);
}

// Evaluates `script` until the game's callback prints `expected` (a promise the page settles
// may take a moment), at most 10 s.
bool awaitEvaluation(Child& host, const std::string& script, const std::string& expected) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        host.send("web-eval '" + script + "'\n");
        auto line = host.waitForLine("<- web-eval(", 5000ms);
        if (line && line->find(expected) != std::string::npos) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// The request id in a line "<- web-request(N, ...".
std::string requestId(const std::string& line) {
    const auto open = line.find('(');
    return line.substr(open + 1, line.find(',') - open - 1);
}

TEST(WebChannel, ThePageAndTheGameTalkBothWays) {
    // Another origin (another port) for the frame inside the page: it has no talvor and cannot
    // reach the handler.
    PageServer frames;
    frames.setPage("/frame.html",
                   "<!DOCTYPE html><script>"
                   "try { talvor.postMessage('from frame 1'); } catch (e) {}"
                   "try { window.webkit.messageHandlers.talvor.postMessage("
                   "['message', 'from frame 2', location.href]); } catch (e) {}"
                   "try { parent.talvor.postMessage('from frame 3'); } catch (e) {}"
                   "</script>");
    PageServer server;
    server.setPage(
        "/talk.html",
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Talk</title><style>"
        "html,body{margin:0;background:#00ff00}button{display:block;width:100%;height:200px}"
        "</style></head><body><button onclick=\"talvor.postMessage('clicked')\">Post</button>"
        "<iframe src=\"" +
            frames.url("/frame.html") +
            "\"></iframe><script>"
            "talvor.postMessage('loaded');"
            "talvor.request('buy', 'sword', 2).then(v => { window.bought = v; });"
            "talvor.request('sell').catch(e => { window.refused = e.message; });"
            "window.onload = () => talvor.postMessage('all loaded');"
            "</script></body></html>");
    TempDir dir;
    Child host(interactiveHost(dir));
    ASSERT_TRUE(host.waitForLine("type help")) << host.output();
    const std::string url = server.url("/talk.html");
    host.send("splash-wait\nweb-open " + url + "\n");

    const std::string at = ", \"" + url + "\")";
    EXPECT_TRUE(awaitCallback(host, "<- web-message(\"loaded\"" + at)) << host.output();
    const auto buy = awaitCallback(host, "<- web-request(", 5000ms);
    ASSERT_TRUE(buy) << host.output();
    EXPECT_NE(buy->find(", \"buy\", [\"sword\",2]" + at), std::string::npos) << *buy;
    const auto sell = awaitCallback(host, "<- web-request(", 5000ms);
    ASSERT_TRUE(sell) << host.output();
    EXPECT_NE(sell->find(", \"sell\", []" + at), std::string::npos) << *sell;
    EXPECT_TRUE(awaitCallback(host, "<- web-message(\"all loaded\"" + at, 5000ms)) << host.output();

    host.send("web-answer " + requestId(*buy) + " ok '{\"gold\":5}'\n");
    EXPECT_TRUE(host.waitForLine("= web-answer " + requestId(*buy) + " true"));
    host.send("web-answer " + requestId(*sell) + " fail 'sold out'\n");
    EXPECT_TRUE(awaitEvaluation(host, "window.bought", "<- web-eval({\"gold\":5}, NULL)"))
        << host.output();
    EXPECT_TRUE(awaitEvaluation(host, "window.refused", "<- web-eval(\"sold out\", NULL)"))
        << host.output();

    // A person's click on the page's button.
    ASSERT_TRUE(awaitWebState(host, "\"Talk\"")) << host.output();
    const std::string screenWindow = awaitTitled("Talvor Demo");
    ASSERT_FALSE(screenWindow.empty());
    click(screenWindow, 195, kPageTop + 100);
    EXPECT_TRUE(awaitCallback(host, "<- web-message(\"clicked\"" + at, 5000ms)) << host.output();

    // Evaluations: a value, an object, a promise's value, statements, a thrown error.
    struct Case {
        std::string script;
        std::string printed;
    };
    for (const Case& c :
         {Case{"document.title", "<- web-eval(\"Talk\", NULL)"},
          Case{"({a: [1, true, null]})", "<- web-eval({\"a\":[1,true,null]}, NULL)"},
          Case{"new Promise(r => setTimeout(() => r(42), 10))", "<- web-eval(42, NULL)"},
          Case{"var x = 20; x + 1", "<- web-eval(21, NULL)"},
          Case{"undefined", "<- web-eval(null, NULL)"}}) {
        host.send("web-eval '" + c.script + "'\n");
        auto line = host.waitForLine("<- web-eval(", 10000ms);
        ASSERT_TRUE(line) << c.script << host.output();
        EXPECT_NE(line->find(c.printed), std::string::npos) << c.script << ": " << *line;
    }
    host.send("web-eval 'nowhere()'\n");
    auto thrown = host.waitForLine("<- web-eval(", 10000ms);
    ASSERT_TRUE(thrown) << host.output();
    EXPECT_NE(thrown->find("<- web-eval(NULL, \""), std::string::npos) << *thrown;
    EXPECT_NE(thrown->find("ReferenceError"), std::string::npos) << *thrown;

    // A script that throws a syntax error while it runs still runs once.
    host.send("web-eval '(window.runs = (window.runs || 0) + 1, JSON.parse(\"{\"))'\n");
    auto parse = host.waitForLine("<- web-eval(", 10000ms);
    ASSERT_TRUE(parse) << host.output();
    EXPECT_NE(parse->find("<- web-eval(NULL, \"SyntaxError"), std::string::npos) << *parse;
    EXPECT_TRUE(awaitEvaluation(host, "window.runs", "<- web-eval(1, NULL)")) << host.output();

    // An unpaired surrogate from the page arrives as U+FFFD.
    host.send("web-eval 'talvor.postMessage(\"x\\uD800y\")'\n");
    EXPECT_TRUE(awaitCallback(host, "<- web-message(\"x\xEF\xBF\xBDy\"" + at, 5000ms))
        << host.output();

    // Nothing from the frame of the other origin reached the game.
    EXPECT_EQ(host.output().find("from frame"), std::string::npos) << host.output();
    host.send("quit\n");
    EXPECT_EQ(host.wait(10000ms), 0) << host.output();
}

TEST(WebChannel, ABurstArrivesWholeAndInOrderAndTheGameClosesTheBrowser) {
    PageServer server({{"/a.html", page("Burst", "#00ff00")}});
    TempDir dir;
    Child host(interactiveHost(dir));
    ASSERT_TRUE(host.waitForLine("type help")) << host.output();
    host.send("splash-wait\nweb-open " + server.url("/a.html") + "\n");
    ASSERT_TRUE(awaitWebState(host, "\"Burst\"")) << host.output();
    host.send("web-eval 'for (let i = 0; i < 1000; ++i) talvor.postMessage(\"m\" + i); 1'\n");
    ASSERT_TRUE(host.waitForLine("<- web-message(\"m999\"", 10000ms)) << host.output();
    int next = 0;
    // The console's prompt may come first on a line.
    for (const auto& line : host.lines()) {
        const auto at = line.find("<- web-message(\"m");
        if (at != std::string::npos) {
            ASSERT_EQ(line.substr(at).rfind("<- web-message(\"m" + std::to_string(next) + "\"", 0),
                      0u)
                << line;
            ++next;
        }
    }
    EXPECT_EQ(next, 1000);

    host.send("web-close-game\n");
    EXPECT_TRUE(awaitWebState(host, "= browser closed", 5000ms)) << host.output();
    const auto closed = std::chrono::steady_clock::now() + 5s;
    std::string shot;
    do {
        shot = screenshot(host, dir, "closed.png");
    } while (pixel(shot, 195, 600) != "#12141A" && std::chrono::steady_clock::now() < closed);
    EXPECT_EQ(pixel(shot, 195, 600), "#12141A");  // the game's window again
    host.send("web-eval document.title\n");
    EXPECT_TRUE(host.waitForLine("<- web-eval(NULL, \"the browser is closed\")")) << host.output();
    host.send("quit\n");
    EXPECT_EQ(host.wait(10000ms), 0) << host.output();
}

}  // namespace
