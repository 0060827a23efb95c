// The page channel through the C exports, with the embedded browser the game opened: the
// callbacks hear the page on screen, answers and evaluations reach it, closing from the game is
// the bar's button, and what happens with no browser or bad arguments.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/person/ScreenDriver.h"
#include "platform/person/WebDriver.h"
#include "platform/ui/Window.h"
#include "plugin/include/TalvorIOS.h"
#include "plugin/ui/ZV_WKView.h"

namespace {

using namespace talvor;
using talvor::person::ScreenDriver;
using talvor::person::WebDriver;

void drain() {
    while (RunLoop::main().runOnce(std::chrono::milliseconds(0))) {
    }
}

std::vector<std::string> heard;

std::string text(const char* t) {
    return t ? t : "NULL";
}

void onMessage(const char* message, const char* url) {
    heard.push_back("message " + text(message) + " " + text(url));
}

void onRequest(int64_t id, const char* name, const char* arguments, const char* url) {
    heard.push_back("request " + std::to_string(id) + " " + text(name) + " " + text(arguments) +
                    " " + text(url));
}

void onEvaluated(int64_t id, const char* result, const char* error) {
    heard.push_back("eval " + std::to_string(id) + " " + text(result) + " " + text(error));
}

class PageChannelExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        heard.clear();
        ASSERT_TRUE(ScreenDriver::selectProfile("iPhone 14"));
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        TalvorIOS_WebView_SetMessageCallback(onMessage);
        TalvorIOS_WebView_SetRequestCallback(onRequest);
        WebDriver::onRequestSettled([](std::int64_t id, bool success, const std::string& t) {
            heard.push_back("page " + std::to_string(id) + (success ? " resolved " : " rejected ") +
                            t);
        });
    }
    void TearDown() override { WebDriver::onRequestSettled(nullptr); }
    void visit(const char* url) {
        TalvorIOS_WebView_Open(url);
        drain();
        ASSERT_TRUE(WebDriver::started());
        ASSERT_TRUE(WebDriver::finished("Shop"));
    }
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<ViewController> controller = std::make_shared<ViewController>();
};

TEST_F(PageChannelExportTest, ThePageAndTheGameTalkBothWays) {
    visit("https://game.test/shop");
    ASSERT_TRUE(WebDriver::post("hello"));
    const auto buy = WebDriver::request("buy", R"(["sword"])");
    const auto sell = WebDriver::request("sell", "[]");
    drain();
    EXPECT_TRUE(TalvorIOS_WebView_Answer(buy, true, R"({"ok":true})"));
    EXPECT_TRUE(TalvorIOS_WebView_Answer(sell, false, "not today"));
    const auto title = TalvorIOS_WebView_Evaluate("document.title", onEvaluated);
    EXPECT_GT(title, 0);
    drain();
    ASSERT_TRUE(WebDriver::evaluationResult("\"Shop\"", std::nullopt));
    drain();
    const std::string at = " https://game.test/shop";
    EXPECT_EQ(heard, (std::vector<std::string>{
                         "message hello" + at,
                         "request " + std::to_string(buy) + " buy [\"sword\"]" + at,
                         "request " + std::to_string(sell) + " sell []" + at,
                         "page " + std::to_string(buy) + " resolved {\"ok\":true}",
                         "page " + std::to_string(sell) + " rejected not today",
                         "eval " + std::to_string(title) + " \"Shop\" NULL",
                     }));
}

TEST_F(PageChannelExportTest, ClosingFromTheGameIsTheBarsButton) {
    visit("https://game.test/shop");
    const auto open = WebDriver::request("buy", "[]");
    const auto evaluation = TalvorIOS_WebView_Evaluate("1", onEvaluated);
    drain();
    heard.clear();
    TalvorIOS_WebView_Close();
    EXPECT_EQ(ZV_WKView::getInstence()->webView(), nullptr);
    EXPECT_EQ(WebDriver::webView(), nullptr);
    EXPECT_FALSE(TalvorIOS_WebView_Answer(open, true, "1"));
    TalvorIOS_WebView_Close();  // closed already: nothing
    const auto late = TalvorIOS_WebView_Evaluate("1", onEvaluated);
    drain();
    EXPECT_EQ(heard, (std::vector<std::string>{
                         "page " + std::to_string(open) + " rejected the browser closed",
                         "eval " + std::to_string(evaluation) + " NULL the browser closed",
                         "eval " + std::to_string(late) + " NULL the browser is closed",
                     }));
}

