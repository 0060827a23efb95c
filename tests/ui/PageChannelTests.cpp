// The page channel of the web view model: what the page posts and requests reaches the game in
// order and only from the main frame of the web page on screen, answers reach the page's
// promises in order, evaluations end exactly once, and the limits on text and waiting items.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Log.h"
#include "platform/ui/PageChannel.h"
#include "platform/ui/WebView.h"
#include "platform/ui/WebViewBackend.h"

namespace {

using namespace talvor;

void drain() {
    while (RunLoop::main().runOnce(std::chrono::milliseconds(0))) {
    }
}

// What the game and the page's promises hear, in one list.
struct Heard : PageChannelDelegate {
    std::vector<std::string> events;
    std::vector<std::int64_t> requestIds;
    void pageChannel_didReceiveMessage(WebView*, const std::string& text,
                                       const std::string& url) override {
        events.push_back("message " + text + " " + url);
    }
    void pageChannel_didReceiveRequest(WebView*, std::int64_t id, const std::string& name,
                                       const std::string& arguments,
                                       const std::string& url) override {
        requestIds.push_back(id);
        events.push_back("request " + name + " " + arguments + " " + url);
    }
};

class PageChannelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HeadlessWebViewBackend::setSettledListener(
            [this](std::int64_t id, bool success, const std::string& text) {
                heard.events.push_back("page " + std::to_string(id) +
                                       (success ? " resolved " : " rejected ") + text);
            });
        channel().setDelegate(&heard);
        show("https://game.test/shop");
    }
    void TearDown() override { HeadlessWebViewBackend::setSettledListener(nullptr); }

    PageChannel& channel() { return web->channel(); }
    void show(const std::string& url) {
        web->loadRequest(URLRequest::requestWithURL(URL::URLWithString(url)));
        drain();
        ASSERT_TRUE(web->pageStarted());
        ASSERT_TRUE(web->pageFinished("page"));
    }
    bool post(const std::string& text) {
        return channel().pagePosted(text, "https://game.test/shop", true);
    }
    std::int64_t call(const std::string& name, const std::string& arguments = "[]") {
        return channel().pageRequested(name, arguments, "https://game.test/shop", true);
    }
    // Evaluates `script`, recording its end as one event.
    std::int64_t evaluate(std::optional<std::string> script) {
        return channel().evaluate(
            script, [this](std::int64_t id, const auto& result, const auto& error) {
                heard.events.push_back("eval " + std::to_string(id) + " " +
                                       (result ? *result : "-") + " " + (error ? *error : "-"));
            });
    }
    std::string id(std::int64_t n) { return std::to_string(n); }

    std::shared_ptr<WebView> web = std::make_shared<WebView>();
    Heard heard;
};

TEST_F(PageChannelTest, MessagesAndRequestsArriveOnALaterTurnInTheOrderSent) {
    EXPECT_TRUE(post("one"));
    const auto buy = call("buy", R"(["sword",2])");
    EXPECT_TRUE(post("two"));
    EXPECT_TRUE(heard.events.empty());  // never inside the page's call
    drain();
    EXPECT_EQ(heard.events, (std::vector<std::string>{
                                "message one https://game.test/shop",
                                "request buy [\"sword\",2] https://game.test/shop",
                                "message two https://game.test/shop",
                            }));
    EXPECT_EQ(heard.requestIds, (std::vector<std::int64_t>{buy}));
}

TEST_F(PageChannelTest, OnlyTheMainFrameOfAWebPageOnScreenIsHeard) {
    struct Case {
        const char* url;
        bool mainFrame;
    };
    for (const Case& c : {Case{"https://other.test/ad", false}, Case{"file:///etc/passwd", true},
                          Case{"about:blank", true}, Case{"data:text/html,x", true},
                          Case{"javascript:1", true}, Case{"", true}}) {
        EXPECT_FALSE(channel().pagePosted("hi", c.url, c.mainFrame)) << c.url;
        EXPECT_EQ(channel().pageRequested("buy", "[]", c.url, c.mainFrame), 0) << c.url;
    }
    // The address is the page's own, as it had it (a page may change it without loading).
    EXPECT_TRUE(channel().pagePosted("hi", "http://game.test/shop#cart", true));
    drain();
    EXPECT_EQ(heard.events, (std::vector<std::string>{"message hi http://game.test/shop#cart"}));

    auto blank = std::make_shared<WebView>();  // no page yet
    EXPECT_FALSE(blank->channel().pagePosted("hi", "https://game.test/", true));
}

