// The device identifier, the build version and the clipboard, through the C exports.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "TalvorIOS.h"
#include "TalvorIOSVersion.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/person/DeviceDriver.h"
#include "platform/person/ScreenDriver.h"
#include "platform/security/KeyStore.h"
#include "platform/system/Device.h"
#include "platform/system/Pasteboard.h"
#include "plugin/device/ZV_DeviceTool.h"
#include "support/ScopedDrivers.h"
#include "support/TestApp.h"

// Passed to posix_spawn so the child sees TALVOR_DEVICE_ID_EXPECTED and the rest of this process's
// environment.
extern char** environ;

namespace {

using talvor::person::DeviceDriver;
using talvor::testing::TestApp;

constexpr const char* kAdvertising = "6D1A2B3C-4D5E-4F60-8172-93A4B5C6D7E8";
// Distinct from kAdvertising, so a call that freshly read the advertiser, instead of the store,
// would show up as a mismatch.
constexpr const char* kOtherAdvertising = "11111111-2222-4333-8444-555555555555";
constexpr const char* kVendor = "ABCDEF01-2345-4678-89AB-CDEF01234567";

// Takes ownership of an export's result.
std::optional<std::string> take(char* text) {
    // A null result becomes nullopt, so a null export can be told apart from empty text. The text
    // is copied before free because the copy must not read freed memory. Every export result
    // passed here must therefore be released with std::free.
    if (!text) return std::nullopt;
    std::string copy(text);
    std::free(text);
    return copy;
}

std::optional<std::string> deviceId() {
    return take(TalvorIOS_GetDeviceID());
}

// Each test gets its own TestApp and ScopedDeviceDriver. Members are built in declaration order
// and torn down in reverse, so the driver lives entirely inside the app's lifetime.
class DeviceIdentifierTest : public ::testing::Test {
  protected:
    // The store file only exists once something was written, so this tells whether a deviceId call
    // persisted its choice.
    bool storeExists() const { return talvor::fs::isFile(talvor::KeyStore::storePath()); }

