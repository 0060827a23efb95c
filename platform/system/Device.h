// The device this process pretends to run on. Profiles are a documented table (Device.cpp):
// model, OS version, screen size in points, scale and safe-area insets per orientation.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talvor {

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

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
};

class Device {
public:
    // The active profile; "iPhone 14" unless the driver picked another.
    static const DeviceProfile& profile();
    static const std::vector<DeviceProfile>& profiles();
    static std::string systemVersion() { return profile().systemVersion; }
    // Driver: selects a profile by name; false when there is none of that name.
    static bool selectProfile(std::string_view name);
};

}  // namespace talvor
