#include "platform/graphics/Premultiply.h"

#include <bit>
#include <cstring>

namespace talvor::graphics {

void toPremultipliedArgbRow(const std::uint8_t* rgba, int width, std::uint32_t* out) {
    // First as if the row were opaque, as most rows of most pictures are: premultiplying then
    // changes nothing, and each pixel's word only has red and blue swapped, four pixels at a
    // time. The alphas seen on the way tell whether that was so.
    using Words = std::uint32_t __attribute__((vector_size(16)));
    constexpr bool little = std::endian::native == std::endian::little;
    auto swap = [](auto p) {
        if constexpr (little)
            return (p & 0xFF00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
        else
            return p >> 8 | p << 24;
    };
    Words seen = {~0u, ~0u, ~0u, ~0u};
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        Words p;
        std::memcpy(&p, rgba + 4 * x, sizeof p);
        seen &= p;
        const Words o = swap(p);
        std::memcpy(out + x, &o, sizeof o);
    }
    std::uint32_t alphas = seen[0] & seen[1] & seen[2] & seen[3];
    for (; x < width; ++x) {
        std::uint32_t p;
        std::memcpy(&p, rgba + 4 * x, sizeof p);
        alphas &= p;
        out[x] = swap(p);
    }
    const std::uint32_t alphaBits = little ? 0xFF000000u : 0xFFu;
    if ((alphas & alphaBits) == alphaBits) return;
    for (x = 0; x < width; ++x, rgba += 4) {
        const std::uint32_t a = rgba[3];
        auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
        out[x] = a << 24 | pre(rgba[0]) << 16 | pre(rgba[1]) << 8 | pre(rgba[2]);
    }
}

}  // namespace talvor::graphics