    TestApp app;
    talvor::testing::ScopedDeviceDriver driver;
};

// With tracking authorized, the first choice is the advertising identifier. Once stored, it wins
// over a changed advertiser and over revoked tracking.
TEST_F(DeviceIdentifierTest, FirstCallWithTrackingStoresTheAdvertisingIdentifier) {
    DeviceDriver::setAdvertisingIdentifier(kAdvertising);
    DeviceDriver::setTrackingAuthorized(true);
    DeviceDriver::setVendorIdentifier(kVendor);
    EXPECT_EQ(deviceId(), kAdvertising);

    // Later calls read the store, whatever the advertiser says now.
    DeviceDriver::setAdvertisingIdentifier(kOtherAdvertising);
    EXPECT_EQ(deviceId(), kAdvertising);
    DeviceDriver::setTrackingAuthorized(false);
    EXPECT_EQ(deviceId(), kAdvertising);

    struct stat st {};
    ASSERT_EQ(::stat(talvor::KeyStore::storePath().c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits, leaving owner read and write only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Unauthorized tracking makes the vendor identifier the choice. Authorizing later does not replace
// the stored value.
TEST_F(DeviceIdentifierTest, WithoutTrackingTheVendorIdentifierIsStored) {
    DeviceDriver::setAdvertisingIdentifier(kAdvertising);
    DeviceDriver::setTrackingAuthorized(false);  // the advertiser hands out all zeros
    DeviceDriver::setVendorIdentifier(kVendor);
    EXPECT_EQ(deviceId(), kVendor);

    DeviceDriver::setTrackingAuthorized(true);
    EXPECT_EQ(deviceId(), kVendor);
}

TEST_F(DeviceIdentifierTest, SystemsBeforeSevenUseTheVendorIdentifier) {
    // The profile must exist, or the test stops here, before any identifier is set.
    ASSERT_TRUE(talvor::person::ScreenDriver::selectProfile("iPhone 4"));
    DeviceDriver::setAdvertisingIdentifier(kAdvertising);
    DeviceDriver::setTrackingAuthorized(true);
    DeviceDriver::setVendorIdentifier(kVendor);
    EXPECT_EQ(deviceId(), kVendor);
}

TEST_F(DeviceIdentifierTest, AnAbsentAdvertisingIdentifierFallsBackToTheVendor) {
    DeviceDriver::removeAdvertisingIdentifier();
    DeviceDriver::setTrackingAuthorized(true);
    DeviceDriver::setVendorIdentifier(kVendor);
    EXPECT_EQ(deviceId(), kVendor);
}

// The service and account below must match what the export looks up, or the seeded item would be
// missed and this test would fail.
TEST_F(DeviceIdentifierTest, StoredItemIsReturnedWithoutReadingAnyIdentifier) {
    const std::string stored = "STORED-IDENTIFIER";
    talvor::Dictionary item{{"class", "genericPassword"},
                            {"service", "com.talvor.ios.deviceidentifier"},
                            {"account", "uuid"},
                            {"valueData", talvor::Data(stored.begin(), stored.end())}};
    ASSERT_EQ(talvor::SecItemAdd(item, nullptr), talvor::errSecSuccess);
    // Neither identifier could be had now: the stored one must come back anyway.
    DeviceDriver::makeVendorIdentifierUnavailable();
    EXPECT_EQ(deviceId(), stored);
}

// Undecodable stored bytes give null rather than falling back to the vendor identifier, even
// though one is available.
TEST_F(DeviceIdentifierTest, StoredBytesThatAreNotUtf8GiveNull) {
    talvor::Dictionary item{{"class", "genericPassword"},
                            {"service", "com.talvor.ios.deviceidentifier"},
                            {"account", "uuid"},
                            {"valueData", talvor::Data{0xff, 0xfe, 0x41}}};
    ASSERT_EQ(talvor::SecItemAdd(item, nullptr), talvor::errSecSuccess);
    DeviceDriver::setVendorIdentifier(kVendor);
    EXPECT_EQ(deviceId(), std::nullopt);
}

TEST_F(DeviceIdentifierTest, LookupFailureGivesNullAndWritesNothing) {
    DeviceDriver::setAdvertisingIdentifier(kAdvertising);
    DeviceDriver::setTrackingAuthorized(true);
    // -1 is an arbitrary status, so any lookup failure, not just known ones, must give null.
    // SCOPED_TRACE labels which status a failure came from.
    for (talvor::OSStatus status : {talvor::errSecInteractionNotAllowed, talvor::errSecIO, -1}) {
        SCOPED_TRACE(status);
        DeviceDriver::failKeyStore(status);
        EXPECT_EQ(deviceId(), std::nullopt);
        EXPECT_FALSE(storeExists());
    }
    // Unlocked again: the next call tries again and stores.
    DeviceDriver::restoreKeyStore();
    EXPECT_EQ(deviceId(), kAdvertising);
    EXPECT_TRUE(storeExists());
}

// With neither identifier available, nothing is stored. A later call with a vendor identifier is
// then free to choose and succeed.
TEST_F(DeviceIdentifierTest, NoIdentifierAtAllGivesNullAndStoresNothing) {
    DeviceDriver::setTrackingAuthorized(false);
    DeviceDriver::makeVendorIdentifierUnavailable();
    EXPECT_EQ(deviceId(), std::nullopt);
    EXPECT_FALSE(storeExists());

    DeviceDriver::setVendorIdentifier(kVendor);
    EXPECT_EQ(deviceId(), kVendor);
}

// The identifier is still handed back when the add fails. Because nothing persisted, the next call
// chooses again and now picks the advertiser.
TEST_F(DeviceIdentifierTest, FailedAddStillReturnsTheIdentifierAndTheNextCallChoosesAgain) {
    DeviceDriver::setVendorIdentifier(kVendor);
    DeviceDriver::failKeyStoreAdditions();
    EXPECT_EQ(deviceId(), kVendor);
    EXPECT_FALSE(storeExists());

    DeviceDriver::restoreKeyStore();
    DeviceDriver::setAdvertisingIdentifier(kAdvertising);
    DeviceDriver::setTrackingAuthorized(true);
    EXPECT_EQ(deviceId(), kAdvertising);
}

// Run only as the child of RecordSurvivesANewProcess, in the same home.
TEST(DeviceIdentifierChild, ReportsTheStoredIdentifier) {
    // Without this variable, set only by the parent below, the test skips. This includes its own
    // ordinary pass in the parent process, which runs earlier since it is defined first.
    const char* expected = std::getenv("TALVOR_DEVICE_ID_EXPECTED");
    if (!expected) GTEST_SKIP() << "runs only as a child process";
    // A fresh choice here would give kOtherAdvertising, so only a record persisted by the parent
    // can yield the expected vendor identifier.
    DeviceDriver::setAdvertisingIdentifier(kOtherAdvertising);
    DeviceDriver::setTrackingAuthorized(true);
    EXPECT_EQ(deviceId(), expected);
}

TEST_F(DeviceIdentifierTest, RecordSurvivesANewProcess) {
    DeviceDriver::setVendorIdentifier(kVendor);
    ASSERT_EQ(deviceId(), kVendor);

    ::setenv("TALVOR_DEVICE_ID_EXPECTED", kVendor, 1);
    // The child is this same test binary, started again through /proc/self/exe. The filter makes
    // it run just the child test.
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=DeviceIdentifierChild.ReportsTheStoredIdentifier";
    // posix_spawn needs a mutable, null-terminated argv, hence char pointers into the strings plus
    // a trailing nullptr.
    std::vector<char*> argv{self.data(), filter.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::unsetenv("TALVOR_DEVICE_ID_EXPECTED");
    ASSERT_TRUE(WIFEXITED(status));
    // gtest exits with 0 only when every selected test passed, so this carries the child's
    // verdict.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The identifier text is 36 characters: dashes at 8, 13, 18 and 23, and uppercase hex elsewhere.
// It parses back to the same value. Derivation is deterministic and changes when either the
// machine key or the vendor changes.
TEST(VendorIdentifier, IsCanonicalStableAndPerVendor) {
    using talvor::Device;
    const auto a = Device::deriveVendorIdentifier("0123456789abcdef", "com.example");
    const std::string text = a.UUIDString();
    ASSERT_EQ(text.size(), 36u);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            EXPECT_EQ(text[i], '-');
        } else {
            EXPECT_TRUE((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'A' && text[i] <= 'F'))
                << text;
        }
    }
    EXPECT_EQ(talvor::UUID::fromString(text), a);
    EXPECT_EQ(Device::deriveVendorIdentifier("0123456789abcdef", "com.example"), a);
    EXPECT_NE(Device::deriveVendorIdentifier("0123456789abcdef", "com.other"), a);
    EXPECT_NE(Device::deriveVendorIdentifier("fedcba9876543210", "com.example"), a);
}

// Only the text after the last dot is removed. A name with no dot, and the empty name, come back
// unchanged.
TEST(VendorIdentifier, VendorIsTheBundleIdentifierWithoutItsLastComponent) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"com.example.game", "com.example"},
        {"com.example.game.beta", "com.example.game"},
        {"game", "game"},
        {"", ""},
    };
    for (const auto& [bundleId, vendor] : cases) {
        EXPECT_EQ(talvor::Device::vendorOfBundleIdentifier(bundleId), vendor) << bundleId;
    }
}

TEST(VendorIdentifier, AppsOfOneVendorShareIt) {
    // Skips where neither machine-id file exists, the condition the skip message names.
    if (!talvor::fs::isFile("/etc/machine-id") && !talvor::fs::isFile("/var/lib/dbus/machine-id")) {
        GTEST_SKIP() << "this machine has no machine-id";
    }
    // identifierForVendor must be non-zero and give the same value on a second call.
    TestApp app;  // com.talvor.testgame
    const auto id = talvor::Device::identifierForVendor();
    ASSERT_TRUE(id.has_value());
    EXPECT_FALSE(id->isZero());
    EXPECT_EQ(talvor::Device::identifierForVendor(), id);
}

class VersionTest : public ::testing::Test {};

TEST_F(VersionTest, IsTheBundleVersion) {
    TestApp app;
    // The default TestApp's bundle is expected to report 42 as its version.
    EXPECT_EQ(take(TalvorIOS_GetVersion()), "42");
}

TEST_F(VersionTest, MissingVersionGivesNull) {
    // A bundle carrying only an identifier has no version, so the export gives null.
    TestApp app(talvor::Dictionary{{"CFBundleIdentifier", "com.talvor.testgame"}});
    EXPECT_EQ(take(TalvorIOS_GetVersion()), std::nullopt);
}

// The library's own version is the version header's, whatever the app's bundle says, and one
// static text: the same pointer every time, never to be freed.
TEST_F(VersionTest, LibraryVersionIsTheHeadersNotTheApps) {
    TestApp app;
    const char* version = TalvorIOS_GetLibraryVersion();
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version, TALVOR_IOS_VERSION_STRING);
    // The version string must be exactly major.minor.patch joined with dots.
    EXPECT_EQ(std::string(version), std::to_string(TALVOR_IOS_VERSION_MAJOR) + "." +
                                        std::to_string(TALVOR_IOS_VERSION_MINOR) + "." +
                                        std::to_string(TALVOR_IOS_VERSION_PATCH));
    // Comparing pointers, not text, proves the same static buffer is returned on each call.
    EXPECT_EQ(TalvorIOS_GetLibraryVersion(), version);
    EXPECT_EQ(take(TalvorIOS_GetVersion()), "42");
    static_assert(TALVOR_IOS_VERSION_NUMBER >= TALVOR_IOS_VERSION_NUM(1, 0, 0));
    // Components compare numerically, not as text: minor 10 must outrank minor 9 even with patch
    // 99.
    static_assert(TALVOR_IOS_VERSION_NUM(1, 10, 0) > TALVOR_IOS_VERSION_NUM(1, 9, 99));
}

