// The embedded browser end to end through TalvorIOS_WebView_Open: the screen it builds (geometry
// read from the solved frames), the scheme policy, new windows, history, closing, the progress
// line's fade in virtual time, and bad addresses.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/person/ManualClock.h"
#include "platform/person/ScreenDriver.h"
#include "platform/person/TouchDriver.h"
#include "platform/person/WebDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/UrlOpenerBackend.h"
#include "platform/ui/Window.h"
#include "plugin/include/TalvorIOS.h"
#include "plugin/ui/ZV_WKView.h"

namespace {

using namespace talvor;
using namespace std::chrono_literals;
using talvor::person::ScreenDriver;
using talvor::person::TouchDriver;
using talvor::person::WebDriver;
using Target = WebView::LinkTarget;

void drain() {
    while (RunLoop::main().runOnce(0ms)) {
    }
}

ZV_WKView& browser() {
    return *ZV_WKView::getInstence();
}

// What the system took; it refuses local files and addresses without a scheme.
std::vector<std::string> opened() {
    return talvor::HeadlessUrlOpener::opened();
}

std::vector<std::string> handedOver(const std::string& url) {
    if (!talvor::Application::shared().canOpenURL(url)) return {};
    return {url};
}

// The address of the navigation the page is waiting on: started and finished with no title.
std::string loadedAddress() {
    auto web = WebDriver::webView();
    if (!web || !WebDriver::started()) return "";
    WebDriver::finished("");
    return web->url()->absoluteString();
}

class BrowserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(ScreenDriver::selectProfile("iPhone 14"));
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        talvor::HeadlessUrlOpener::clear();
    }
    std::shared_ptr<View> host() { return controller->view(); }
    // Opens the browser, lets the delegate decide, and lays the screen out.
    void open(const char* url) {
        TalvorIOS_WebView_Open(url);
        drain();
    }
    void visit(const char* url, const char* title) {
        open(url);
        ASSERT_TRUE(WebDriver::started());
        ASSERT_TRUE(WebDriver::finished(title));
    }
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<ViewController> controller = std::make_shared<ViewController>();
};

TEST_F(BrowserTest, TheScreenIsABarUnderTheStatusBarAndThePageBelowIt) {
    open("https://example.com/");
    auto& b = browser();
    ASSERT_TRUE(b.webView() && b.toolbar() && b.titleLabel() && b.progressView());
    // Drawing order: the web view above the bar; the title, then the button, in the bar.
    ASSERT_EQ(host()->subviews().size(), 2u);
    EXPECT_EQ(host()->subviews()[0], b.toolbar());
    EXPECT_EQ(host()->subviews()[1], b.webView());
    ASSERT_EQ(b.toolbar()->subviews().size(), 2u);
    EXPECT_EQ(b.toolbar()->subviews()[0], b.titleLabel());
    auto button = std::dynamic_pointer_cast<Button>(b.toolbar()->subviews()[1]);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(b.progressView()->superview(), b.webView().get());

    // iPhone 14: 390 x 844 points, a 47-point status bar.
    EXPECT_EQ(b.toolbar()->frame(), (Rect{{0, 47}, {390, 44}}));
    EXPECT_EQ(b.titleLabel()->frame(), (Rect{{39, 0}, {312, 44}}));  // the middle 80 %
    EXPECT_EQ(button->frame(), (Rect{{332.8, 4.4}, {35.2, 35.2}}));  // 22 from the right
    EXPECT_EQ(b.webView()->frame(), (Rect{{0, 91}, {390, 753}}));    // to the host's bottom
    EXPECT_EQ(b.progressView()->frame(), (Rect{{0, 0}, {390, 2}}));  // at the web view's top

    EXPECT_EQ(b.toolbar()->backgroundColor(), Color::whiteColor());
    EXPECT_EQ(button->buttonType(), ButtonType::System);
    EXPECT_EQ(button->currentTitle(), "back");
    EXPECT_EQ(b.titleLabel()->text(), std::nullopt);
    EXPECT_EQ(b.progressView()->trackTintColor(), Color::clearColor());
    EXPECT_EQ(b.progressView()->progressTintColor(), Color::blueColor());
    const std::vector<const View*> created = {b.toolbar().get(), b.titleLabel().get(), button.get(),
                                              b.webView().get(), b.progressView().get()};
    for (const View* v : created)
        EXPECT_FALSE(v->translatesAutoresizingMaskIntoConstraints());
    ASSERT_EQ(b.webView()->gestureRecognizers().size(), 1u);
    EXPECT_EQ(
        std::dynamic_pointer_cast<SwipeGestureRecognizer>(b.webView()->gestureRecognizers()[0])
            ->direction(),
        kSwipeDirectionRight);
    EXPECT_EQ(b.webView()->observerCount("estimatedProgress"), 1u);
}

