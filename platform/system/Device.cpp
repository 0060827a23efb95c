/*
 * Holds a fixed table of device profiles with one active index, and converts screen sizes and
 * insets per orientation. It also formats and parses UUIDs and supplies the vendor and advertising
 * identifiers. Unless a driver override is set, each call derives the vendor identifier afresh:
 * the machine id file and the vendor part of the main bundle's identifier are hashed with SHA-256
 * through the lazily loaded crypto table. Vendor overrides and advertising state share one
 * mutex-guarded IdentifierState.
 */
#include "platform/system/Device.h"

#include <atomic>
#include <mutex>

#include "platform/bundle/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/security/Crypto.h"

namespace talvor {

// The device profiles. Sizes are the portrait screen in points; insets (top, left, bottom, right)
// are in points and belong to a full-screen view.
//
// | name              | system     | points     | scale | portrait      | landscape      |
// |-------------------|------------|------------|-------|---------------|----------------|
// | iPhone 14         | iOS 17.4   | 390 x 844  | 3     | 47, 0, 34, 0  | 0, 47, 21, 47  |
// | iPhone 15 Pro Max | iOS 17.4   | 430 x 932  | 3     | 59, 0, 34, 0  | 0, 59, 21, 59  |
// | iPhone SE         | iOS 16.4.1 | 375 x 667  | 2     | 20, 0, 0, 0   | 0, 0, 0, 0     |
// | iPad Air          | iPadOS 17.4| 820 x 1180 | 2     | 24, 0, 20, 0  | 24, 0, 20, 0   |
// | iPhone X          | iOS 11.4   | 375 x 812  | 3     | 44, 0, 34, 0  | 0, 44, 21, 44  |
// | iPhone 6          | iOS 10.3.3 | 375 x 667  | 2     | no safe area  | no safe area   |
// | iPhone 4          | iOS 6.1.3  | 320 x 480  | 2     | no safe area  | no safe area   |
//
// Views answer safe-area insets from system 11 on; the iPhone 4 also predates the advertising
// identifier (system 7). Both landscape orientations use the landscape insets (the cut-out side is
// symmetric on these models); upside down mirrors the portrait insets.
const std::vector<DeviceProfile>& Device::profiles() {
    // Built once on first use. Its row order fixes the indexes stored in activeProfile, whose
    // initial 0 makes the first row the default.
    static const std::vector<DeviceProfile> table = {
        {"iPhone 14", "iPhone", "iOS", "17.4", 390, 844, 3, {47, 0, 34, 0}, {0, 47, 21, 47}},
        {"iPhone 15 Pro Max",
         "iPhone",
         "iOS",
         "17.4",
         430,
         932,
         3,
         {59, 0, 34, 0},
         {0, 59, 21, 59}},
        {"iPhone SE", "iPhone", "iOS", "16.4.1", 375, 667, 2, {20, 0, 0, 0}, {0, 0, 0, 0}},
        {"iPad Air", "iPad", "iPadOS", "17.4", 820, 1180, 2, {24, 0, 20, 0}, {24, 0, 20, 0}},
        {"iPhone X", "iPhone", "iOS", "11.4", 375, 812, 3, {44, 0, 34, 0}, {0, 44, 21, 44}},
        {"iPhone 6", "iPhone", "iOS", "10.3.3", 375, 667, 2, {}, {}},
        {"iPhone 4", "iPhone", "iOS", "6.1.3", 320, 480, 2, {}, {}},
    };
    return table;
}

Size DeviceProfile::screenSize(InterfaceOrientation orientation) const {
    // Landscape swaps the sides: 390 x 844 becomes 844 x 390.
    if (isLandscape(orientation)) return {heightPoints, widthPoints};
    return {widthPoints, heightPoints};
}

EdgeInsets DeviceProfile::insets(InterfaceOrientation orientation) const {
    switch (orientation) {
        case InterfaceOrientation::LandscapeLeft:
        case InterfaceOrientation::LandscapeRight:
            return landscapeInsets;
        case InterfaceOrientation::PortraitUpsideDown:
            // Turning the portrait insets half a turn swaps top with bottom and left with right;
            // 47, 0, 34, 0 becomes 34, 0, 47, 0.
            return {portraitInsets.bottom, portraitInsets.right, portraitInsets.top,
                    portraitInsets.left};
        // Portrait and Unknown both take the portrait insets.
        default:
            return portraitInsets;
    }
}

bool DeviceProfile::hasSafeAreaInsets() const {
    int major = 0;
    // Only the leading digits count: "16.4.1" gives 16 and "6.1.3" gives 6, so the latter answers
    // false. An empty or non-numeric version gives 0.
    for (char c : systemVersion) {
        if (c < '0' || c > '9') break;
        major = major * 10 + (c - '0');
        // Accumulation stops past 1000, so a long run of digits cannot overflow int.
        if (major > 1000) break;
    }
    return major >= 11;
}

namespace {

std::atomic<std::size_t> activeProfile{0};

char hexDigit(unsigned v) {
    // Masks to the low four bits, so a caller may pass a whole byte and get the hex digit of its
    // low nibble.
    return "0123456789ABCDEF"[v & 0xf];
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isHyphenPosition(std::size_t i) {
    // Offsets of the four hyphens in the 36-character 8-4-4-4-12 form.
    return i == 8 || i == 13 || i == 18 || i == 23;
}

std::string trimmed(std::string text) {
    const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && blank(text[start]))
        ++start;
    return text.substr(start);
}

// The machine's stable identity, as systemd and D-Bus keep it.
std::optional<std::string> machineIdentity() {
    // The first path whose contents are not blank wins; an unreadable, empty or whitespace-only
    // file falls through to the next path.
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        if (auto text = fs::readFile(path)) {
            std::string id = trimmed(*text);
            if (!id.empty()) return id;
        }
    }
    return std::nullopt;
}

struct IdentifierState {
    std::mutex mutex;
    // A separate flag is needed because an override may itself be nullopt, which must differ from
    // having no override at all.
    bool vendorOverridden = false;
    std::optional<UUID> vendorOverride;
    // Starts as all zeros, not nullopt; nullopt appears only after a driver sets it.
    std::optional<UUID> advertising = UUID{};
    bool trackingAuthorised = false;
};

IdentifierState& identifierState() {
    static IdentifierState state;
    return state;
}

}  // namespace

