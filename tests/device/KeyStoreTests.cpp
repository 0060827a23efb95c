// The file-backed key store: statuses, persistence and protection of what it holds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/foundation/FileSystem.h"
#include "platform/person/DeviceDriver.h"
#include "platform/security/KeyStore.h"
#include "support/ScopedDrivers.h"
#include "support/TestApp.h"

namespace {

using namespace talvor;

// Builds a generic-password query for one fixed service, keyed by account. With returnData set, a
// match hands back the stored bytes.
Dictionary query(std::string account, bool returnData = true) {
    return Dictionary{{std::string(kSecClass), Value(kSecClassGenericPassword)},
                      {std::string(kSecAttrService), "com.example.store"},
                      {std::string(kSecAttrAccount), Value(std::move(account))},
                      {std::string(kSecReturnData), Value(returnData)}};
}

// An item is the query with returnData off, plus the secret's bytes as the value data.
Dictionary item(std::string account, std::string secret) {
    Dictionary d = query(std::move(account), false);
    d.set(std::string(kSecValueData), Value(Data(secret.begin(), secret.end())));
    return d;
}

std::string textOf(const Value& v) {
    // A value that is not data reads as a marker string, so a wrong type fails the comparison
    // instead of crashing.
    return v.data() ? std::string(v.data()->begin(), v.data()->end()) : "<not data>";
}

class KeyStoreTest : public ::testing::Test {
  protected:
    talvor::testing::TestApp app;
    talvor::testing::ScopedDeviceDriver driver;
};

TEST_F(KeyStoreTest, AddThenFindAndTheStatusesOfMissesAndDuplicates) {
    Value found;
    EXPECT_EQ(SecItemCopyMatching(query("a"), &found), errSecItemNotFound);
    ASSERT_EQ(SecItemAdd(item("a", "first"), nullptr), errSecSuccess);
    ASSERT_EQ(SecItemAdd(item("b", "second"), nullptr), errSecSuccess);
    // A second add under the same service and account is refused, and the first secret is kept, as
    // the next find shows.
    EXPECT_EQ(SecItemAdd(item("a", "again"), nullptr), errSecDuplicateItem);

    ASSERT_EQ(SecItemCopyMatching(query("a"), &found), errSecSuccess);
    EXPECT_EQ(textOf(found), "first");
    ASSERT_EQ(SecItemCopyMatching(query("b"), &found), errSecSuccess);
    EXPECT_EQ(textOf(found), "second");
    EXPECT_EQ(SecItemCopyMatching(query("c"), &found), errSecItemNotFound);

    EXPECT_EQ(SecItemDelete(query("a")), errSecSuccess);
    EXPECT_EQ(SecItemCopyMatching(query("a"), &found), errSecItemNotFound);
    // Deleting an item that is already gone reports not-found rather than success.
    EXPECT_EQ(SecItemDelete(query("a")), errSecItemNotFound);
}

TEST_F(KeyStoreTest, QueriesWithoutAGenericPasswordClassAreRejected) {
    Dictionary noClass = query("a");
    // Both the missing class and a class other than generic password are rejected with
    // errSecParam, on find and on add alike.
    noClass.erase(kSecClass);
    Dictionary otherClass = query("a");
    otherClass.set(std::string(kSecClass), "certificate");
    Value found;
    EXPECT_EQ(SecItemCopyMatching(noClass, &found), errSecParam);
    EXPECT_EQ(SecItemAdd(otherClass, nullptr), errSecParam);
}

TEST_F(KeyStoreTest, TheStoreIsPrivateToTheUser) {
    ASSERT_EQ(SecItemAdd(item("a", "secret"), nullptr), errSecSuccess);
    struct stat st {};
    ASSERT_EQ(::stat(KeyStore::storePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The directory holding the store is limited to its owner, 0700, as well as the file itself.
    ASSERT_EQ(::stat(fs::dirName(KeyStore::storePath()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(KeyStoreTest, InjectedFailureAppliesToEveryCallUntilRestored) {
    ASSERT_EQ(SecItemAdd(item("a", "secret"), nullptr), errSecSuccess);
    talvor::person::DeviceDriver::failKeyStore(errSecInteractionNotAllowed);
    Value found;
    EXPECT_EQ(SecItemCopyMatching(query("a"), &found), errSecInteractionNotAllowed);
    EXPECT_EQ(SecItemAdd(item("b", "x"), nullptr), errSecInteractionNotAllowed);
    talvor::person::DeviceDriver::restoreKeyStore();
    EXPECT_EQ(SecItemCopyMatching(query("a"), &found), errSecSuccess);
    // The add attempted during the failure wrote nothing: b is still missing once the store is
    // restored.
    EXPECT_EQ(SecItemCopyMatching(query("b"), &found), errSecItemNotFound);
}

TEST_F(KeyStoreTest, AnUnreadableStoreIsReportedAndNeverOverwritten) {
    fs::makeDirectories(fs::dirName(KeyStore::storePath()), 0700);
    ASSERT_TRUE(fs::writeFileAtomically(KeyStore::storePath(), "not a property list", 0600));
    Value found;
    // A store that cannot be parsed gives errSecDecode for reads and for writes alike.
    EXPECT_EQ(SecItemCopyMatching(query("a"), &found), errSecDecode);
    EXPECT_EQ(SecItemAdd(item("a", "x"), nullptr), errSecDecode);
    // The failed add left the unreadable file byte for byte as it was.
    EXPECT_EQ(fs::readFile(KeyStore::storePath()), "not a property list");
}

}  // namespace
