// Colours of the screen model: components from 0 to 1, as the device's colour objects hold them.
#pragma once

namespace talvor {

struct Color {
    double red = 0, green = 0, blue = 0, alpha = 0;
    friend bool operator==(const Color&, const Color&) = default;

    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color white() { return {1, 1, 1, 1}; }
};

}  // namespace talvor