// Every bundle the build assembles carries the one version, both as its version and its build.
TEST_F(VersionTest, TheBuildsBundlesCarryTheLibraryVersion) {
    // The empty suffix is the app bundle at TALVOR_APP_DIR itself; the other two are its embedded
    // frameworks.
    for (const char* bundle :
         {"", "/Frameworks/TalvorIOS.framework", "/Frameworks/UnityFramework.framework"}) {
        SCOPED_TRACE(bundle);
        auto info = talvor::plist::readFile(std::string(TALVOR_APP_DIR) + bundle + "/Info.plist");
        ASSERT_TRUE(info && info->dictionary());
        for (const char* key : {"CFBundleShortVersionString", "CFBundleVersion"}) {
            const talvor::Value* value = info->dictionary()->find(key);
            ASSERT_TRUE(value && value->text()) << key;
            EXPECT_EQ(*value->text(), TALVOR_IOS_VERSION_STRING) << key;
        }
    }
}

// An empty pasteboard still gives a non-null allocation, a new one on each call, and each one must
// be freed.
TEST(Clipboard, EmptyGivesAFreshEmptyString) {
    DeviceDriver::clearPasteboard();
    char* first = TalvorIOS_GetTextClipboard();
    char* second = TalvorIOS_GetTextClipboard();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_STREQ(first, "");
    std::free(first);
    std::free(second);
}

