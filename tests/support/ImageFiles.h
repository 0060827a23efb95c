// Image files for tests, made with the platform's own encoders: solid colours, pictures whose
// corners tell how they are turned, and headers that claim another size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/ImageCodec.h"

namespace talvor::testing {

using Bytes = std::vector<std::uint8_t>;

struct Rgba {
    std::uint8_t r, g, b, a;
};

graphics::Bitmap solidBitmap(int width, int height, Rgba colour);
// Red top-left, green top-right, blue bottom-left, white bottom-right: each quadrant a block of
// colour, so any turn or mirror of the picture shows in its corners.
graphics::Bitmap quadrantBitmap(int width, int height);

Bytes pngOf(const graphics::Bitmap& bitmap);
Bytes jpegOf(const graphics::Bitmap& bitmap, int quality = 95,
             graphics::Orientation orientation = graphics::Orientation::Up);
inline Bytes solidPng(int width, int height, Rgba colour = {200, 40, 40, 255}) {
    return pngOf(solidBitmap(width, height, colour));
}
inline Bytes solidJpeg(int width, int height, Rgba colour = {40, 40, 200, 255}) {
    return jpegOf(solidBitmap(width, height, colour));
}

// The same file with its header claiming width x height (the pixel data stays as it was).
Bytes pngClaiming(Bytes png, std::uint32_t width, std::uint32_t height);
Bytes jpegClaiming(Bytes jpeg, std::uint16_t width, std::uint16_t height);

// A JPEG of quadrantBitmap's picture written to `path` row by row with libjpeg, for pictures
// too large to hold as a bitmap (a 108-megapixel photo). False when the file cannot be written.
bool writeQuadrantJpeg(const std::string& path, int width, int height, int quality = 75);

std::string asString(const Bytes& bytes);

}  // namespace talvor::testing
