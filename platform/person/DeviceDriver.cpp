/*
 * Acts as the user and the system for the device services through static forwarders. It covers the
 * shared advertising-identifier manager (identifier and tracking permission), the
 * vendor-identifier override on Device, injected key-store failures and the general pasteboard.
 * reset() restores the first three and leaves the pasteboard as it is.
 */
#include "platform/person/DeviceDriver.h"

#include "platform/system/Pasteboard.h"

namespace talvor::person {

void DeviceDriver::setAdvertisingIdentifier(std::string_view uuidText) {
    // Text that does not parse as a UUID sets a default-constructed UUID instead of failing.
    AdvertisingIdentifierManager::sharedManager().setAdvertisingIdentifier(
        UUID::fromString(uuidText).value_or(UUID{}));
}

void DeviceDriver::removeAdvertisingIdentifier() {
    // nullopt means no identifier at all, which is not the same as a default UUID.
    AdvertisingIdentifierManager::sharedManager().setAdvertisingIdentifier(std::nullopt);
}

void DeviceDriver::setTrackingAuthorized(bool granted) {
    AdvertisingIdentifierManager::sharedManager().setTrackingAuthorized(granted);
}

void DeviceDriver::setVendorIdentifier(std::string_view uuidText) {
    Device::overrideVendorIdentifier(UUID::fromString(uuidText).value_or(UUID{}));
}

void DeviceDriver::makeVendorIdentifierUnavailable() {
    // An override of nullopt makes the identifier unavailable. Clearing the override instead goes
    // back to the derived identifier.
    Device::overrideVendorIdentifier(std::nullopt);
}

void DeviceDriver::restoreVendorIdentifier() {
    Device::clearVendorIdentifierOverride();
}

void DeviceDriver::failKeyStore(OSStatus status) {
    KeyStore::setInjectedFailure(status);
}

void DeviceDriver::failKeyStoreAdditions(OSStatus status) {
    KeyStore::setInjectedAddFailure(status);
}

void DeviceDriver::restoreKeyStore() {
    // Both injections are cleared, since clearing one would leave the other in force.
    KeyStore::setInjectedFailure(std::nullopt);
    KeyStore::setInjectedAddFailure(std::nullopt);
}

void DeviceDriver::setPasteboardText(std::string text) {
    Pasteboard::generalPasteboard().setString(std::move(text));
}

void DeviceDriver::clearPasteboard() {
    Pasteboard::generalPasteboard().clear();
}

std::optional<std::string> DeviceDriver::pasteboardText() {
    return Pasteboard::generalPasteboard().string();
}

void DeviceDriver::reset() {
    AdvertisingIdentifierManager::sharedManager().reset();
    restoreVendorIdentifier();
    restoreKeyStore();
}

}  // namespace talvor::person
