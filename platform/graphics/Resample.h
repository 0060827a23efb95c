// Drawing one bitmap into another at a new size: a separable Lanczos-3 filter whose support
// widens with the reduction, so a thumbnail averages every source pixel it covers instead of
// sampling a few of them (no aliasing, no moire on fine detail).
#pragma once

#include "platform/graphics/ImageCodec.h"

namespace talvor::graphics {

// A rectangle of a bitmap in pixels; fractional edges are honoured.
struct SourceRect {
    double x = 0, y = 0, width = 0, height = 0;
};

// The part `from` of `source` stretched to width x height (the aspect ratio is not kept).
// Colour is filtered premultiplied by alpha, so transparent pixels do not bleed into their
// neighbours. An empty bitmap when either side is empty or `from` is.
Bitmap resample(const Bitmap& source, const SourceRect& from, int width, int height);
inline Bitmap resample(const Bitmap& source, int width, int height) {
    return resample(source, {0, 0, double(source.width), double(source.height)}, width, height);
}

}  // namespace talvor::graphics
