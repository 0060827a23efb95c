// The console game's browser commands end to end: the game opens the browser through the plugin,
// the console plays the web and the player, and what the system was handed shows in the log.
#include <gtest/gtest.h>

#include "GameHostRun.h"

using integration::HostRun;
using integration::runScript;

TEST(GameHostWeb, ABrowsingSessionFromOpenToClose) {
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
    for (const char* line : {"web-open\n", "web-progress lots\n", "web-click\n",
                             "web-click https://a.test/ elsewhere\n", "web-started now\n"}) {
        HostRun run = runScript(line);
        EXPECT_EQ(run.status, 1) << line << run.text();
        EXPECT_EQ(run.count("usage: web-"), 1) << line << run.text();
    }
}
