// The device identifier, the build versions (the app's and the library's) and the clipboard.
#include <charconv>
#include <string>

#include "TalvorIOS.h"
#include "TalvorIOSVersion.h"
#include "platform/security/KeyStore.h"
#include "platform/system/Device.h"
#include "platform/system/Pasteboard.h"
#include "plugin/device/ZV_DeviceTool.h"

namespace {

// The key-store item of the identifier. Never change these: a different name would lose every
// identifier already stored on players' devices.
constexpr std::string_view kDeviceIdService = "com.talvor.ios.deviceidentifier";
constexpr std::string_view kDeviceIdAccount = "uuid";
// What the advertiser hands out while tracking is not permitted.
constexpr std::string_view kZeroIdentifier = "00000000-0000-0000-0000-000000000000";

talvor::Dictionary identifierQuery() {
    return talvor::Dictionary{
        {std::string(talvor::kSecClass), talvor::Value(talvor::kSecClassGenericPassword)},
        {std::string(talvor::kSecAttrService), talvor::Value(kDeviceIdService)},
        {std::string(talvor::kSecAttrAccount), talvor::Value(kDeviceIdAccount)},
        {std::string(talvor::kSecReturnData), talvor::Value(true)},
    };
}

// The system version read as a number the way the platform's string floatValue does: leading
// blanks skipped, then the longest decimal prefix ("16.4.1" reads as 16.4), 0 when there is none.
float systemVersionFloatValue() {
    const std::string version = talvor::Device::systemVersion();
    const char* begin = version.data();
    const char* end = begin + version.size();
    while (begin != end && (*begin == ' ' || *begin == '\t' || *begin == '\n'))
        ++begin;
    if (begin != end && *begin == '+') ++begin;
    float value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::fixed);
    if (ec != std::errc()) return 0;
    return value;
}

talvor::Text advertisingIdentifierText() {
    auto identifier = talvor::AdvertisingIdentifierManager::sharedManager().advertisingIdentifier();
    if (!identifier) return std::nullopt;
    return identifier->UUIDString();
}

// The advertising identifier when tracking is permitted, else the vendor identifier; nullopt
// when neither can be had.
talvor::Text chooseIdentifier() {
    if (systemVersionFloatValue() >= 7.0f && advertisingIdentifierText() != kZeroIdentifier) {
        auto advertising = advertisingIdentifierText();
        if (advertising && !advertising->empty()) return advertising;
    }
    auto vendor = talvor::Device::identifierForVendor();
    if (!vendor) return std::nullopt;
    return vendor->UUIDString();
}

char* copyText(const talvor::Text& text) {
    return text ? AutonomousStringCopy(text->c_str()) : nullptr;
}

}  // namespace

talvor::Text ZV_DeviceTool::ZV_GetDeviceID() {
    talvor::Dictionary query = identifierQuery();
    talvor::Value stored;
    const talvor::OSStatus status = talvor::SecItemCopyMatching(query, &stored);
    if (status == talvor::errSecSuccess) {
        const talvor::Data* data = stored.data();
        if (!data) return std::nullopt;
        std::string text(data->begin(), data->end());
        if (!talvor::isValidUtf8(text)) return std::nullopt;
        return text;
    }
    if (status != talvor::errSecItemNotFound) return std::nullopt;

    talvor::Text identifier = chooseIdentifier();
    // An empty value would be found again forever: never store one.
    if (!identifier || identifier->empty()) return std::nullopt;
    query.set(std::string(talvor::kSecValueData),
              talvor::Value(talvor::Data(identifier->begin(), identifier->end())));
    // A failed add is not fatal: the identifier is still good for this call, and the next call,
    // finding no item, chooses again.
    (void)talvor::SecItemAdd(query, nullptr);
    return identifier;
}

extern "C" {

TALVOR_EXPORT char* TalvorIOS_GetVersion(void) {
    try {
        return copyText(ZV_DeviceTool::ZV_GetVersion());
    } catch (...) {
        return nullptr;
    }
}

TALVOR_EXPORT const char* TalvorIOS_GetLibraryVersion(void) {
    return TALVOR_IOS_VERSION_STRING;
}

TALVOR_EXPORT char* TalvorIOS_GetDeviceID(void) {
    try {
        return copyText(ZV_DeviceTool::ZV_GetDeviceID());
    } catch (...) {
        return nullptr;
    }
}

TALVOR_EXPORT void TalvorIOS_CopyTextToClipboard(const char* text) {
    try {
        if (!text) return;
        std::string value(text);
        if (!talvor::isValidUtf8(value)) return;
        talvor::Pasteboard::generalPasteboard().setString(std::move(value));
    } catch (...) {
    }
}

TALVOR_EXPORT char* TalvorIOS_GetTextClipboard(void) {
    try {
        auto text = talvor::Pasteboard::generalPasteboard().string();
        return AutonomousStringCopy(text ? text->c_str() : "");
    } catch (...) {
        return nullptr;
    }
}

}  // extern "C"
