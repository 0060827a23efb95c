// Straight-alpha RGBA pixels as the premultiplied ARGB words that cairo and pixman draw from.
#pragma once

#include <cstdint>

namespace talvor::graphics {

// One row of `width` pixels, RGBA bytes in that order with straight alpha, into `width`
// native-endian words: alpha in the top byte, then red, green and blue, each multiplied by alpha
// and rounded to the nearest. Opaque rows, the common case, cost a byte swap per pixel.
void toPremultipliedArgbRow(const std::uint8_t* rgba, int width, std::uint32_t* out);

}  // namespace talvor::graphics
