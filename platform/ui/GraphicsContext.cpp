/*
 * Keeps image contexts as a thread_local stack of bitmaps: begin pushes, end pops, and drawing and
 * taking an image use only the top one. A context with no area is an empty bitmap, which later
 * calls treat as nothing to draw into. Drawing renders the image at the rectangle's pixel size and
 * blends it over the top bitmap.
 */
#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/graphics/Resample.h"

namespace talvor {
namespace {

std::vector<graphics::Bitmap>& stack() {
    thread_local std::vector<graphics::Bitmap> contexts;
    return contexts;
}

// Rounds a length in points up to whole pixels, so 10.2 gives 11. NaN, zero, negative values and
// anything above 32768 give 0, which callers treat as no area.
int pixels(double points) {
    if (!(points > 0) || points > 1 << 15) return 0;
    return static_cast<int>(std::ceil(points));
}

// `over` composited onto `under` at (x, y), source-over with straight alpha.
void composite(graphics::Bitmap& under, const graphics::Bitmap& over, int x, int y) {
    for (int row = 0; row < over.height; ++row) {
        const int ty = y + row;
        if (ty < 0 || ty >= under.height) continue;
        for (int col = 0; col < over.width; ++col) {
            const int tx = x + col;
            if (tx < 0 || tx >= under.width) continue;
            const std::uint8_t* s = over.pixel(col, row);
            std::uint8_t* d = under.pixel(tx, ty);
            // An opaque source replaces the destination pixel, and so does any source over a fully
            // transparent pixel, since blending would give the source anyway.
            if (s[3] == 255 || d[3] == 0) {
                std::copy(s, s + 4, d);
                continue;
            }
            // For example, source alpha 128 (about 0.502) over destination alpha 255 gives output
            // alpha 1.0. Each colour is the alpha-weighted sum divided back by that output alpha.
            const double sa = s[3] / 255.0, da = d[3] / 255.0;
            const double oa = sa + da * (1 - sa);
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<std::uint8_t>(
                    std::lround(oa > 0 ? (s[c] * sa + d[c] * da * (1 - sa)) / oa : 0));
            d[3] = static_cast<std::uint8_t>(std::lround(oa * 255));
        }
    }
}

}  // namespace

void GraphicsBeginImageContext(Size size) {
    const int w = pixels(size.width), h = pixels(size.height);
    stack().push_back(w > 0 && h > 0 ? graphics::Bitmap(w, h) : graphics::Bitmap());
}

std::shared_ptr<Image> GraphicsGetImageFromCurrentImageContext() {
    if (stack().empty() || stack().back().empty()) return nullptr;
    return std::make_shared<Image>(stack().back());
}

void GraphicsEndImageContext() {
    if (!stack().empty()) stack().pop_back();
}

bool drawImageInRect(const Image& image, Rect rect) {
    if (stack().empty() || stack().back().empty()) return false;
    graphics::Bitmap& target = stack().back();
    // The origin is rounded to the nearest pixel while the size is rounded up, so x 0.5 with width
    // 2.2 covers 3 pixels starting at pixel 1.
    const int x = static_cast<int>(std::lround(rect.origin.x));
    const int y = static_cast<int>(std::lround(rect.origin.y));
    const int w = pixels(rect.size.width), h = pixels(rect.size.height);
    if (w <= 0 || h <= 0) return false;
    const graphics::Bitmap drawn = image.render(w, h);
    if (drawn.empty()) return false;
    // Drawing a whole, fresh context replaces it: no blending work for the common case.
    if (x == 0 && y == 0 && w == target.width && h == target.height &&
        std::all_of(target.pixels.begin(), target.pixels.end(), [](auto b) { return b == 0; })) {
        target = drawn;
        return true;
    }
    // Pixels falling outside the context are clipped off one by one inside composite.
    composite(target, drawn, x, y);
    return true;
}

std::optional<Data> ImageJPEGRepresentation(const Image& image, double quality) {
    const graphics::Bitmap& pixels = image.bitmap();
    if (pixels.empty()) return std::nullopt;
    // NaN quality becomes 0 and other values are clamped, so 0.8 maps to encoder quality 80 and
    // 1.5 to 100.
    const double q = std::isnan(quality) ? 0 : std::clamp(quality, 0.0, 1.0);
    return graphics::encodeJpeg(pixels, static_cast<int>(std::lround(q * 100)));
}

}  // namespace talvor
