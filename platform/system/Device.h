// The device this process pretends to run on. Profiles are a documented table (Device.cpp):
// model, OS version, screen size in points, scale and safe-area insets per orientation.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/Geometry.h"

namespace talvor {

// Interface orientations with the device's numbering; Unknown while undetermined.
enum class InterfaceOrientation : int {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,  // home button / indicator on the right
    LandscapeLeft = 4,   // home button / indicator on the left
};

inline bool isPortrait(InterfaceOrientation o) {
    return o == InterfaceOrientation::Portrait || o == InterfaceOrientation::PortraitUpsideDown;
}
inline bool isLandscape(InterfaceOrientation o) {
    return o == InterfaceOrientation::LandscapeRight || o == InterfaceOrientation::LandscapeLeft;
}

struct DeviceProfile {
    std::string name;           // "iPhone 14"
    std::string model;          // "iPhone"
    std::string systemName;     // "iOS"
    std::string systemVersion;  // "17.4"
    double widthPoints = 0;     // portrait width
    double heightPoints = 0;    // portrait height
    double scale = 1;
    EdgeInsets portraitInsets;
    EdgeInsets landscapeInsets;  // landscape left and right alike

    // Screen size in points as laid out in `orientation` (landscape swaps the sides).
    Size screenSize(InterfaceOrientation orientation) const;
    // Safe-area insets of a full-screen view in `orientation`; upside down mirrors portrait.
    EdgeInsets insets(InterfaceOrientation orientation) const;
    // Views answer safe-area insets from system version 11 on.
    bool hasSafeAreaInsets() const;
};

// A 128-bit identifier. Text form: 36 characters, upper-case hexadecimal in five hyphenated groups.
struct UUID {
    std::array<std::uint8_t, 16> bytes{};

    std::string UUIDString() const;
    // Parses the canonical 8-4-4-4-12 form, either case; nullopt for anything else.
    static std::optional<UUID> fromString(std::string_view text);
    bool isZero() const;
    friend bool operator==(const UUID&, const UUID&) = default;
};

class Device {
  public:
    // The active profile; "iPhone 14" unless the driver picked another.
    static const DeviceProfile& profile();
    static const std::vector<DeviceProfile>& profiles();
    static std::string systemVersion() { return profile().systemVersion; }
    // Driver: selects a profile by name; false when there is none of that name.
    static bool selectProfile(std::string_view name);

    // Stable for this machine and the vendor part of the main bundle's identifier; nullopt when
    // the machine has no readable identity (or the driver made it unavailable).
    static std::optional<UUID> identifierForVendor();
    // The derivation behind identifierForVendor: a digest of the machine identity and the vendor,
    // shaped as a name-based UUID. Pure, so tests can check stability.
    static UUID deriveVendorIdentifier(std::string_view machineId, std::string_view vendor);
    // "com.example.game" -> "com.example": every component but the last; a single component
    // stays whole.
    static std::string vendorOfBundleIdentifier(std::string_view bundleIdentifier);

    // Driver hooks (see platform/person/DeviceDriver.h).
    static void overrideVendorIdentifier(std::optional<UUID> identifier);
    static void clearVendorIdentifierOverride();
};

// The advertising identifier and its tracking permission. On Linux there is no advertiser: the
// identifier is all zeros and tracking is not authorised until the driver says otherwise.
class AdvertisingIdentifierManager {
  public:
    static AdvertisingIdentifierManager& sharedManager();

    // All zeros while tracking is not authorised; nullopt only when the driver removed it.
    std::optional<UUID> advertisingIdentifier() const;
    bool isTrackingAuthorized() const;

    // Driver hooks.
    void setAdvertisingIdentifier(std::optional<UUID> identifier);
    void setTrackingAuthorized(bool authorised);
    void reset();

  private:
    AdvertisingIdentifierManager() = default;
};

}  // namespace talvor
