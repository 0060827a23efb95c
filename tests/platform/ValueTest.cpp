/*
 * Tests Value's conversions from text to a boolean and an integer, its description text,
 * Dictionary ordering, and the UTF-8 check. Each table row runs the same assertions through a
 * parameterized test. Each Dictionary is built from key/value pairs whose values convert
 * implicitly to Value.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Value.h"

using talvor::Array;
using talvor::Dictionary;
using talvor::Value;

namespace {

// One text input with the boolean and integer that Value must give for it.
struct TextConversion {
    const char* text;
    bool boolValue;
    std::int64_t integer;
};

class TextConversions : public ::testing::TestWithParam<TextConversion> {};

TEST_P(TextConversions, MatchTheDeviceRules) {
    Value v(GetParam().text);
    EXPECT_EQ(v.boolValue(), GetParam().boolValue) << GetParam().text;
    EXPECT_EQ(v.integerValue(), GetParam().integer) << GetParam().text;
}

// The integer rows show the parse: leading spaces and a sign are taken, digits stop at the first
// other character ("  -12abc" gives -12), text starting with a letter gives 0, and a number too
// large for 64 bits clamps to INT64_MAX.
INSTANTIATE_TEST_SUITE_P(
    Platform, TextConversions,
    ::testing::Values(TextConversion{"", false, 0}, TextConversion{"Yes", true, 0},
                      TextConversion{"yes", true, 0}, TextConversion{"true", true, 0},
                      TextConversion{"No", false, 0}, TextConversion{"0", false, 0},
                      TextConversion{"007", true, 7}, TextConversion{"  -12abc", true, -12},
                      TextConversion{"+3", true, 3}, TextConversion{"abc12", false, 0},
                      TextConversion{"99999999999999999999", true, INT64_MAX}));

TEST(Value, DescriptionIsTheGenericObjectFormat) {
    EXPECT_EQ(Value("text").description(), "text");
    EXPECT_EQ(Value(1001).description(), "1001");
    EXPECT_EQ(Value(2.5).description(), "2.5");
    EXPECT_EQ(Value(true).description(), "1");
    EXPECT_EQ(Value().description(), "<null>");
    // Nested entries are indented by four spaces, and a string holding a space is quoted ("Ann
    // Lee") while "7" is not.
    EXPECT_EQ(Value(Dictionary{{"id", "7"}, {"name", "Ann Lee"}}).description(),
              "{\n    id = 7;\n    name = \"Ann Lee\";\n}");
    EXPECT_EQ(Value(Array{1, "a"}).description(), "(\n    1,\n    a\n)");
}

TEST(Value, DictionaryKeepsInsertionOrderAndReplacesInPlace) {
    // Calling set on "b" keeps it first, and the new key "c" goes last, so iteration gives b, a,
    // c.
    Dictionary d{{"b", 1}, {"a", 2}};
    d.set("b", 3);
    d.set("c", 4);
    std::vector<std::string> keys;
    for (const auto& [k, v] : d)
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(*d.find("b"), Value(3));
    EXPECT_TRUE(d.erase("a"));
    EXPECT_FALSE(d.contains("a"));
}

TEST(Value, BooleansAndNumbersStayDistinct) {
    // A boolean never equals the integer 1, and an integer never equals the same double, and a
    // boolean does not count as a number.
    EXPECT_NE(Value(true), Value(1));
    EXPECT_NE(Value(1), Value(1.0));
    EXPECT_TRUE(Value(1.0).isNumber());
    EXPECT_FALSE(Value(true).isNumber());
}

struct Utf8Case {
    std::string bytes;
    bool valid;
};

class Utf8Validation : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Validation, RefusesMalformedSequences) {
    EXPECT_EQ(talvor::isValidUtf8(GetParam().bytes), GetParam().valid);
}

// Each malformed row must be refused on its own; the valid rows cover one to four byte sequences.
INSTANTIATE_TEST_SUITE_P(Platform, Utf8Validation,
                         ::testing::Values(Utf8Case{"plain", true}, Utf8Case{"Zo\xc3\xab", true},
                                           Utf8Case{"\xe4\xb8\xad", true},
                                           Utf8Case{"\xf0\x9f\x98\x80", true},
                                           Utf8Case{"\xc3", false}, Utf8Case{"\xc0\xaf", false},
                                           Utf8Case{"\xed\xa0\x80", false},
                                           Utf8Case{"\xf4\x90\x80\x80", false},
                                           Utf8Case{"\xff", false}));

}  // namespace