std::string UUID::UUIDString() const {
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A hyphen before bytes 4, 6, 8 and 10 groups the 32 hex digits as 8-4-4-4-12.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(hexDigit(bytes[i] >> 4));
        text.push_back(hexDigit(bytes[i]));
    }
    return text;
}

std::optional<UUID> UUID::fromString(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    UUID uuid;
    std::size_t byte = 0;
    // i walks the text while byte advances once per pair of hex digits, so a well-formed string
    // fills exactly 16 bytes.
    for (std::size_t i = 0; i < text.size();) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        // A hyphen slot at i + 1 would mean a pair straddles a group boundary, so the text is
        // rejected.
        if (high < 0 || low < 0 || isHyphenPosition(i + 1)) return std::nullopt;
        uuid.bytes[byte++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    return uuid;
}

bool UUID::isZero() const {
    for (auto b : bytes) {
        if (b != 0) return false;
    }
    return true;
}

const DeviceProfile& Device::profile() {
    // The index is loaded atomically, so a concurrent selectProfile cannot tear it; the table
    // itself never changes.
    return profiles()[activeProfile.load()];
}

bool Device::selectProfile(std::string_view name) {
    const auto& table = profiles();
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Exact, case-sensitive match on the profile's display name.
        if (table[i].name == name) {
            activeProfile.store(i);
            return true;
        }
    }
    return false;
}

std::string Device::vendorOfBundleIdentifier(std::string_view bundleIdentifier) {
    const auto dot = bundleIdentifier.rfind('.');
    // With no dot, or only a leading one, the whole identifier is kept: "game" and ".game" stay as
    // they are, while "com.example.game" loses ".game".
    if (dot == std::string_view::npos || dot == 0) return std::string(bundleIdentifier);
    return std::string(bundleIdentifier.substr(0, dot));
}

