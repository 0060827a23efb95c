// Acts as the user and the system for the device services: identifiers and tracking permission,
// the key store's failures, the pasteboard. Used by tests and the console game.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/security/KeyStore.h"
#include "platform/system/Device.h"

namespace talvor::person {

class DeviceDriver {
  public:
    // The advertising identifier the advertiser would hand out once tracking is granted.
    static void setAdvertisingIdentifier(std::string_view uuidText);
    static void removeAdvertisingIdentifier();
    static void setTrackingAuthorized(bool granted);

    // Replace the machine-derived vendor identifier, or make none available (as before the
    // first unlock after a restart); restoreVendorIdentifier goes back to the derived one.
    static void setVendorIdentifier(std::string_view uuidText);
    static void makeVendorIdentifierUnavailable();
    static void restoreVendorIdentifier();

    // Every key-store call fails with `status` (errSecInteractionNotAllowed: the device is locked).
    static void failKeyStore(OSStatus status = errSecInteractionNotAllowed);
    static void failKeyStoreAdditions(OSStatus status = errSecIO);
    static void restoreKeyStore();

    static void setPasteboardText(std::string text);
    static void clearPasteboard();
    static std::optional<std::string> pasteboardText();

    // Back to the defaults: no tracking, all-zero advertising identifier, derived vendor
    // identifier, working key store. Leaves the pasteboard alone.
    static void reset();
};

}  // namespace talvor::person
