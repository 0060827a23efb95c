// Wide objects: the ordered dictionary keeps insertion order and the repeated-key rule (first
// position, last value) whether it is scanned or indexed, through JSON in and out.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Value.h"

using talvor::Dictionary;
using talvor::Value;

namespace {

using Member = std::pair<std::string, std::int64_t>;

// Members as they appear in a message, possibly with repeated keys.
struct WideCase {
    // Used as the gtest parameter name, so it must be a valid test name.
    const char* name;
    // A plain function, not a vector, so the large member lists are built only when their case
    // runs.
    std::vector<Member> (*members)();
};

// Every generated key has this form, so a miss can be tested with a key of the same shape.
std::string keyOf(std::size_t i) {
    return "member" + std::to_string(i);
}

// Key i holds value i, so each value shows which member it came from.
std::vector<Member> distinct(std::size_t n) {
    std::vector<Member> out;
    for (std::size_t i = 0; i < n; ++i)
        out.emplace_back(keyOf(i), static_cast<std::int64_t>(i));
    return out;
}

// What the dictionary must hold: each key once, where it first appeared, with its last value.
std::vector<Member> expectedMembers(const std::vector<Member>& written) {
    std::vector<Member> out;
    std::map<std::string, std::size_t> at;
    for (const auto& [key, value] : written) {
        // emplace keeps the first index, so a repeat only overwrites the value at the first
        // position. For a=1, b=2, a=9 the result is a then b, with a holding 9.
        auto [it, added] = at.emplace(key, out.size());
        if (added)
            out.emplace_back(key, value);
        else
            out[it->second].second = value;
    }
    return out;
}

// Builds the JSON by hand, repeats included, so the parser sees the repeated keys. Only NUL is
// escaped, since no key in these cases holds anything else JSON needs escaped.
std::string jsonObject(const std::vector<Member>& members) {
    std::string text = "{";
    for (const auto& [key, value] : members) {
        // The text starts as the lone brace, so a longer text already holds a member and needs a
        // comma.
        if (text.size() > 1) text += ',';
        text += '"';
        for (char c : key)
            text += c == '\0' ? std::string("\\u0000") : std::string(1, c);
        text += "\":" + std::to_string(value);
    }
    return text + "}";
}

// Reads members in iteration order. A value that is not an integer shows as -1, which no case
// writes.
std::vector<Member> contents(const Dictionary& d) {
    std::vector<Member> out;
    for (const auto& [key, value] : d)
        out.emplace_back(key, value.integer().value_or(-1));
    return out;
}

class WideObject : public ::testing::TestWithParam<WideCase> {};

TEST_P(WideObject, ParsesInOrderWithTheLastValueOfARepeatedKey) {
    const std::vector<Member> written = GetParam().members();
    const std::vector<Member> expected = expectedMembers(written);

    // The same member list goes through the parser, find, the writer and set, and each must agree
    // with expectedMembers.
    auto parsed = talvor::json::parse(jsonObject(written));
    ASSERT_TRUE(parsed);
    ASSERT_TRUE(parsed->dictionary());
    const Dictionary& d = *parsed->dictionary();
    EXPECT_EQ(contents(d), expected);
    for (const auto& [key, value] : expected) {
        const Value* found = d.find(key);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(*found, Value(value)) << key;
    }
    EXPECT_EQ(d.find("absent"), nullptr);
    // keyOf(written.size() + 1) is never among the written keys in any case, so this is a miss
    // with the shape of a real key.
    EXPECT_EQ(d.find(keyOf(written.size() + 1)), nullptr);
    // Written back in the same order, each key once.
    std::string expectedJson = jsonObject(expected);
    EXPECT_EQ(talvor::json::write(*parsed, false), expectedJson);

    // Built member by member, the same.
    Dictionary built;
    // set on an existing key must behave like a repeated key in JSON: it keeps the first position
    // and takes the new value.
    for (const auto& [key, value] : written)
        built.set(key, Value(value));
    EXPECT_EQ(contents(built), expected);
    EXPECT_EQ(built, d);
}

// The first two cases sit either side of Dictionary::kIndexedFrom. The others repeat keys at
// different points and in different amounts.
INSTANTIATE_TEST_SUITE_P(
    Platform, WideObject,
    ::testing::Values(
        WideCase{"BelowTheIndex", [] { return distinct(Dictionary::kIndexedFrom - 1); }},
        WideCase{"AtTheIndex", [] { return distinct(Dictionary::kIndexedFrom); }},
        WideCase{"HundredThousand", [] { return distinct(100000); }},
        WideCase{"RepeatAfterTheIndexIsBuilt",
                 [] {
                     // The first keys come back once the dictionary is indexed.
                     auto m = distinct(Dictionary::kIndexedFrom + 3);
                     // These three repeats come after kIndexedFrom + 3 distinct members. Each must
                     // overwrite in place: key 0 becomes 1000 and stays first.
                     m.emplace_back(keyOf(0), 1000);
                     m.emplace_back(keyOf(Dictionary::kIndexedFrom - 1), 1001);
                     m.emplace_back(keyOf(Dictionary::kIndexedFrom + 2), 1002);
                     return m;
                 }},
        WideCase{"EveryKeyTwiceInReverse",
                 [] {
                     auto m = distinct(20000);
                     // i runs from 19999 down to 0. Positions stay ascending from the first pass,
                     // while every value becomes i + 50000 from the second.
                     for (std::size_t i = 20000; i-- > 0;)
                         m.emplace_back(keyOf(i), static_cast<std::int64_t>(i) + 50000);
                     return m;
                 }},
        WideCase{"OneKeyManyTimes",
                 [] {
                     std::vector<Member> m;
                     // The result is one member, "same", holding 4999.
                     for (int i = 0; i < 5000; ++i)
                         m.emplace_back("same", i);
                     return m;
                 }},
        WideCase{"RepeatsInterleavedThroughGrowth",
                 [] {
                     // Every tenth member repeats an earlier key while the index keeps growing.
                     std::vector<Member> m;
                     for (std::size_t i = 0; i < 30000; ++i) {
                         m.emplace_back(keyOf(i), static_cast<std::int64_t>(i));
                         // i / 2 is always below i, so the key repeated is already present. At i =
                         // 9, key 4 takes -9; at i = 19, key 9 takes -19.
                         if (i % 10 == 9)
                             m.emplace_back(keyOf(i / 2), -static_cast<std::int64_t>(i));
                     }
                     return m;
                 }},
        WideCase{"EmptyAndNulKeys",
                 [] {
                     auto m = distinct(40);
                     // The empty key and "a\0b" must be kept apart from "a". Their repeats take 4
                     // and 5 but stay at positions 40 and 41, with "a" at 42.
                     m.emplace_back("", 1);
                     m.emplace_back(std::string("a\0b", 3), 2);
                     m.emplace_back("a", 3);
                     m.emplace_back(std::string("a\0b", 3), 4);
                     m.emplace_back("", 5);
                     return m;
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WideDictionary, EraseKeepsOrderAndLookupAcrossTheIndexThreshold) {
    Dictionary d;
    std::vector<Member> expected = distinct(1000);
    for (const auto& [key, value] : expected)
        d.set(key, Value(value));
    // Erase from the front, the back and the middle in turn until only a few members are left.
    for (int step = 0; expected.size() > 3; ++step) {
        // The erased position cycles through front, back and middle, so erasing is tested at every
        // place in the order.
        const std::size_t i = step % 3 == 0   ? 0
                              : step % 3 == 1 ? expected.size() - 1
                                              : expected.size() / 2;
        ASSERT_TRUE(d.erase(expected[i].first));
        // A second erase of the same key must report that nothing was removed.
        EXPECT_FALSE(d.erase(expected[i].first));
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(i));
        // A full check costs a pass over all members. It runs when the size is a multiple of 97,
        // and on every step once the size falls to kIndexedFrom + 1 or below, so shrinking through
        // the threshold is covered.
        if (expected.size() % 97 == 0 || expected.size() <= Dictionary::kIndexedFrom + 1) {
            ASSERT_EQ(contents(d), expected);
            for (const auto& [key, value] : expected) {
                const Value* found = d.find(key);
                ASSERT_NE(found, nullptr) << key;
                ASSERT_EQ(*found, Value(value)) << key;
            }
        }
    }
    // Members added after erasing go last, and the erased keys can come back.
    d.set(keyOf(0), Value(7));
    // Step 0 erased key 0, so setting it again appends it last. expected[0] is still present, so
    // its value changes in place.
    d.set(expected[0].first, Value(8));
    expected.emplace_back(keyOf(0), 7);
    expected[0].second = 8;
    EXPECT_EQ(contents(d), expected);
}

// Changes to the copy must not reach the original, and moving must keep all members.
TEST(WideDictionary, CopiesAreIndependent) {
    Dictionary original;
    for (const auto& [key, value] : distinct(100))
        original.set(key, Value(value));
    Dictionary copy = original;
    copy.set(keyOf(5), Value(-5));
    copy.set("extra", Value(1));
    EXPECT_TRUE(copy.erase(keyOf(50)));
    EXPECT_EQ(*original.find(keyOf(5)), Value(5));
    EXPECT_NE(original.find(keyOf(50)), nullptr);
    EXPECT_EQ(original.find("extra"), nullptr);
    EXPECT_EQ(*copy.find(keyOf(5)), Value(-5));
    EXPECT_EQ(copy.find(keyOf(50)), nullptr);
    EXPECT_EQ(*copy.find(keyOf(99)), Value(99));
    Dictionary moved = std::move(copy);
    EXPECT_EQ(*moved.find("extra"), Value(1));
    // 100 originals, plus "extra", minus the erased key 50, leaves 100.
    EXPECT_EQ(moved.size(), 100u);
}

TEST(WideDictionary, EqualityIgnoresOrder) {
    Dictionary forward, backward;
    for (std::size_t i = 0; i < 50; ++i) {
        forward.set(keyOf(i), Value(static_cast<std::int64_t>(i)));
        backward.set(keyOf(49 - i), Value(static_cast<std::int64_t>(49 - i)));
    }
    // The same members set in opposite orders compare equal. A single changed value makes them
    // unequal.
    EXPECT_EQ(forward, backward);
    backward.set(keyOf(3), Value(-3));
    EXPECT_NE(forward, backward);
}

}  // namespace