TEST_F(PageChannelTest, RequestArgumentsAreAJsonArray) {
    for (const char* arguments : {"", "{}", "1", "\"x\"", "[1,", "[1] [2]", "[\"\xff\"]"})
        EXPECT_EQ(call("buy", arguments), 0) << arguments;
    EXPECT_GT(call("buy", "[]"), 0);
}

TEST_F(PageChannelTest, WhatAPageSentIsDroppedOnceAnotherPageIsOnScreen) {
    web->loadRequest(URLRequest::requestWithURL(URL::URLWithString("https://game.test/next")));
    web->settleNavigationDecisions();
    // Sent while the next page loads, heard only after it is on screen.
    post("old");
    const auto pending = call("buy");
    ASSERT_TRUE(web->pageStarted());
    channel().pagePosted("new", "https://game.test/next", true);
    drain();
    EXPECT_EQ(heard.events, (std::vector<std::string>{
                                "page " + id(pending) + " rejected the page went away",
                                "message new https://game.test/next",
                            }));
    EXPECT_FALSE(PageChannel::answer(pending, true, "1"));
}

TEST_F(PageChannelTest, AnswersSettleThePromisesOnceInTheOrderGiven) {
    const auto a = call("a"), b = call("b"), c = call("c");
    drain();
    heard.events.clear();
    EXPECT_TRUE(PageChannel::answer(c, true, R"({"gold":5})"));
    EXPECT_TRUE(PageChannel::answer(a, false, "sold out"));
    EXPECT_FALSE(PageChannel::answer(a, true, "1"));  // answered already
    EXPECT_TRUE(heard.events.empty());
    drain();
    EXPECT_FALSE(PageChannel::answer(c, true, "1"));         // finished
    EXPECT_FALSE(PageChannel::answer(c + 1000, true, "1"));  // never given
    for (const char* notJson : {"", "{", "undefined", "1 2", "'x'", "[1]]"})
        EXPECT_FALSE(PageChannel::answer(b, true, notJson)) << notJson;
    for (const char* value : {"null", "\"text\"", "-1.5e3", "true"}) {
        const auto r = call("r");
        EXPECT_TRUE(PageChannel::answer(r, true, value)) << value;
    }
    EXPECT_TRUE(PageChannel::answer(b, true, " [1, {\"x\": null}] "));
    drain();
    EXPECT_EQ(heard.events, (std::vector<std::string>{
                                "page " + id(c) + " resolved {\"gold\":5}",
                                "page " + id(a) + " rejected sold out",
                                "request r [] https://game.test/shop",
                                "request r [] https://game.test/shop",
                                "request r [] https://game.test/shop",
                                "request r [] https://game.test/shop",
                                "page " + id(c + 1) + " resolved null",
                                "page " + id(c + 2) + " resolved \"text\"",
                                "page " + id(c + 3) + " resolved -1.5e3",
                                "page " + id(c + 4) + " resolved true",
                                "page " + id(b) + " resolved  [1, {\"x\": null}] ",
                            }));
}

TEST_F(PageChannelTest, ClosingRejectsOpenRequestsEndsEvaluationsAndHearsNothingMore) {
    const auto open = call("buy");
    const auto answered = call("sell");
    const auto evaluation = evaluate("document.title");
    EXPECT_TRUE(PageChannel::answer(answered, true, "1"));
    channel().close();
    EXPECT_FALSE(post("late"));
    EXPECT_EQ(call("late"), 0);
    EXPECT_FALSE(PageChannel::answer(open, true, "1"));
    drain();
    EXPECT_EQ(heard.events, (std::vector<std::string>{
                                "page " + id(open) + " rejected the browser closed",
                                "page " + id(answered) + " rejected the browser closed",
                                "eval " + id(evaluation) + " - the browser closed",
                            }));
    heard.events.clear();
    const auto refused = evaluate("1");
    drain();
    EXPECT_EQ(heard.events,
              (std::vector<std::string>{"eval " + id(refused) + " - the browser is closed"}));
}