TEST_F(BrowserTest, OtherDevicesAndTurningTheDeviceAfterwards) {
    ASSERT_TRUE(ScreenDriver::selectProfile("iPhone SE"));  // a 20-point status bar, 375 x 667
    open("https://example.com/");
    auto& b = browser();
    EXPECT_EQ(b.toolbar()->frame(), (Rect{{0, 20}, {375, 44}}));
    EXPECT_EQ(b.webView()->frame(), (Rect{{0, 64}, {375, 603}}));
    // The status bar's height was read once, at opening: turning keeps the bar where it was
    // and stretches everything across the new width.
    ScreenDriver::rotate(InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(b.toolbar()->frame(), (Rect{{0, 20}, {667, 44}}));
    EXPECT_EQ(b.titleLabel()->frame().size.width, 533.6);
    EXPECT_EQ(b.webView()->frame(), (Rect{{0, 64}, {667, 311}}));
    EXPECT_EQ(b.progressView()->frame(), (Rect{{0, 0}, {667, 2}}));
    // Opened in landscape, where the phone hides its status bar, the bar sits at the top.
    open("https://example.com/");
    EXPECT_EQ(b.toolbar()->frame(), (Rect{{0, 0}, {667, 44}}));
}

TEST_F(BrowserTest, PagesStartFinishAndPutTheirTitleInTheBar) {
    visit("https://example.com/news", "Example News");
    auto& b = browser();
    EXPECT_EQ(b.titleLabel()->text(), "Example News");
    EXPECT_EQ(b.webView()->url()->absoluteString(), "https://example.com/news");
    // A page without a title empties the label.
    ASSERT_TRUE(WebDriver::clickLink("https://example.com/untitled"));
    ASSERT_TRUE(WebDriver::started());
    ASSERT_TRUE(WebDriver::finished(""));
    EXPECT_EQ(b.titleLabel()->text(), "");
    // Failures are not reported: the title stays, the line stops where it is.
    ASSERT_TRUE(WebDriver::clickLink("https://example.com/slow"));
    ASSERT_TRUE(WebDriver::started());
    ASSERT_TRUE(WebDriver::progress(0.4));
    ASSERT_TRUE(WebDriver::failed());
    EXPECT_FLOAT_EQ(b.progressView()->progress(), 0.4f);
    EXPECT_EQ(b.progressView()->alpha(), 1);
    EXPECT_TRUE(opened().empty());
}

TEST_F(BrowserTest, TheBarFollowsTheTitleOfThePageOnScreenOnceItFinished) {
    visit("https://example.com/news", "Example News");
    auto& b = browser();
    // A title reported after the load finished, or set later by the page, reaches the bar.
    ASSERT_TRUE(WebDriver::titleChanged("Late Title"));
    EXPECT_EQ(b.titleLabel()->text(), "Late Title");
    // While the next page loads, the bar keeps the title of the last finished page.
    ASSERT_TRUE(WebDriver::clickLink("https://example.com/next"));
    ASSERT_TRUE(WebDriver::started());
    ASSERT_TRUE(WebDriver::titleChanged("Next (loading)"));
    EXPECT_EQ(b.titleLabel()->text(), "Late Title");
    ASSERT_TRUE(WebDriver::finished("Next"));
    EXPECT_EQ(b.titleLabel()->text(), "Next");
}

struct SchemeCase {
    const char* url;
    bool inside;  // loads in the browser, else handed to the system
};

class SchemePolicy : public BrowserTest, public ::testing::WithParamInterface<SchemeCase> {};

TEST_P(SchemePolicy, OnlyLowerCaseHttpAndHttpsStayInside) {
    const auto& c = GetParam();
    visit("https://example.com/start", "Start");
    // A link on the page.
    ASSERT_TRUE(WebDriver::clickLink(c.url));
    if (c.inside) {
        EXPECT_EQ(loadedAddress(), c.url);
        EXPECT_TRUE(opened().empty());
    } else {
        EXPECT_FALSE(WebDriver::webView()->hasPendingNavigation());
        EXPECT_EQ(opened(), handedOver(c.url));
        EXPECT_EQ(browser().webView()->url()->absoluteString(), "https://example.com/start");
        EXPECT_EQ(browser().titleLabel()->text(), "Start");  // the page stays where it was
    }
    // The first load passes the same test; a refused one leaves the browser open and empty.
    talvor::HeadlessUrlOpener::clear();
    open(c.url);
    if (c.inside) {
        EXPECT_EQ(loadedAddress(), c.url);
    } else {
        EXPECT_EQ(opened(), handedOver(c.url));
        EXPECT_FALSE(WebDriver::started());
        EXPECT_NE(browser().webView(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SchemePolicy,
    ::testing::Values(
        SchemeCase{"http://example.com/a", true}, SchemeCase{"https://example.com/a", true},
        SchemeCase{"HTTP://example.com/a", false},  // the test is case-sensitive
        SchemeCase{"Https://example.com/a", false}, SchemeCase{"HTTPS://EXAMPLE.COM/", false},
        SchemeCase{"httpx://example.com/", false},
        SchemeCase{"http:example.com", false},  // no "//" after the scheme
        SchemeCase{"mailto:help@example.com", false}, SchemeCase{"tel:+8613800000000", false},
        SchemeCase{"sms:10086", false}, SchemeCase{"itms-apps://itunes.apple.com/app/id1", false},
        SchemeCase{"weixin://dl/business", false}, SchemeCase{"about:blank", false},
        SchemeCase{"data:text/html,hello", false}, SchemeCase{"javascript:void(0)", false},
        SchemeCase{"file:///etc/passwd", false}, SchemeCase{"ftp://example.com/f", false}));

TEST_F(BrowserTest, FramesWithOtherSchemesAreHandedToTheSystemToo) {
    visit("https://example.com/", "Home");
    ASSERT_TRUE(WebDriver::clickLink("about:blank", Target::SubFrame));
    ASSERT_TRUE(WebDriver::clickLink("https://ads.example.com/frame", Target::SubFrame));
    EXPECT_EQ(opened(), (std::vector<std::string>{"about:blank"}));
    EXPECT_FALSE(WebDriver::webView()->hasPendingNavigation());
    // The opener itself refuses local files and addresses without a scheme.
    ASSERT_TRUE(WebDriver::clickLink("file:///etc/passwd"));
    ASSERT_TRUE(WebDriver::clickLink("FILE:///etc/passwd"));
    EXPECT_EQ(opened(), (std::vector<std::string>{"about:blank"}));
    EXPECT_FALSE(talvor::Application::shared().canOpenURL("relative/page.html"));
}

TEST_F(BrowserTest, NewWindowLinksContinueInTheSameBrowser) {
    visit("https://example.com/", "Home");
    auto web = browser().webView();
    ASSERT_TRUE(WebDriver::clickLink("https://example.com/promo", Target::NewWindow));
    EXPECT_EQ(WebDriver::webView(), web);  // no other web view anywhere
    ASSERT_TRUE(WebDriver::started());
    ASSERT_TRUE(WebDriver::finished("Promo"));
    EXPECT_EQ(browser().titleLabel()->text(), "Promo");
    EXPECT_EQ(web->backForwardList().size(), 2u);
    EXPECT_EQ(host()->subviews().size(), 2u);
    // A new-window link to another scheme is refused before any window is thought of.
    ASSERT_TRUE(WebDriver::clickLink("mailto:a@example.com", Target::NewWindow));
    EXPECT_EQ(opened(), (std::vector<std::string>{"mailto:a@example.com"}));
    EXPECT_FALSE(web->hasPendingNavigation());
}

TEST_F(BrowserTest, ASwipeGoesBackAPageAndTheBarsButtonCloses) {
    visit("https://example.com/a", "A");
    ASSERT_TRUE(WebDriver::clickLink("https://example.com/b"));
    ASSERT_TRUE(WebDriver::started());
    ASSERT_TRUE(WebDriver::finished("B"));

    ASSERT_TRUE(WebDriver::swipe());
    ASSERT_TRUE(WebDriver::started());
    ASSERT_TRUE(WebDriver::finished(std::nullopt));
    EXPECT_EQ(browser().titleLabel()->text(), "A");
    EXPECT_EQ(browser().webView()->currentItemIndex(), 0);
    EXPECT_TRUE(WebDriver::swipe());  // at the first page: nothing to go back to
    EXPECT_FALSE(WebDriver::started());

    // The "back" button does not go back: it closes.
    auto web = browser().webView();
    ASSERT_TRUE(TouchDriver::tapButton("back"));
    auto& b = browser();
    EXPECT_EQ(b.webView(), nullptr);
    EXPECT_EQ(b.toolbar(), nullptr);
    EXPECT_EQ(b.titleLabel(), nullptr);
    EXPECT_EQ(b.progressView(), nullptr);
    EXPECT_TRUE(host()->subviews().empty());
    EXPECT_TRUE(host()->constraints().empty());  // they named the removed views
    EXPECT_EQ(web->navigationDelegate(), nullptr);
    EXPECT_EQ(web->UIDelegate(), nullptr);
    EXPECT_TRUE(web->gestureRecognizers().empty());
    EXPECT_EQ(web->observerCount("estimatedProgress"), 0u);
    EXPECT_EQ(web->currentItemIndex(), 0);
    drain();
    EXPECT_TRUE(opened().empty());  // the blank page loaded while closing never asked
    EXPECT_EQ(WebDriver::webView(), nullptr);
    EXPECT_FALSE(WebDriver::swipe());
}

TEST_F(BrowserTest, OpeningAgainStartsAFreshBrowserWithAFreshHistory) {
    visit("https://example.com/a", "A");
    ASSERT_TRUE(WebDriver::clickLink("https://example.com/b"));
    ASSERT_TRUE(WebDriver::finished("B"));
    std::weak_ptr<WebView> first = browser().webView();
    std::weak_ptr<View> firstBar = browser().toolbar();

    // While open.
    open("https://example.org/");
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(firstBar.expired());
    EXPECT_EQ(host()->subviews().size(), 2u);
    EXPECT_EQ(host()->constraints().size(), 8u);  // four for the bar, four for the web view
    auto web = browser().webView();
    EXPECT_EQ(loadedAddress(), "https://example.org/");
    EXPECT_EQ(web->backForwardList().size(), 1u);
    EXPECT_FALSE(web->canGoBack());

    // After closing with the button.
    ASSERT_TRUE(TouchDriver::tapButton("back"));
    visit("https://example.net/", "Net");
    EXPECT_NE(browser().webView(), web);
    EXPECT_EQ(browser().webView()->backForwardList().size(), 1u);
    EXPECT_EQ(browser().titleLabel()->text(), "Net");
    EXPECT_EQ(browser().webView()->frame(), (Rect{{0, 91}, {390, 753}}));
}

TEST_F(BrowserTest, TwoOpensInOneTurnLeaveOnlyTheSecondToBeDecided) {
    TalvorIOS_WebView_Open("mailto:first@example.com");
    TalvorIOS_WebView_Open("https://example.com/second");
    drain();
    EXPECT_TRUE(opened().empty());
    EXPECT_EQ(loadedAddress(), "https://example.com/second");
}

TEST_F(BrowserTest, TheProgressLineFadesAfterAFullLoadInVirtualTime) {
    talvor::testing::ManualClock clock;
    open("https://example.com/");
    auto bar = browser().progressView();
    ASSERT_TRUE(WebDriver::started());
    ASSERT_TRUE(WebDriver::progress(0.3));
    EXPECT_FLOAT_EQ(bar->progress(), 0.3f);
    EXPECT_TRUE(bar->lastChangeAnimated());
    EXPECT_EQ(bar->presentationAlpha(), 1);

    ASSERT_TRUE(WebDriver::finished("Home"));  // progress 1.0
    EXPECT_EQ(bar->progress(), 1.0f);
    EXPECT_EQ(bar->presentationAlpha(), 1);
    clock.advance(600ms);
    EXPECT_EQ(bar->presentationAlpha(), 1);  // the delay
    clock.advance(300ms);
    EXPECT_GT(bar->presentationAlpha(), 0);
    EXPECT_LT(bar->presentationAlpha(), 0.5);  // ease-out
    EXPECT_EQ(bar->progress(), 1.0f);
    clock.advance(300ms);  // 0.6 s + 0.6 s
    EXPECT_EQ(bar->alpha(), 0);
    EXPECT_EQ(bar->presentationAlpha(), 0);
    EXPECT_EQ(bar->progress(), 0.0f);  // reset when the fade completed
    EXPECT_FALSE(bar->lastChangeAnimated());

    // The next load's first progress shows the line again at once.
    ASSERT_TRUE(WebDriver::clickLink("https://example.com/next"));
    ASSERT_TRUE(WebDriver::started());
    ASSERT_TRUE(WebDriver::progress(0.1));
    EXPECT_EQ(bar->alpha(), 1);
    EXPECT_EQ(bar->presentationAlpha(), 1);
    EXPECT_FLOAT_EQ(bar->progress(), 0.1f);
}

TEST_F(BrowserTest, AFadeThatEndsAfterTheBrowserWasRebuiltLeavesTheNewLineAlone) {
    talvor::testing::ManualClock clock;
    visit("https://example.com/", "Home");
    open("https://example.com/again");
    ASSERT_TRUE(WebDriver::started());
    ASSERT_TRUE(WebDriver::progress(0.5));
    clock.advance(2s);
    EXPECT_FLOAT_EQ(browser().progressView()->progress(), 0.5f);
    EXPECT_EQ(browser().progressView()->presentationAlpha(), 1);
}

TEST_F(BrowserTest, TheAddressIsEncodedOnlyWhenItHoldsAThreeByteCharacter) {
    struct Case {
        const char* in;
        const char* loaded;  // "" when the parser refuses it and the browser shows no page
    };
    const Case cases[] = {
        {"https://example.com/search?q=中文", "https://example.com/search?q=%E4%B8%AD%E6%96%87"},
        {"https://example.com/Привет", ""},  // Cyrillic is two bytes: unencoded, refused
        {"https://example.com/café", ""},
        {"https://example.com/Привет/中",
         "https://example.com/%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82/%E4%B8%AD"},
        {"https://example.com/a b", ""},  // a bare space, nothing to encode for: refused
        {"https://example.com/搜 索?q=%41", "https://example.com/%E6%90%9C%20%E7%B4%A2?q=%2541"},
        {"https://example.com/😀", ""},  // surrogate halves are not three-byte characters
        {"https://example.com/😀中", "https://example.com/%F0%9F%98%80%E4%B8%AD"},
        {"https://example.com/a%20b", "https://example.com/a%20b"},  // escapes kept as given
        {"https://example.com/€", "https://example.com/%E2%82%AC"},
        {"https://例子.中国/", "https://%E4%BE%8B%E5%AD%90.%E4%B8%AD%E5%9B%BD/"},
        {"", ""},
    };
    for (const auto& c : cases) {
        open(c.in);
        ASSERT_NE(browser().webView(), nullptr) << c.in;  // the bar and button work either way
        EXPECT_EQ(loadedAddress(), c.loaded) << c.in;
    }
    EXPECT_TRUE(opened().empty());
    EXPECT_TRUE(TouchDriver::tapButton("back"));
}

TEST_F(BrowserTest, LongAddressesLoadWhole) {
    const std::string ascii = "https://example.com/?q=" + std::string(64 * 1024, 'a');
    open(ascii.c_str());
    EXPECT_EQ(loadedAddress(), ascii);
    std::string wide = "https://example.com/?q=";
    for (int i = 0; i < 64 * 1024 / 3; ++i)
        wide += "中";
    open(wide.c_str());
    EXPECT_EQ(loadedAddress().size(), 23 + 9 * (64 * 1024 / 3));
}

TEST_F(BrowserTest, NothingHappensWithoutATextOrWithoutAScreenToShowItOn) {
    TalvorIOS_WebView_Open(nullptr);
    TalvorIOS_WebView_Open("https://example.com/\xE4\xB8");  // not UTF-8: no text
    TalvorIOS_WebView_Open("https://example.com/\xC0\xAF");  // an overlong form
    drain();
    EXPECT_EQ(browser().webView(), nullptr);
    EXPECT_TRUE(host()->subviews().empty());

    visit("https://example.com/", "Home");
    TalvorIOS_WebView_Open(nullptr);  // an open browser stays as it is
    EXPECT_EQ(browser().titleLabel()->text(), "Home");

    ASSERT_TRUE(TouchDriver::tapButton("back"));
    window->setRootViewController(nullptr);
    open("https://example.com/");
    EXPECT_EQ(browser().webView(), nullptr);
    window->setRootViewController(controller);
    window.reset();  // no key window at all
    open("https://example.com/");
    EXPECT_EQ(browser().webView(), nullptr);
    EXPECT_TRUE(controller->view()->subviews().empty());
}

TEST(BrowserCharacterTest, CountsTheUnitsThatTakeThreeBytes) {
    struct Case {
        const char* text;
        bool three;
    };
    const Case cases[] = {
        {"", false},
        {"https://example.com/?q=abc", false},
        {"\xDF\xBF", false},            // U+07FF, the last two-byte character
        {"\xE0\xA0\x80", true},         // U+0800, the first three-byte one
        {"café Ελλάδα Привет", false},  // accented Latin, Greek, Cyrillic: two bytes
        {"中", true},
        {"カタカナ", true},
        {"한국어", true},
        {"हिन्दी", true},
        {"€", true},
        {"\xEF\xBF\xBF", true},  // U+FFFF
        {"😀", false},            // a surrogate pair: neither half counts
        {"😀😁 𠀀", false},        // a supplementary ideograph as well
        {"😀中", true},
        {"\xE4\xB8", false},      // a cut-off character counts as nothing
        {"\xED\xA0\x80", false},  // an encoded surrogate half is no character
        {"\xFF\xFE\xE4\xB8\xAD", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZV_WKView::getInstence()->isHasChineseChar(c.text), c.three) << c.text;
}

}  // namespace
