// The console game's browser commands end to end: the game opens the browser through the plugin,
// the console plays the web and the player, and what the system was handed shows in the log.
#include <gtest/gtest.h>

#include "GameHostRun.h"

using integration::HostRun;
using integration::runScript;

TEST(GameHostWeb, ABrowsingSessionFromOpenToClose) {
    // The tel: link is handed to the system and leaves the browser on the news page. The
    // new-window link loads Promo into the same browser. The swipe goes back, and a finish with no
    // title brings back "Example News". No command in this session is ignored.
    HostRun run = runScript(
        "web-open https://example.com/news\n"
        "web-started\n"
        "web-progress 0.5\n"
        "web-finished 'Example News'\n"
        "web-state\n"
        "web-click tel:10086\n"
        "web-click https://example.com/promo new-window\n"
        "web-started\n"
        "web-finished Promo\n"
        "web-state\n"
        "web-swipe\n"
        "web-finished\n"
        "web-state\n"
        "web-close\n"
        "web-state\n");
    ASSERT_EQ(run.status, 0) << run.text();
    // matching returns the "= browser" lines in log order, one for each web-state, so the four
    // entries follow the four checks.
    const auto states = run.matching("= browser");
    ASSERT_EQ(states.size(), 4u) << run.text();
    EXPECT_EQ(states[0], "= browser \"Example News\" \"https://example.com/news\"");
    EXPECT_EQ(states[1], "= browser \"Promo\" \"https://example.com/promo\"");
    EXPECT_EQ(states[2], "= browser \"Example News\" \"https://example.com/news\"");
    EXPECT_EQ(states[3], "= browser closed");
    EXPECT_EQ(run.count("system opens \"tel:10086\""), 1) << run.text();
    EXPECT_EQ(run.count("ignored"), 0) << run.text();
}

TEST(GameHostWeb, BadAddressesOpenAnEmptyBrowserOrNothing) {
    // NULL opens nothing, and the state stays closed. An empty address opens a browser with no
    // page. The address containing a space leaves that state unchanged. The uppercase HTTP address
    // goes to the system. The web-started after the empty address and the one after the space
    // address are both ignored. The non-ASCII query is percent-encoded as UTF-8, while the title
    // keeps its characters.
    HostRun run = runScript(
        "web-open NULL\n"
        "web-state\n"
        "web-open ''\n"
        "web-started\n"
        "web-state\n"
        "web-open 'https://example.com/a b'\n"
        "web-started\n"
        "web-open 'HTTP://example.com/'\n"
        "web-state\n"
        "web-open 'https://example.com/?q=中文'\n"
        "web-finished 中文\n"
        "web-state\n");
    ASSERT_EQ(run.status, 0) << run.text();
    const auto states = run.matching("= browser");
    ASSERT_EQ(states.size(), 4u) << run.text();
    EXPECT_EQ(states[0], "= browser closed");
    EXPECT_EQ(states[1], "= browser \"\" \"\"");  // open, with no page
    EXPECT_EQ(states[2], "= browser \"\" \"\"");
    EXPECT_EQ(states[3], "= browser \"中文\" \"https://example.com/?q=%E4%B8%AD%E6%96%87\"");
    EXPECT_EQ(run.count("= web-started ignored"), 2) << run.text();
    EXPECT_EQ(run.count("system opens \"HTTP://example.com/\""), 1) << run.text();
}

TEST(GameHostWeb, UsageErrorsEndTheRunWithStatusOne) {
    // Each line alone is a usage error: an open without an address, a progress that is not a
    // number, a click without an address, an unknown second word after the click, and an extra
    // word after web-started.
    for (const char* line : {"web-open\n", "web-progress lots\n", "web-click\n",
                             "web-click https://a.test/ elsewhere\n", "web-started now\n"}) {
        HostRun run = runScript(line);
        EXPECT_EQ(run.status, 1) << line << run.text();
        EXPECT_EQ(run.count("usage: web-"), 1) << line << run.text();
    }
}

