// The layouts other programs write and our encoders do not: grey, palette, 16-bit and interlaced
// PNGs; grey, progressive and CMYK JPEGs. Written here straight through libpng and libjpeg.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
// jpeglib.h needs FILE declared first.
#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <vector>

#include "platform/graphics/ImageCodec.h"

using namespace talvor::graphics;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Rows of `channels` samples of `bitDepth` bits, written with libpng as given.
Bytes writePng(int width, int height, int colorType, int bitDepth, bool interlaced,
               const std::vector<std::vector<std::uint8_t>>& rows,
               const std::vector<png_color>& palette = {},
               const std::vector<std::uint8_t>& transparency = {}) {
    // The write callback appends every chunk libpng emits to this vector, so the whole file ends
    // up in memory.
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp to this point; the test then fails and gets an empty
    // vector.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng failed to write the test image";
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, bitDepth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // PLTE and tRNS are written only when given, so grey and RGB images carry neither chunk.
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!transparency.empty())
        png_set_tRNS(png, info, transparency.data(), static_cast<int>(transparency.size()),
                     nullptr);
    png_write_info(png, info);
    std::vector<png_bytep> pointers;
    // libpng takes row pointers, and each row must already be packed at the given bit depth.
    for (auto& r : rows)
        pointers.push_back(const_cast<png_bytep>(r.data()));
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// base must stay the first member so that error_exit can cast the library's err pointer back to
// the whole struct and reach jump.
struct JpegError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

