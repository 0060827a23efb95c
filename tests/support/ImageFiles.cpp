/*
 * Builds image fixtures: RGBA bitmaps filled pixel by pixel, then encoded by the platform's PNG
 * and JPEG encoders, which throw with the encoder's message on failure. Two helpers patch an
 * encoded header in place to claim another size. A libjpeg writer streams the quadrant picture to
 * a file row by row, so no full bitmap is held.
 */
#include "support/ImageFiles.h"

#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <memory>
#include <stdexcept>

namespace talvor::testing {

graphics::Bitmap solidBitmap(int width, int height, Rgba c) {
    graphics::Bitmap b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto* p = b.pixel(x, y);
            // The pointer from pixel holds four bytes written in r, g, b, a order.
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    return b;
}

graphics::Bitmap quadrantBitmap(int width, int height) {
    graphics::Bitmap b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Quadrants split at width/2 and height/2 with integer division, so an odd size puts
            // the extra column or row on the right or bottom: width 5 gives columns 0 and 1 on the
            // left and 2 to 4 on the right.
            const bool right = x >= width / 2, bottom = y >= height / 2;
            Rgba c = !bottom ? (right ? Rgba{0, 255, 0, 255} : Rgba{255, 0, 0, 255})
                             : (right ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 255, 255});
            auto* p = b.pixel(x, y);
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    return b;
}

Bytes pngOf(const graphics::Bitmap& bitmap) {
    std::string error;
    auto bytes = graphics::encodePng(bitmap, &error);
    if (!bytes) throw std::runtime_error(error);
    return *bytes;
}

Bytes jpegOf(const graphics::Bitmap& bitmap, int quality, graphics::Orientation orientation) {
    std::string error;
    auto bytes = graphics::encodeJpeg(bitmap, quality, orientation, &error);
    if (!bytes) throw std::runtime_error(error);
    return *bytes;
}

namespace {

// Bitwise CRC-32 with the reflected polynomial that PNG chunks use, starting from all ones and
// inverted at the end. `0u - (crc & 1u)` is all ones when the low bit is set and zero otherwise,
// so the polynomial is XORed only on those steps.
std::uint32_t crc32(const std::uint8_t* data, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores integers big-endian, most significant byte first.
void putBig32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24), p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8), p[3] = static_cast<std::uint8_t>(v);
}

}  // namespace

Bytes pngClaiming(Bytes png, std::uint32_t width, std::uint32_t height) {
    // Signature (8), then the IHDR chunk: length (4), "IHDR", width, height, ...; its CRC covers
    // the type and the 13 data bytes.
    if (png.size() < 33) throw std::runtime_error("not a PNG");
    // Width is at bytes 16 to 19 and height at 20 to 23, after 8 signature bytes, 4 length bytes
    // and "IHDR" at 12 to 15. The 5 remaining header bytes fill 24 to 28, so the CRC sits at 29 to
    // 32, which is why fewer than 33 bytes are refused.
    putBig32(&png[16], width);
    putBig32(&png[20], height);
    // The CRC is recomputed over "IHDR" plus the 13 data bytes (4 + 13 = 17 from byte 12), so a
    // decoder sees a consistent chunk that simply claims the new size.
    putBig32(&png[29], crc32(&png[12], 17));
    return png;
}

Bytes jpegClaiming(Bytes jpeg, std::uint16_t width, std::uint16_t height) {
    // Walk the segments to the start of frame: FF C0..C2, length, precision, height, width.
    std::size_t i = 2;
    while (i + 9 < jpeg.size()) {
        if (jpeg[i] != 0xFF) throw std::runtime_error("bad JPEG segment");
        const std::uint8_t marker = jpeg[i + 1];
        // The big-endian segment length counts its own two bytes but not the marker, so the next
        // segment starts at i + 2 + length.
        const std::size_t length = (jpeg[i + 2] << 8) | jpeg[i + 3];
        if (marker >= 0xC0 && marker <= 0xC2) {
            // After marker and length comes one precision byte at i + 4, so height is at i + 5 and
            // i + 6 and width at i + 7 and i + 8, both big-endian.
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(height);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(width);
            return jpeg;
        }
        i += 2 + length;
    }
    throw std::runtime_error("no start of frame");
}

bool writeQuadrantJpeg(const std::string& path, int width, int height, int quality) {
    // The unique_ptr closes the file on every return, including the early one and after the final
    // flush check.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                         &std::fclose);
    if (!file) return false;
    // libjpeg's own error handler ends the process: a fixture that cannot be made fails the test.
    jpeg_error_mgr err;
    jpeg_compress_struct cinfo{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file.get());
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // TRUE here limits quantisation tables to baseline values; TRUE at jpeg_start_compress writes
    // a complete set of tables.
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // Every row of the picture is one of only two rows, top or bottom, so two RGB rows of width ×
    // 3 bytes stand in for the whole image, however tall.
    std::vector<std::uint8_t> top(static_cast<std::size_t>(width) * 3),
        bottom(static_cast<std::size_t>(width) * 3);
    for (int x = 0; x < width; ++x) {
        const bool right = x >= width / 2;
        const Rgba t = right ? Rgba{0, 255, 0, 255} : Rgba{255, 0, 0, 255};
        const Rgba b = right ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 255, 255};
        std::uint8_t* p = top.data() + static_cast<std::size_t>(x) * 3;
        std::uint8_t* q = bottom.data() + static_cast<std::size_t>(x) * 3;
        p[0] = t.r, p[1] = t.g, p[2] = t.b;
        q[0] = b.r, q[1] = b.g, q[2] = b.b;
    }
    while (cinfo.next_scanline < cinfo.image_height) {
        // Rows below height/2 use the top row, matching quadrantBitmap's `y >= height / 2` split
        // for the bottom.
        JSAMPROW row =
            static_cast<int>(cinfo.next_scanline) < height / 2 ? top.data() : bottom.data();
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Success needs the buffered bytes to reach the file without a stream error; a failure on
    // close itself is not seen.
    return std::fflush(file.get()) == 0 && !std::ferror(file.get());
}

std::string asString(const Bytes& bytes) {
    // A byte-for-byte copy, so embedded zero bytes are kept.
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace talvor::testing
