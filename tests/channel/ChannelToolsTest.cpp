/*
 * Checks the JSON helpers the channel code relies on. getJSONStringFromDictionary turns a Value
 * into one line of JSON, or an empty string when the value cannot be written.
 * getDictionaryFromJSONString parses text back and gives an empty Dictionary whenever parsing
 * fails. Each parameterised case sends its input and expected output through one assertion, while
 * separate tests cover the nesting limits and a full round trip.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/Json.h"
#include "plugin/channel/ChannelTools.h"

using talvor::Array;
using talvor::Dictionary;
using talvor::Value;

namespace {

// One writer case. The lambda at the end of the instantiation turns name into the gtest case
// suffix, so the name must stay alphanumeric.
struct WriteCase {
    const char* name;
    Value value;
    std::string expected;
};

class JsonStringFromValue : public ::testing::TestWithParam<WriteCase> {};

TEST_P(JsonStringFromValue, WritesOneLine) {
    EXPECT_EQ(ChannelTools::getJSONStringFromDictionary(GetParam().value), GetParam().expected);
}

// The expected texts show the writer's form: members separated by two spaces with no line breaks,
// and slashes escaped as \/. A bare top-level scalar, a non-finite number or Data anywhere inside
// gives an empty string.
INSTANTIATE_TEST_SUITE_P(
    Channel, JsonStringFromValue,
    ::testing::Values(
        WriteCase{"Dictionary", Value(Dictionary{{"uid", "7"}, {"ok", true}, {"n", 6}}),
                  R"({  "uid" : "7",  "ok" : true,  "n" : 6})"},
        WriteCase{"LineBreaksInValuesStayEscaped", Value(Dictionary{{"text", "a\nb\r\nc"}}),
                  R"({  "text" : "a\nb\r\nc"})"},
        WriteCase{"SlashIsEscaped", Value(Dictionary{{"url", "http://x/y"}}),
                  R"({  "url" : "http:\/\/x\/y"})"},
        WriteCase{"Nested", Value(Dictionary{{"a", Value(Array{1, Value(), "x"})}}),
                  R"({  "a" : [    1,    null,    "x"  ]})"},
        WriteCase{"EmptyDictionary", Value(Dictionary{}), "{}"},
        WriteCase{"BareString", Value("text"), ""}, WriteCase{"BareNumber", Value(3), ""},
        WriteCase{"NotANumber", Value(Dictionary{{"x", std::nan("")}}), ""},
        WriteCase{"Infinite", Value(Array{HUGE_VAL}), ""},
        WriteCase{"Data", Value(Dictionary{{"d", talvor::Data{1, 2}}}), ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Wraps an empty array kMaxDepth + 10 times, so the value sits ten levels past the limit and the
// writer must refuse it instead of writing a truncated text.
TEST(JsonStringFromValue, RefusesValuesNestedBeyondTheLimit) {
    Value deep = Value(Array{});
    for (int i = 0; i < talvor::json::kMaxDepth + 10; ++i)
        deep = Value(Array{std::move(deep)});
    EXPECT_EQ(ChannelTools::getJSONStringFromDictionary(deep), "");
}

struct ParseCase {
    const char* name;
    talvor::Text text;
    Value expected;
};

class ValueFromJsonString : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ValueFromJsonString, ParsesOrGivesAnEmptyDictionary) {
    EXPECT_EQ(ChannelTools::getDictionaryFromJSONString(GetParam().text), GetParam().expected);
}

// Raw tabs and line breaks inside a string on one line are accepted. A document still invalid
// after that repair, a non-container top level, an absent text or non-JSON all give the empty
// Dictionary.
INSTANTIATE_TEST_SUITE_P(
    Channel, ValueFromJsonString,
    ::testing::Values(
        ParseCase{"Object", R"({"a":1,"b":[true,null,2.5]})",
                  Value(Dictionary{{"a", 1}, {"b", Value(Array{true, Value(), 2.5})}})},
        ParseCase{"Array", "[1,2]", Value(Array{1, 2})},
        ParseCase{"RawTabIsRepaired", "{\"k\":\"a\tb\"}", Value(Dictionary{{"k", "a\tb"}})},
        ParseCase{"RawNewlineIsRepaired", "{\"k\":\"a\nb\"}", Value(Dictionary{{"k", "a\nb"}})},
        ParseCase{"MultiLineBrokenDocumentStaysBroken", "{\"k\":\"a\tb\",\n\"j\":}",
                  Value(Dictionary{})},
        ParseCase{"Absent", std::nullopt, Value(Dictionary{})},
        ParseCase{"NotJson", "abc", Value(Dictionary{})},
        ParseCase{"BareValue", "42", Value(Dictionary{})},
        ParseCase{"KeysKeepTheirOrder", R"({"z":1,"a":2})", Value(Dictionary{{"z", 1}, {"a", 2}})},
        ParseCase{"EscapedSlash", R"({"u":"a\/b"})", Value(Dictionary{{"u", "a/b"}})}),
    [](const auto& info) { return std::string(info.param.name); });

// 100000 brackets would overflow a recursive parser's stack, so the depth limit must refuse them,
// while 100 levels still parse as an array.
TEST(ValueFromJsonString, RefusesDeepNestingWithoutExhaustingTheStack) {
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_EQ(ChannelTools::getDictionaryFromJSONString(deep), Value(Dictionary{}));
    std::string ok = std::string(100, '[') + std::string(100, ']');
    EXPECT_TRUE(ChannelTools::getDictionaryFromJSONString(ok).isArray());
}

// A non-ASCII letter, quotes, a backslash, a slash, a negative integer, 0.1 and false must all
// survive writing and then parsing unchanged.
TEST(ValueFromJsonString, RoundTripsThroughTheWriter) {
    Value original(Dictionary{{"name", "Zoë \"q\" \\ /"}, {"n", -12}, {"r", 0.1}, {"b", false}});
    Value back = ChannelTools::getDictionaryFromJSONString(
        ChannelTools::getJSONStringFromDictionary(original));
    EXPECT_EQ(back, original);
}

}  // namespace