Bytes writeJpeg(int width, int height, J_COLOR_SPACE space, int components, bool progressive,
                const std::vector<std::uint8_t>& samples) {
    jpeg_compress_struct cinfo{};
    JpegError err;
    cinfo.err = jpeg_std_error(&err.base);
    // Replaces libjpeg's default error_exit, which ends the process, with a jump back to the
    // setjmp below.
    err.base.error_exit = [](j_common_ptr c) {
        std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1);
    };
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        ADD_FAILURE() << "libjpeg failed to write the test image";
        return {};
    }
    jpeg_create_compress(&cinfo);
    // jpeg_mem_dest allocates the buffer itself and sets size when compression finishes, so the
    // buffer is freed with std::free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Rows are packed tightly: row y starts at y * width * components.
        auto* row = const_cast<JSAMPROW>(samples.data() + cinfo.next_scanline * width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

// Pixel (x, y) of a decoded bitmap as one number 0xRRGGBBAA.
std::uint32_t rgba(const Bitmap& b, int x, int y) {
    const auto* p = b.pixel(x, y);
    // Bytes 0 to 3 of the pixel are R, G, B and A, packed from high to low.
    return (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

}  // namespace

TEST(PngLayouts, GreyBecomesOpaqueRgba) {
    auto file = writePng(2, 1, PNG_COLOR_TYPE_GRAY, 8, false, {{0x10, 0xF0}});
    auto d = decodeImage(file);
    ASSERT_TRUE(d);
    // Grey 0x10 fills all three colour channels, and alpha is 0xFF.
    EXPECT_EQ(rgba(d->bitmap, 0, 0), 0x101010FFu);
    EXPECT_EQ(rgba(d->bitmap, 1, 0), 0xF0F0F0FFu);
}

TEST(PngLayouts, TwoBitGreyWithAlphaFromTransparency) {
    // Four pixels in one byte: levels 0..3 scale to 0x00, 0x55, 0xAA, 0xFF; level 1 is the
    // transparent one.
    std::vector<png_color> none;
    Bytes file;
    {
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // setjmp returns 0 on the first pass; a libpng error would return here with a non-zero
        // value and fail the assertion.
        ASSERT_EQ(setjmp(png_jmpbuf(png)), 0);
        png_set_write_fn(
            png, &file,
            [](png_structp p, png_bytep data, png_size_t n) {
                auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
                o->insert(o->end(), data, data + n);
            },
            nullptr);
        png_set_IHDR(png, info, 4, 1, 2, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_color_16 key{};
        key.gray = 1;
        // A key colour in tRNS: pixels at grey level 1 become transparent.
        png_set_tRNS(png, info, nullptr, 0, &key);
        png_write_info(png, info);
        // Two bits per pixel, high bits first: levels 00, 01, 10 and 11 for pixels 0 to 3.
        std::uint8_t row[] = {0b00011011};
        png_write_row(png, row);
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
    }
    auto d = decodeImage(file);
    ASSERT_TRUE(d);
    EXPECT_EQ(rgba(d->bitmap, 0, 0), 0x000000FFu);
    EXPECT_EQ(d->bitmap.pixel(1, 0)[3], 0);  // the transparent level
    EXPECT_EQ(rgba(d->bitmap, 2, 0), 0xAAAAAAFFu);
    EXPECT_EQ(rgba(d->bitmap, 3, 0), 0xFFFFFFFFu);
}

TEST(PngLayouts, PaletteWithTransparencyEntries) {
    auto file = writePng(3, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {{0, 1, 2}},
                         {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, {255, 128});
    auto d = decodeImage(file);
    ASSERT_TRUE(d);
    EXPECT_EQ(rgba(d->bitmap, 0, 0), 0xFF0000FFu);
    // Entry 1 of tRNS is 128, so the green pixel gets alpha 0x80.
    EXPECT_EQ(rgba(d->bitmap, 1, 0), 0x00FF0080u);
    EXPECT_EQ(rgba(d->bitmap, 2, 0), 0x0000FFFFu);  // no entry: opaque
}

TEST(PngLayouts, SixteenBitSamplesScaleToEight) {
    // One RGBA pixel of 16-bit samples (big-endian): 0xFFFF, 0x8080, 0x0000, 0xFFFF.
    auto file = writePng(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, false,
                         {{0xFF, 0xFF, 0x80, 0x80, 0x00, 0x00, 0xFF, 0xFF}});
    auto d = decodeImage(file);
    ASSERT_TRUE(d);
    // Each 16-bit sample becomes 8 bits: 0xFFFF to 0xFF, 0x8080 to 0x80, 0x0000 to 0x00.
    EXPECT_EQ(rgba(d->bitmap, 0, 0), 0xFF8000FFu);
}

TEST(PngLayouts, InterlacedImagesDecodeWholeAndReduced) {
    const int w = 37, h = 23;
    std::vector<std::vector<std::uint8_t>> rows(h, std::vector<std::uint8_t>(w * 3));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The values x * 5 and y * 9 stay below 256 for x < 37 and y < 23 (at most 180 and
            // 198), so nothing wraps.
            rows[y][x * 3] = static_cast<std::uint8_t>(x * 5);
            rows[y][x * 3 + 1] = static_cast<std::uint8_t>(y * 9);
            rows[y][x * 3 + 2] = 7;
        }
    auto file = writePng(w, h, PNG_COLOR_TYPE_RGB, 8, true, rows);
    auto whole = decodeImage(file);
    ASSERT_TRUE(whole);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(rgba(whole->bitmap, x, y),
                      (std::uint32_t(x * 5) << 24) | (std::uint32_t(y * 9) << 16) | 0x07FF)
                << x << "," << y;
    DecodeOptions options;
    options.scaleDenominator = 2;
    auto reduced = decodeImage(file, options);
    ASSERT_TRUE(reduced);
    // Halving rounds up: 37 becomes 19 and 23 becomes 12.
    EXPECT_EQ(reduced->bitmap.width, 19);
    EXPECT_EQ(reduced->bitmap.height, 12);
    // The block at (0, 0) averages x 0..1 and y 0..1; the last column is a block of one.
    EXPECT_EQ(rgba(reduced->bitmap, 0, 0), (3u << 24) | (5u << 16) | 0x07FF);  // (0+5)/2, (0+9)/2
    // Column 18 covers only x = 36, so red is 36 * 5 = 180, not averaged with anything.
    EXPECT_EQ(reduced->bitmap.pixel(18, 0)[0], 180);
}

TEST(JpegLayouts, GreyAndProgressiveDecode) {
    std::vector<std::uint8_t> grey(16 * 8, 0x80);
    auto d = decodeImage(writeJpeg(16, 8, JCS_GRAYSCALE, 1, false, grey));
    ASSERT_TRUE(d);
    // Lossy at quality 95, hence a tolerance of 2; a grey source gives equal R and B.
    EXPECT_NEAR(d->bitmap.pixel(3, 3)[0], 0x80, 2);
    EXPECT_EQ(d->bitmap.pixel(3, 3)[0], d->bitmap.pixel(3, 3)[2]);

    std::vector<std::uint8_t> rgb(64 * 48 * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        rgb[i] = 220, rgb[i + 1] = 30, rgb[i + 2] = 90;
    DecodeOptions options;
    options.scaleDenominator = 4;
    d = decodeImage(writeJpeg(64, 48, JCS_RGB, 3, true, rgb), options);
    ASSERT_TRUE(d);
    // A denominator of 4 takes the 64 x 48 image down to 16 pixels wide.
    EXPECT_EQ(d->bitmap.width, 16);
    EXPECT_NEAR(d->bitmap.pixel(5, 5)[0], 220, 6);
    EXPECT_NEAR(d->bitmap.pixel(5, 5)[1], 30, 6);
}

TEST(JpegLayouts, CmykAsAdobeStoresIt) {
    // Inverted inks, as Adobe's programs write them: 255 is no ink. Full cyan is (0, 255, 255).
    std::vector<std::uint8_t> cmyk(16 * 16 * 4);
    for (std::size_t i = 0; i < cmyk.size(); i += 4)
        cmyk[i] = 0, cmyk[i + 1] = 255, cmyk[i + 2] = 255, cmyk[i + 3] = 255;
    auto d = decodeImage(writeJpeg(16, 16, JCS_CMYK, 4, false, cmyk));
    ASSERT_TRUE(d);
    // Decoded as full cyan: no red, full green and blue, and opaque.
    EXPECT_NEAR(d->bitmap.pixel(8, 8)[0], 0, 4);
    EXPECT_NEAR(d->bitmap.pixel(8, 8)[1], 255, 4);
    EXPECT_NEAR(d->bitmap.pixel(8, 8)[2], 255, 4);
    EXPECT_EQ(d->bitmap.pixel(8, 8)[3], 255);
}
