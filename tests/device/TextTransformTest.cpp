/*
 * Checks the device plugin's string helpers and its application-information readers. The string
 * helpers cover MD5 hex digests, keyed encryption to base64 and back, and the bundle identifier as
 * the default key. The application readers cover the Info dictionary and a minute-precision time
 * string. The cipher cases run as a parameterised suite, each giving a plain text with the base64
 * length its cipher must have. The time tests set a ManualClock, so every reading is fixed and a
 * step across a minute, day or year boundary can be traced exactly.
 */
#include <gtest/gtest.h>

#include "platform/person/ManualClock.h"
#include "plugin/device/ZV_DeviceTool.h"
#include "plugin/device/ZV_NStringHelper.h"
#include "support/ChildProcess.h"
#include "support/TestApp.h"

namespace {

TEST(TextTransforms, Md5IsLowerCaseHex) {
    EXPECT_EQ(ZV_NStringHelper::ZV_MD5(""), "d41d8cd98f00b204e9800998ecf8427e");
    // The last case shows that hashing stops at the first NUL byte: seven bytes with an embedded
    // NUL hash the same as "abc".
    EXPECT_EQ(ZV_NStringHelper::ZV_MD5("agent-007"), "210622a527714ecfe0865521811a1037");
    EXPECT_EQ(ZV_NStringHelper::ZV_MD5(std::string("abc\0def", 7)),
              ZV_NStringHelper::ZV_MD5("abc"));
}

// One parameter set: the plain text and the exact base64 length its cipher must have.
struct CipherCase {
    const char* plain;
    std::size_t base64Length;
};

class AesRoundTrip : public ::testing::TestWithParam<CipherCase> {};

// Each case must round-trip under the same key and must not give the plain text back under a
// different key.
TEST_P(AesRoundTrip, DecryptsWithTheSameKeyOnly) {
    auto cipher = ZV_NStringHelper::ZV_Encrypt_sKey(std::string(GetParam().plain), "key");
    ASSERT_TRUE(cipher);
    EXPECT_EQ(cipher->size(), GetParam().base64Length);
    EXPECT_EQ(ZV_NStringHelper::ZV_Decrypt_sKey(cipher, "key"), GetParam().plain);
    EXPECT_NE(ZV_NStringHelper::ZV_Decrypt_sKey(cipher, "other key"), GetParam().plain);
}

// By the openssl command below, this is AES with padding, which always adds at least one byte.
// Texts of up to 15 bytes fill one 16-byte block, whose base64 is 24 characters. "中文 text" is 6+5
// = 11 UTF-8 bytes, so it fits one block. Exactly 16 bytes gain a whole padding block, giving 32
// bytes and 44 characters.
INSTANTIATE_TEST_SUITE_P(Device, AesRoundTrip,
                         ::testing::Values(CipherCase{"", 24}, CipherCase{"0123456789abcdef", 44},
                                           CipherCase{"209912312359", 24},
                                           CipherCase{"中文 text", 24}));

// The 32 hex characters of the key's MD5 digest are themselves the 32 key bytes, hence aes-256.
// ECB with no salt or IV makes the output deterministic, so it can be compared exactly.
TEST(TextTransforms, MatchesTheOpensslCommandLine) {
    // key=$(printf agent-007 | md5sum | cut -c1-32)
    // printf 209912312359 | openssl enc -aes-256-ecb -nosalt -base64 -A -K $(printf $key | xxd -p)
    EXPECT_EQ(ZV_NStringHelper::ZV_Encrypt_sKey(std::string("209912312359"), "agent-007"),
              "d5bOeH5OQktjDRg6RuPyZQ==");
    // Spaces and line breaks inside the base64 input are ignored when decoding.
    EXPECT_EQ(
        ZV_NStringHelper::ZV_Decrypt_sKey(std::string("d5bO eH5O\nQktjDRg6RuPyZQ=="), "agent-007"),
        "209912312359");
}

// A missing text or missing key fails encryption. Decryption fails on an empty input or on
// non-base64 characters. It also fails on "AAAA", whose four base64 characters give three bytes,
// short of one 16-byte block.
TEST(TextTransforms, FailuresGiveNothing) {
    EXPECT_EQ(ZV_NStringHelper::ZV_Encrypt_sKey(std::nullopt, "k"), std::nullopt);
    EXPECT_EQ(ZV_NStringHelper::ZV_Encrypt_sKey(std::string("x"), std::nullopt), std::nullopt);
    EXPECT_EQ(ZV_NStringHelper::ZV_Decrypt_sKey(std::string(""), "k"), std::nullopt);
    EXPECT_EQ(ZV_NStringHelper::ZV_Decrypt_sKey(std::string("not base64!"), "k"), std::nullopt);
    EXPECT_EQ(ZV_NStringHelper::ZV_Decrypt_sKey(std::string("AAAA"), "k"), std::nullopt);
}

// With no key given, encryption uses the running app's bundle identifier, which for the default
// TestApp is com.talvor.testgame.
TEST(TextTransforms, BundleIdentifierIsTheDefaultKey) {
    talvor::testing::TestApp app;
    auto cipher = ZV_NStringHelper::ZV_Encrypt(std::string("secret"));
    EXPECT_EQ(cipher,
              ZV_NStringHelper::ZV_Encrypt_sKey(std::string("secret"), "com.talvor.testgame"));
    EXPECT_EQ(ZV_NStringHelper::ZV_Decrypt(cipher), "secret");
}

// The version reader returns CFBundleVersion, 314, and not the short version string 2.0. A
// CFBundleName alone does not make the app name available.
TEST(ApplicationInformation, ReadsTheUnlocalisedInfoDictionary) {
    talvor::testing::TestApp app(talvor::Dictionary{{"CFBundleIdentifier", "com.talvor.x"},
                                                    {"CFBundleName", "X"},
                                                    {"CFBundleVersion", "314"},
                                                    {"CFBundleShortVersionString", "2.0"}});
    EXPECT_EQ(ZV_DeviceTool::ZV_GetBundleId(), "com.talvor.x");
    EXPECT_EQ(ZV_DeviceTool::ZV_GetVersion(), "314");
    EXPECT_EQ(ZV_DeviceTool::ZV_GetAppName(), std::nullopt);  // no display name configured
}

// The format is year, month, day, hour and minute with seconds dropped, not rounded. 03:04:59 plus
// one second becomes 0305. 23:59 on the last day of 1999 plus one minute rolls every field over to
// 200001010000.
TEST(ApplicationInformation, TimeStringIsThePlatformCalendarsLocalMinute) {
    talvor::testing::TestApp app;
    talvor::testing::ManualClock clock;
    using talvor::testing::localTime;
    clock.setCalendarTime(localTime(2031, 1, 2, 3, 4, 59));
    EXPECT_EQ(ZV_DeviceTool::ZV_GetTimeStr(), "203101020304");
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(ZV_DeviceTool::ZV_GetTimeStr(), "203101020305");
    clock.setCalendarTime(localTime(1999, 12, 31, 23, 59, 0));
    EXPECT_EQ(ZV_DeviceTool::ZV_GetTimeStr(), "199912312359");
    clock.advance(std::chrono::minutes(1));
    EXPECT_EQ(ZV_DeviceTool::ZV_GetTimeStr(), "200001010000");
}

}  // namespace
