// The device's strict address parser and percent-encoding with the query set.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/URL.h"

namespace {

using talvor::CharacterSet;
using talvor::URL;

// One row of the parse table; when `accepted` is false the test stops before reading `scheme` and
// `host`, so the refused rows leave them empty.
struct ParseCase {
    const char* text;
    bool accepted;
    const char* scheme;
    const char* host;
};

class URLParse : public ::testing::TestWithParam<ParseCase> {};

// Each row checks acceptance first, then that an accepted address keeps its text byte for byte, so
// case such as "HTTP" and escapes such as "%E4" come back unchanged.
TEST_P(URLParse, AcceptsWhatTheDeviceAcceptsAndKeepsTheTextAsGiven) {
    const auto& c = GetParam();
    const auto url = URL::URLWithString(c.text);
    // ASSERT ends the row when acceptance differs, so a wrongly refused row never dereferences the
    // empty optional; streaming `c.text` names the failing row.
    ASSERT_EQ(url.has_value(), c.accepted) << c.text;
    if (!url) return;
    EXPECT_EQ(url->absoluteString(), c.text);
    EXPECT_EQ(url->scheme(), c.scheme);
    EXPECT_EQ(url->host(), c.host);
}

INSTANTIATE_TEST_SUITE_P(
    Table, URLParse,
    ::testing::Values(
        ParseCase{"https://example.com/a/b?q=1&r=2#top", true, "https", "example.com"},
        ParseCase{"HTTP://EXAMPLE.com/", true, "HTTP", "EXAMPLE.com"},
        ParseCase{"http://user:pw@host.test:8080/p", true, "http", "host.test"},
        ParseCase{"http://[::1]:8080/", true, "http", "::1"},
        ParseCase{"mailto:help@example.com", true, "mailto", ""},
        ParseCase{"tel:+8613800000000", true, "tel", ""},
        ParseCase{"about:blank", true, "about", ""},
        ParseCase{"data:text/html,hello", true, "data", ""},
        ParseCase{"itms-apps://itunes.apple.com/app/id1", true, "itms-apps", "itunes.apple.com"},
        ParseCase{"news/today.html", true, "", ""},  // relative: no scheme, still an address
        ParseCase{"http://a.test/%E4%B8%AD", true, "http", "a.test"},
        // Refused: nothing, bare characters outside the address set, broken escapes.
        ParseCase{"", false, "", ""}, ParseCase{"https://example.com/a b", false, "", ""},
        ParseCase{" https://example.com/", false, "", ""},
        ParseCase{"https://example.com/\t", false, "", ""},
        ParseCase{"https://example.com/\"q\"", false, "", ""},
        ParseCase{"https://example.com/<b>", false, "", ""},
        ParseCase{"https://example.com/a\\b", false, "", ""},
        ParseCase{"https://example.com/{x}|^`", false, "", ""},
        ParseCase{"https://例子.测试/", false, "", ""},
        ParseCase{"https://example.com/Привет", false, "", ""},
        ParseCase{"https://example.com/%", false, "", ""},
        ParseCase{"https://example.com/%4", false, "", ""},
        ParseCase{"https://example.com/%zz", false, "", ""},
        ParseCase{"https://example.com/#a#b", false, "", ""},
        ParseCase{"https://example.com/[x]", false, "", ""},
        ParseCase{"https://[::1/", false, "", ""}, ParseCase{"https://host:80x/", false, "", ""},
        ParseCase{"https://a@b@c/", false, "", ""}, ParseCase{"1ab:c", false, "", ""},
        ParseCase{":nothing", false, "", ""}));

TEST(URLParseLimits, A64KiBAddressIsParsedWholeAndABadByteAtItsEndStillCounts) {
    std::string text = "https://example.com/?q=" + std::string(64 * 1024, 'a');
    auto url = URL::URLWithString(text);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->absoluteString().size(), text.size());
    // Only the very last byte turns into a space, a character the table refuses, so a parser that
    // stopped early would still accept it.
    text.back() = ' ';
    EXPECT_FALSE(URL::URLWithString(text).has_value());
    EXPECT_FALSE(URL::URLWithString(std::string("https://a.test/\0x", 17)).has_value());
}

TEST(QueryAllowedSet, HoldsExactlyTheQueryCharacters) {
    const std::string expected =
        "!$&'()*+,-./0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~";
    std::string members;
    // Testing all 256 byte values in ascending order builds the members in the same order as
    // `expected`, so one comparison checks both that each listed character is in the set and that
    // no other byte is.
    for (int c = 0; c < 256; ++c) {
        if (CharacterSet::URLQueryAllowedCharacterSet().contains(static_cast<unsigned char>(c)))
            members.push_back(static_cast<char>(c));
    }
    EXPECT_EQ(members, expected);
}

TEST(PercentEncoding, EncodesEveryByteOutsideTheSetInUpperCaseHex) {
    const auto& query = CharacterSet::URLQueryAllowedCharacterSet();
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"https://example.com/a?b=c&d", "https://example.com/a?b=c&d"},
        {"https://example.com/搜索?q=中文 a",
         "https://example.com/%E6%90%9C%E7%B4%A2?q=%E4%B8%AD%E6%96%87%20a"},
        // Existing escapes are encoded again, and so are the fragment and brackets.
        {"https://x.test/%41#f[1]", "https://x.test/%2541%23f%5B1%5D"},
        {"Привет", "%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82"},
        {"😀", "%F0%9F%98%80"},
        {"", ""},
    };
    // The function returns an optional, so each row also checks that valid input gives a value;
    // streaming `c.in` names the failing row.
    for (const auto& c : cases)
        EXPECT_EQ(talvor::stringByAddingPercentEncodingWithAllowedCharacters(c.in, query), c.out)
            << c.in;
    // Text that is no string at all gives nothing.
    EXPECT_FALSE(
        talvor::stringByAddingPercentEncodingWithAllowedCharacters("a\xE4\xB8", query).has_value());
    EXPECT_FALSE(talvor::stringByAddingPercentEncodingWithAllowedCharacters("\xED\xA0\x80", query)
                     .has_value());  // an encoded surrogate half
}

}  // namespace
