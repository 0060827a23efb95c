// Image decoding: never crash, and agree with itself: the header read alone tells the size the
// decoder finds, a reduced decode has the reduced size, and a region decode has the size asked for.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/graphics/ImageCodec.h"

using namespace talvor::graphics;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    // Small limits keep each run fast; the checks are the same at any size.
    DecodeOptions options;
    options.limits.maxSide = 2048;
    options.limits.maxPixels = 1 << 20;
    auto info = readImageInfo(bytes);
    auto whole = decodeImage(bytes, options);
    options.scaleDenominator = 8;
    auto reduced = decodeImage(bytes, options);
    if (whole) {
        if (!info || info->width != whole->info.width || info->height != whole->info.height ||
            info->orientation != whole->info.orientation)
            std::abort();
        if (whole->bitmap.width != whole->info.displayWidth() ||
            whole->bitmap.height != whole->info.displayHeight())
            std::abort();
    }
    if (reduced) {
        const int w = (reduced->info.width + 7) / 8, h = (reduced->info.height + 7) / 8;
        const bool swap = swapsAxes(reduced->info.orientation);
        if (reduced->bitmap.width != (swap ? h : w) || reduced->bitmap.height != (swap ? w : h))
            std::abort();
    }
    // A region of the upright picture (its middle, odd sizes): the size asked for, or nothing.
    if (info) {
        const double w = info->displayWidth(), h = info->displayHeight();
        auto region =
            decodeImageRegion(bytes, {w / 5, h / 3, w / 2, h / 2}, 17, 13, options.limits);
        if (region && (region->width != 17 || region->height != 13)) std::abort();
    }
    return 0;
}
