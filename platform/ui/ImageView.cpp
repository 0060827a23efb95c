/*
 * Computes where an image view draws its image within its bounds, from the bounds size, the image
 * size and the content mode. Offsets are relative to a zero bounds origin and may be negative.
 */
#include "platform/ui/ImageView.h"

#include <algorithm>

namespace talvor {

Rect ImageView::imageRect() const {
    // Also keeps the aspect modes from dividing by a zero image dimension.
    if (!image_ || image_->size().width <= 0 || image_->size().height <= 0) return {};
    const Size box = bounds().size;
    const Size img = image_->size();
    // Example: a 100x50 box and a 40x40 size give origin (30,5); a larger size gives negative
    // offsets.
    auto centred = [&](Size s) {
        return Rect{{(box.width - s.width) / 2, (box.height - s.height) / 2}, s};
    };
    switch (contentMode_) {
        case ViewContentMode::ScaleToFill:
        case ViewContentMode::Redraw:
            return {{0, 0}, box};
        case ViewContentMode::ScaleAspectFit:
        case ViewContentMode::ScaleAspectFill: {
            // Example: a 100x50 box and a 200x50 image give sx 0.5 and sy 1. Fit scales by 0.5 to
            // 100x25 at (0,12.5); fill scales by 1 to 200x50 at (-50,0).
            const double sx = box.width / img.width, sy = box.height / img.height;
            const double s = contentMode_ == ViewContentMode::ScaleAspectFit ? std::min(sx, sy)
                                                                             : std::max(sx, sy);
            return centred({img.width * s, img.height * s});
        }
        case ViewContentMode::Center:
            return centred(img);
        case ViewContentMode::Top:
            return {{(box.width - img.width) / 2, 0}, img};
        case ViewContentMode::Bottom:
            return {{(box.width - img.width) / 2, box.height - img.height}, img};
        case ViewContentMode::Left:
            return {{0, (box.height - img.height) / 2}, img};
        case ViewContentMode::Right:
            return {{box.width - img.width, (box.height - img.height) / 2}, img};
        case ViewContentMode::TopLeft:
            return {{0, 0}, img};
        case ViewContentMode::TopRight:
            return {{box.width - img.width, 0}, img};
        case ViewContentMode::BottomLeft:
            return {{0, box.height - img.height}, img};
        case ViewContentMode::BottomRight:
            return {{box.width - img.width, box.height - img.height}, img};
    }
    // Reached only by a mode value outside the enum, which yields an empty rect.
    return {};
}

}  // namespace talvor