TEST_F(PageChannelTest, EvaluationsEndOnceWithAValueOrAnError) {
    const auto title = evaluate("document.title");
    const auto object = evaluate("({a: 1})");
    const auto thrown = evaluate("boom()");
    const auto garbage = evaluate("x");
    const auto absent = evaluate(std::nullopt);
    EXPECT_EQ(channel().oldestPendingEvaluation(), title);
    EXPECT_TRUE(channel().evaluationFinished(object, R"({"a":1})", std::nullopt));
    EXPECT_TRUE(channel().evaluationFinished(title, "\"Shop\"", std::nullopt));
    EXPECT_TRUE(channel().evaluationFinished(thrown, std::nullopt, "ReferenceError: boom"));
    EXPECT_FALSE(channel().evaluationFinished(garbage, "{oops", std::nullopt));
    EXPECT_FALSE(channel().evaluationFinished(title, "1", std::nullopt));  // ended already
    EXPECT_TRUE(heard.events.empty());
    const auto stranded = evaluate("later");
    show("https://game.test/next");
    drain();
    EXPECT_EQ(heard.events, (std::vector<std::string>{
                                "eval " + id(absent) + " - the script is absent or not UTF-8",
                                "eval " + id(object) + " {\"a\":1} -",
                                "eval " + id(title) + " \"Shop\" -",
                                "eval " + id(thrown) + " - ReferenceError: boom",
                                "eval " + id(garbage) + " - the result is not JSON",
                                "eval " + id(stranded) + " - the page went away",
                            }));
    heard.events.clear();
    auto blank = std::make_shared<WebView>();
    const auto nowhere =
        blank->channel().evaluate("1", [this](std::int64_t i, const auto& r, const auto& e) {
            heard.events.push_back("eval " + std::to_string(i) + " " + (r ? *r : "-") + " " +
                                   (e ? *e : "-"));
        });
    drain();
    EXPECT_EQ(heard.events,
              (std::vector<std::string>{"eval " + id(nowhere) + " - no page is on screen"}));
}

TEST_F(PageChannelTest, TextIsUtf8WithUnpairedSurrogatesReplaced) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::u16string utf16;
        std::string utf8;
    };
    for (const Case& c : {Case{u"plain", "plain"}, Case{u"\u4E2D\U0001F600", "\u4E2D\U0001F600"},
                          Case{std::u16string(1, 0xD83D) + u"x", fffd + "x"},
                          Case{u"x" + std::u16string(1, 0xDE00), "x" + fffd},
                          Case{std::u16string{0xDE00, 0xD83D}, fffd + fffd}})
        EXPECT_EQ(PageChannel::utf8FromUtf16(c.utf16), c.utf8);
    // Engines hand lone surrogates over encoded as three bytes: one replacement each.
    struct Bytes {
        std::string in;
        std::string out;
    };
    for (const Bytes& b :
         {Bytes{"ok \u00e9", "ok \u00e9"}, Bytes{"\xED\xA0\xBD!", fffd + "!"},
          Bytes{"a\xED\xB8\x80", "a" + fffd}, Bytes{"\xFF\xC0\xAF", fffd + fffd + fffd},
          Bytes{"\xE4\xB8", fffd}, Bytes{"\xF0\x9F\x98\x80", "\U0001F600"}})
        EXPECT_EQ(PageChannel::repairUtf8(b.in), b.out);
    post("\xED\xA0\xBD");
    drain();
    EXPECT_EQ(heard.events,
              (std::vector<std::string>{"message " + fffd + " https://game.test/shop"}));

    // The same rule in JSON: a lone surrogate's escape becomes U+FFFD's, a pair stays, and an
    // escaped backslash before "u" is no escape of a unit.
    struct Json {
        std::string in;
        std::string out;
    };
    for (const Json& j : {Json{R"(["\ud800"])", R"(["\ufffd"])"},
                          Json{R"(["a\uDC00b","\ud83d\ude00"])", R"(["a\ufffdb","\ud83d\ude00"])"},
                          Json{R"(["\ud83d\u0041"])", R"(["\ufffd\u0041"])"},
                          Json{R"(["\\ud800"])", R"(["\\ud800"])"}}) {
        heard.events.clear();
        const auto request = call("name", j.in);
        ASSERT_GT(request, 0) << j.in;
        const auto evaluation = evaluate(std::string("x"));
        ASSERT_TRUE(channel().evaluationFinished(evaluation, j.in, std::nullopt)) << j.in;
        drain();
        EXPECT_EQ(heard.events,
                  (std::vector<std::string>{"request name " + j.out + " https://game.test/shop",
                                            "eval " + id(evaluation) + " " + j.out + " -"}));
    }
}

