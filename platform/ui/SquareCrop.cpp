/*
 * Computes the crop square's start position, its clamped moves and the scale at which the picture
 * is shown, working on whole pixels.
 */
#include "platform/ui/SquareCrop.h"

#include <algorithm>
#include <cmath>

namespace talvor::SquareCrop {
namespace {

// The square's edge along one axis: whole, and inside [0, extent - side] when that has room.
double clampedEdge(double edge, double side, double extent) {
    // For example, extent 100 and side 60 give last 40, so edge 45.6 rounds to 46 and is clamped
    // to 40. A side of 120 gives last 0, which pins the square.
    const double last = std::max(0.0, std::floor(extent - side));
    return std::clamp(std::round(edge), 0.0, last);
}

}  // namespace

Rect centred(Size picture) {
    // The negated test also rejects NaN sizes.
    if (!(picture.width > 0) || !(picture.height > 0)) return {};
    const double side = std::min(picture.width, picture.height);
    // For a 101×80 picture, side is 80 and x is floor(21/2) = 10.
    return Rect{{std::floor((picture.width - side) / 2), std::floor((picture.height - side) / 2)},
                {side, side}};
}

Rect moved(const Rect& square, double dx, double dy, Size picture) {
    // A non-finite offset counts as no move along that axis.
    if (!std::isfinite(dx)) dx = 0;
    if (!std::isfinite(dy)) dy = 0;
    const double side = square.size.width;
    return Rect{{clampedEdge(square.origin.x + dx, side, picture.width),
                 clampedEdge(square.origin.y + dy, side, picture.height)},
                square.size};
}

double fitScale(Size picture, Size box) {
    if (!(picture.width > 0) || !(picture.height > 0) || !(box.width > 0) || !(box.height > 0))
        return 0;
    // For a 400×200 picture in a 100×100 box, the factor is min(0.25, 0.5) = 0.25.
    return std::min(box.width / picture.width, box.height / picture.height);
}

}  // namespace talvor::SquareCrop