// The console plays the page on screen talking to the game: what the game's callbacks print, and
// what the page's promises hear. Ids count from 1 in a fresh run.
TEST(GameHostWeb, ThePageAndTheGameTalkThroughTheConsole) {
    // Ids are shared by evals and requests. The eval before any page takes id 1 and fails at once.
    // Posts and requests with no page, and the request with '{}', are ignored and use no id, so
    // the next eval gets id 4. A second answer to id 2 and a non-JSON answer to id 3 return false.
    // Id 3 still takes the later fail. When the game closes the browser, pending request 6 and
    // eval 7 both fail, and the late answer to 6 is refused.
    HostRun run = runScript(
        "web-post 'too early'\n"
        "web-eval document.title\n"
        "web-open https://game.test/shop\n"
        "web-finished Shop\n"
        "web-post 'hello, game'\n"
        "web-request buy '[\"sword\",2]'\n"
        "web-request sell '[]'\n"
        "web-request broken '{}'\n"
        "web-answer 2 ok '{\"gold\":5}'\n"
        "web-answer 2 ok 1\n"
        "web-answer 3 ok 'not json'\n"
        "web-answer 3 fail 'sold out'\n"
        "web-eval document.title\n"
        "web-eval-result '\"Shop\"'\n"
        "web-eval 'boom()'\n"
        "web-eval-result error 'ReferenceError: boom'\n"
        "web-eval-result 1\n"
        "web-request later '[]'\n"
        "web-eval 1\n"
        "web-close-game\n"
        "web-answer 6 ok 1\n"
        "web-state\n");
    ASSERT_EQ(run.status, 0) << run.text();
    const std::vector<std::string> expected = {
        "= web-post ignored (no browser page it applies to)",
        "= web-eval 1",
        "<- web-eval(NULL, \"the browser is closed\") [main thread]",
        "<- web-message(\"hello, game\", \"https://game.test/shop\") [main thread]",
        "= web-request 2",
        "<- web-request(2, \"buy\", [\"sword\",2], \"https://game.test/shop\") [main thread]",
        "= web-request 3",
        "<- web-request(3, \"sell\", [], \"https://game.test/shop\") [main thread]",
        "= web-request ignored (no browser page it applies to)",
        "= web-answer 2 true",
        "= web-request 2 resolved {\"gold\":5}",
        "= web-answer 2 false",
        "= web-answer 3 false",
        "= web-answer 3 true",
        "= web-request 3 rejected \"sold out\"",
        "= web-eval 4",
        "<- web-eval(\"Shop\", NULL) [main thread]",
        "= web-eval 5",
        "<- web-eval(NULL, \"ReferenceError: boom\") [main thread]",
        "= web-eval-result ignored (no browser page it applies to)",
        "= web-request 6",
        "<- web-request(6, \"later\", [], \"https://game.test/shop\") [main thread]",
        "= web-eval 7",
        "= web-request 6 rejected \"the browser closed\"",
        "<- web-eval(NULL, \"the browser closed\") [main thread]",
        "= web-answer 6 false",
        "= browser closed",
    };
    std::vector<std::string> channel;
    // Only the channel's lines are kept, in log order, so the comparison checks their order as
    // well as their text. Echoed commands and other output are dropped.
    for (const auto& line : run.lines) {
        if (line.starts_with("= web-") || line.starts_with("<- web-") ||
            line.starts_with("= browser"))
            channel.push_back(line);
    }
    EXPECT_EQ(channel, expected) << run.text();
}

TEST(GameHostWeb, PageChannelUsageErrors) {
    // Each line alone is a usage error: a post without text, a request without arguments, a bare
    // eval-result, an eval-result word other than error, an id that is not a number, a verdict
    // other than ok or fail, and an extra word after web-close-game.
    for (const char* line :
         {"web-post\n", "web-request buy\n", "web-eval-result\n", "web-eval-result wrong 'x'\n",
          "web-answer x ok 1\n", "web-answer 1 maybe 1\n", "web-close-game now\n"}) {
        HostRun run = runScript(line);
        EXPECT_EQ(run.status, 1) << line << run.text();
        EXPECT_EQ(run.count("usage: web-"), 1) << line << run.text();
    }
}