TEST_F(PageChannelTest, AMessageLargerThanOneMebibyteIsDroppedWithALineThatHoldsNoneOfIt) {
    LogCapture log;
    const std::string largest(PageChannel::kMaxTextBytes, 'a');
    EXPECT_TRUE(post(largest));
    EXPECT_FALSE(post(largest + "secret"));
    EXPECT_EQ(call("buy", "[\"" + largest + "\"]"), 0);
    drain();
    ASSERT_EQ(heard.events.size(), 1u);
    EXPECT_EQ(heard.events[0].size(), largest.size() + 31);
    ASSERT_EQ(log.lines().size(), 2u);
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find("aaaa"), std::string::npos) << line.substr(0, 100);
        EXPECT_LT(line.size(), 120u);
    }
}

TEST_F(PageChannelTest, ABurstBeyondTheQueueKeepsTheOldestInOrderAndCountsTheRestInOneLine) {
    LogCapture log;
    const auto kept = PageChannel::kMaxWaiting;
    for (std::size_t i = 0; i < kept; ++i)
        ASSERT_TRUE(post(std::to_string(i)));
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(post("dropped"));
    const auto refused = call("buy");  // its id was given: its promise is rejected
    ASSERT_GT(refused, 0);
    drain();
    ASSERT_EQ(heard.events.size(), kept + 1);
    for (std::size_t i = 0; i < kept; ++i)
        ASSERT_EQ(heard.events[i], "message " + std::to_string(i) + " https://game.test/shop");
    EXPECT_EQ(heard.events.back(),
              "page " + id(refused) + " rejected too many messages are waiting");
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "web view: 4 page messages and 1 page request dropped, 1000 were waiting"}));
    EXPECT_FALSE(PageChannel::answer(refused, true, "1"));
    EXPECT_TRUE(post("again"));
}

// Answers from other threads: each is accepted once, and the page hears them in the order they
// were accepted.
TEST_F(PageChannelTest, AnswersFromOtherThreadsArriveInTheOrderAccepted) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 200; ++i)
        ids.push_back(call("r"));
    drain();
    heard.events.clear();
    std::vector<std::string> order;
    HeadlessWebViewBackend::setSettledListener([&](std::int64_t i, bool, const std::string& text) {
        order.push_back(std::to_string(i) + "=" + text);
    });
    std::vector<std::thread> threads;
    std::vector<std::vector<std::string>> accepted(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Every thread tries every id; exactly one answer per id is accepted.
            for (std::size_t k = 0; k < ids.size(); ++k) {
                const std::string value = std::to_string(t);
                if (PageChannel::answer(ids[k], true, value))
                    accepted[static_cast<std::size_t>(t)].push_back(std::to_string(ids[k]) + "=" +
                                                                    value);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    drain();
    ASSERT_EQ(order.size(), ids.size());
    std::size_t total = 0;
    for (const auto& list : accepted) {
        total += list.size();
        // One thread's answers keep its order in the page.
        std::size_t at = 0;
        for (const auto& entry : order)
            if (at < list.size() && entry == list[at]) ++at;
        EXPECT_EQ(at, list.size());
    }
    EXPECT_EQ(total, ids.size());
}

}  // namespace