TEST(Clipboard, NonTextContentReadsAsEmpty) {
    talvor::person::DeviceDriver::setPasteboardText("old");
    // A non-text item replaces the old text and reads back as empty text, not null.
    talvor::Pasteboard::generalPasteboard().setNonTextItem();
    EXPECT_EQ(take(TalvorIOS_GetTextClipboard()), "");
}

TEST(Clipboard, SetTextReplacesTheContents) {
    DeviceDriver::setPasteboardText("before");
    TalvorIOS_CopyTextToClipboard("邀请码 ABC-123");
    EXPECT_EQ(DeviceDriver::pasteboardText(), "邀请码 ABC-123");
    EXPECT_EQ(take(TalvorIOS_GetTextClipboard()), "邀请码 ABC-123");
    // An empty string is accepted and empties the clipboard, unlike the null below, which is
    // ignored.
    TalvorIOS_CopyTextToClipboard("");
    EXPECT_EQ(take(TalvorIOS_GetTextClipboard()), "");
}

TEST(Clipboard, InvalidUtf8AndNullLeaveThePreviousText) {
    DeviceDriver::setPasteboardText("keep me");
    // Each of these byte strings is not valid UTF-8 and must be rejected without touching the
    // current text.
    for (const char* bad : {"\xff\xfe", "abc\xc3", "\xed\xa0\x80", "\xc0\xaf"}) {
        TalvorIOS_CopyTextToClipboard(bad);
        EXPECT_EQ(take(TalvorIOS_GetTextClipboard()), "keep me");
    }
    TalvorIOS_CopyTextToClipboard(nullptr);
    EXPECT_EQ(take(TalvorIOS_GetTextClipboard()), "keep me");
}

}  // namespace