UUID Device::deriveVendorIdentifier(std::string_view machineId, std::string_view vendor) {
    // Domain-separated so the value says nothing reusable about the machine identity itself.
    std::string input = "talvor.identifierForVendor";
    // Null separators keep different splits of the same characters between machine id and vendor
    // from producing the same input.
    input.push_back('\0');
    input.append(machineId);
    input.push_back('\0');
    input.append(vendor);

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    UUID uuid;
    // The first use here loads libcrypto, or ends the process when it cannot be loaded.
    const auto& crypto = crypto::functions();
    if (crypto.EVP_Digest(input.data(), input.size(), digest, &length, crypto.EVP_sha256(),
                          nullptr) != 1 ||
        length < uuid.bytes.size()) {
        // If the digest fails, the all-zero UUID is returned.
        return uuid;
    }
    // Only the first 16 of SHA-256's 32 bytes are kept.
    for (std::size_t i = 0; i < uuid.bytes.size(); ++i)
        uuid.bytes[i] = digest[i];
    // A name-based UUID: version 5 layout, RFC 4122 variant.
    uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0f) | 0x50);
    // Keeps the low six bits and sets the top two to 10; for example, 0xFF becomes 0xBF.
    uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3f) | 0x80);
    return uuid;
}

std::optional<UUID> Device::identifierForVendor() {
    {
        auto& state = identifierState();
        std::lock_guard lock(state.mutex);
        // The override is checked under the lock and returned before any file is read, so it also
        // hides a missing machine id.
        if (state.vendorOverridden) return state.vendorOverride;
    }
    const auto machine = machineIdentity();
    if (!machine) return std::nullopt;
    std::string bundleIdentifier;
    // Without a main bundle or bundle identifier, the vendor is empty text and a UUID is still
    // derived.
    if (auto bundle = Bundle::mainBundle())
        bundleIdentifier = bundle->bundleIdentifier().value_or("");
    return deriveVendorIdentifier(*machine, vendorOfBundleIdentifier(bundleIdentifier));
}

void Device::overrideVendorIdentifier(std::optional<UUID> identifier) {
    auto& state = identifierState();
    std::lock_guard lock(state.mutex);
    state.vendorOverridden = true;
    state.vendorOverride = identifier;
}

void Device::clearVendorIdentifierOverride() {
    auto& state = identifierState();
    std::lock_guard lock(state.mutex);
    state.vendorOverridden = false;
    state.vendorOverride.reset();
}

AdvertisingIdentifierManager& AdvertisingIdentifierManager::sharedManager() {
    static AdvertisingIdentifierManager manager;
    return manager;
}

std::optional<UUID> AdvertisingIdentifierManager::advertisingIdentifier() const {
    auto& state = identifierState();
    std::lock_guard lock(state.mutex);
    // Without authorisation the stored identifier is hidden behind zeros, even when a driver set
    // one.
    if (!state.trackingAuthorised) return UUID{};
    return state.advertising;
}

bool AdvertisingIdentifierManager::isTrackingAuthorized() const {
    auto& state = identifierState();
    std::lock_guard lock(state.mutex);
    return state.trackingAuthorised;
}

void AdvertisingIdentifierManager::setAdvertisingIdentifier(std::optional<UUID> identifier) {
    auto& state = identifierState();
    std::lock_guard lock(state.mutex);
    state.advertising = identifier;
}

void AdvertisingIdentifierManager::setTrackingAuthorized(bool authorised) {
    auto& state = identifierState();
    std::lock_guard lock(state.mutex);
    state.trackingAuthorised = authorised;
}

void AdvertisingIdentifierManager::reset() {
    auto& state = identifierState();
    std::lock_guard lock(state.mutex);
    // Restores the start-up state: a zero identifier and tracking not authorised.
    state.advertising = UUID{};
    state.trackingAuthorised = false;
}

}  // namespace talvor