// Only the origin identifies a page: what the game compares, in one form it cannot get wrong.
TEST(PageOrigin, IsSchemeHostAndPortOfAnHttpOrHttpsAddressAndNothingElse) {
    struct Case {
        const char* address;
        const char* origin;  // nullptr: none
    };
    for (const Case& c : {
             Case{"https://shop.example/checkout.html?trusted=1#x", "https://shop.example"},
             Case{"HTTPS://Shop.Example:443/", "https://shop.example"},
             Case{"http://127.0.0.1:8080/a", "http://127.0.0.1:8080"},
             Case{"http://127.0.0.1:80", "http://127.0.0.1"},
             Case{"https://shop.example:0443?q", "https://shop.example"},
             Case{"https://user:secret@shop.example:8443/#", "https://shop.example:8443"},
             Case{"http://[::1]:8000/x", "http://[::1]:8000"},
             Case{"https://shop.example.evil.test/shop.example", "https://shop.example.evil.test"},
             Case{"https://shop.example:99999/", nullptr},
             Case{"https://shop.example:x/", nullptr},
             Case{"https:///path", nullptr},
             Case{"https:shop.example", nullptr},
             Case{"javascript:alert(1)", nullptr},
             Case{"file:///etc/passwd", nullptr},
             Case{"/shop/checkout.html", nullptr},
             Case{"", nullptr},
             Case{"https://sh op.example/", nullptr},
             Case{"\xff", nullptr},
             Case{nullptr, nullptr},
         }) {
        char* origin = TalvorIOS_WebView_PageOrigin(c.address);
        if (c.origin == nullptr)
            EXPECT_EQ(origin, nullptr) << (c.address ? c.address : "NULL");
        else
            EXPECT_STREQ(origin, c.origin) << c.address;
        std::free(origin);
    }
}

TEST_F(PageChannelExportTest, BadArgumentsAndEmptySlotsDoNothingHarmful) {
    // No browser: the script runs nowhere, and the callback hears so after the call returned.
    const auto nowhere = TalvorIOS_WebView_Evaluate("document.title", onEvaluated);
    EXPECT_TRUE(heard.empty());
    drain();
    EXPECT_EQ(heard, (std::vector<std::string>{"eval " + std::to_string(nowhere) +
                                               " NULL the browser is closed"}));
    heard.clear();

    visit("https://game.test/shop");
    const auto noScript = TalvorIOS_WebView_Evaluate(nullptr, onEvaluated);
    const auto notUtf8 = TalvorIOS_WebView_Evaluate("\xff", onEvaluated);
    EXPECT_GT(TalvorIOS_WebView_Evaluate("1", nullptr), 0);
    const auto r = WebDriver::request("buy", "[]");
    EXPECT_FALSE(TalvorIOS_WebView_Answer(r, true, nullptr));
    EXPECT_FALSE(TalvorIOS_WebView_Answer(r, true, "\xff"));
    EXPECT_FALSE(TalvorIOS_WebView_Answer(r, false, "\xff"));
    EXPECT_FALSE(TalvorIOS_WebView_Answer(-1, true, "1"));
    EXPECT_TRUE(TalvorIOS_WebView_Answer(r, false, nullptr));  // an empty message
    TalvorIOS_WebView_SetMessageCallback(nullptr);
    TalvorIOS_WebView_SetRequestCallback(nullptr);
    WebDriver::post("unheard");
    WebDriver::request("unheard", "[]");
    drain();
    ASSERT_TRUE(WebDriver::evaluationResult("1", std::nullopt));  // the one with no callback
    drain();
    EXPECT_EQ(heard,
              (std::vector<std::string>{
                  "eval " + std::to_string(noScript) + " NULL the script is absent or not UTF-8",
                  "eval " + std::to_string(notUtf8) + " NULL the script is absent or not UTF-8",
                  "page " + std::to_string(r) + " rejected ",
              }));
}

}  // namespace
