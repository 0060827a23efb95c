// The key store: generic-password items kept in one file inside the app's home
// (<home>/Library/Keychains/items.plist, mode 0600, folder 0700, replaced atomically on every
// change). Items are found by class, service and account. Any thread may call; calls are
// serialised within the process and, for changes, across processes by a lock file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace talvor {

using OSStatus = std::int32_t;

inline constexpr OSStatus errSecSuccess = 0;
inline constexpr OSStatus errSecParam = -50;
inline constexpr OSStatus errSecIO = -36;
inline constexpr OSStatus errSecDuplicateItem = -25299;
inline constexpr OSStatus errSecItemNotFound = -25300;
inline constexpr OSStatus errSecInteractionNotAllowed = -25308;  // device locked
inline constexpr OSStatus errSecDecode = -26275;                 // store file unreadable

// Query and attribute keys, and the one item class this store keeps.
inline constexpr std::string_view kSecClass = "class";
inline constexpr std::string_view kSecClassGenericPassword = "genericPassword";
inline constexpr std::string_view kSecAttrService = "service";
inline constexpr std::string_view kSecAttrAccount = "account";
inline constexpr std::string_view kSecReturnData = "returnData";  // boolean
inline constexpr std::string_view kSecValueData = "valueData";    // Data

// Finds the first item matching the query's class, service and account (absent attributes match
// anything). With kSecReturnData true and `result` given, *result receives the item's data.
// errSecItemNotFound when nothing matches; errSecParam for a missing or foreign class.
OSStatus SecItemCopyMatching(const Dictionary& query, Value* result);
// Adds an item with the attributes' service, account and kSecValueData (Data; empty if absent).
// errSecDuplicateItem when an item with the same class, service and account exists. `result`
// receives the data when kSecReturnData is true, and may be null.
OSStatus SecItemAdd(const Dictionary& attributes, Value* result);
// Deletes every matching item; errSecItemNotFound when none matched.
OSStatus SecItemDelete(const Dictionary& query);

class KeyStore {
  public:
    // Where the items live; the folder is created on the first write.
    static std::string storePath();

    // Driver hooks: make every call fail with `status` (for example errSecInteractionNotAllowed
    // while the device is locked), or only additions; nullopt restores normal behaviour.
    static void setInjectedFailure(std::optional<OSStatus> status);
    static void setInjectedAddFailure(std::optional<OSStatus> status);
};

}  // namespace talvor
