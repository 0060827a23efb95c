#include "platform/system/Device.h"

#include <atomic>

namespace talvor {

// The device profiles. Sizes are in points in portrait; insets in points. The landscape insets
// apply to both landscape orientations (the cut-out side is symmetric on these models).
const std::vector<DeviceProfile>& Device::profiles() {
    static const std::vector<DeviceProfile> table = {
        {"iPhone 14", "iPhone", "iOS", "17.4", 390, 844, 3, {47, 0, 34, 0}, {0, 47, 21, 47}},
        {"iPhone 15 Pro Max", "iPhone", "iOS", "17.4", 430, 932, 3, {59, 0, 34, 0}, {0, 59, 21, 59}},
        {"iPhone SE", "iPhone", "iOS", "16.4.1", 375, 667, 2, {20, 0, 0, 0}, {0, 0, 0, 0}},
        {"iPad Air", "iPad", "iPadOS", "17.4", 820, 1180, 2, {24, 0, 20, 0}, {24, 0, 20, 0}},
    };
    return table;
}

namespace {
std::atomic<std::size_t> activeProfile{0};
}

const DeviceProfile& Device::profile() { return profiles()[activeProfile.load()]; }

bool Device::selectProfile(std::string_view name) {
    const auto& table = profiles();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].name == name) {
            activeProfile.store(i);
            return true;
        }
    }
    return false;
}

}  // namespace talvor
