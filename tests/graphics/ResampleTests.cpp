// Drawing bitmaps at another size: flat areas stay flat, a reduction averages what it covers
// (no aliasing of fine detail), a part of a bitmap can be stretched, and transparent pixels do
// not bleed their colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/graphics/Premultiply.h"
#include "platform/graphics/Resample.h"
#include "support/ImageFiles.h"

using talvor::graphics::Bitmap;
using talvor::graphics::resample;

namespace {

TEST(Resample, FlatColourStaysExactAtEverySize) {
    const Bitmap flat = talvor::testing::solidBitmap(97, 61, {12, 130, 250, 255});
    for (auto [w, h] : {std::pair{1, 1}, {64, 64}, {256, 256}, {500, 33}}) {
        const Bitmap out = resample(flat, w, h);
        ASSERT_EQ(out.width, w);
        ASSERT_EQ(out.height, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto* p = out.pixel(x, y);
                ASSERT_EQ(p[0], 12);
                ASSERT_EQ(p[1], 130);
                ASSERT_EQ(p[2], 250);
                ASSERT_EQ(p[3], 255);
            }
    }
}

TEST(Resample, AFineCheckerboardReducesToItsAverageGrey) {
    // One-pixel checks: sampling would give black or white, filtering gives mid grey.
    Bitmap checks(400, 400);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) {
            auto* p = checks.pixel(x, y);
            const std::uint8_t v = (x + y) % 2 ? 255 : 0;
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    const Bitmap out = resample(checks, 64, 64);
    for (int y = 4; y < 60; ++y)
        for (int x = 4; x < 60; ++x)
            ASSERT_NEAR(out.pixel(x, y)[0], 128, 3) << x << "," << y;
}

TEST(Resample, APartIsStretchedAndEdgesDoNotReachOutside) {
    const Bitmap q = talvor::testing::quadrantBitmap(200, 200);
    // The top-right quadrant alone, made wide.
    const Bitmap out = resample(q, {100, 0, 100, 100}, 300, 50);
    ASSERT_EQ(out.width, 300);
    for (int x : {0, 150, 299}) {
        const auto* p = out.pixel(x, 25);
        EXPECT_LE(p[0], 2);
        EXPECT_GE(p[1], 253);
    }
}

TEST(Resample, TransparentPixelsDoNotBleed) {
    Bitmap b = talvor::testing::solidBitmap(64, 64, {255, 0, 0, 255});
    for (int y = 0; y < 64; ++y)
        for (int x = 32; x < 64; ++x) {
            auto* p = b.pixel(x, y);
            p[0] = p[1] = p[2] = 0, p[3] = 0;  // transparent black
        }
    const Bitmap out = resample(b, 16, 16);
    // Where colour remains it is the red, however faint the alpha.
    for (int x = 0; x < 16; ++x) {
        const auto* p = out.pixel(x, 8);
        if (p[3] > 8) {
            EXPECT_GE(p[0], 240) << x;
        }
    }
}

TEST(Resample, WholePixelsAtTheirOwnSizeAreThePixelsThemselves) {
    // Any colour under any alpha; a transparent pixel comes out transparent black.
    Bitmap b(23, 17);
    for (std::size_t i = 0; i < b.pixels.size(); ++i)
        b.pixels[i] = static_cast<std::uint8_t>((i * 151 + i / 7) % 256);
    for (std::size_t i = 3; i < b.pixels.size(); i += 20)
        b.pixels[i] = 0;
    struct Case {
        talvor::graphics::SourceRect from;
        int width, height;
    };
    for (const Case& c :
         {Case{{0, 0, 23, 17}, 23, 17}, Case{{3, 2, 11, 9}, 11, 9}, Case{{22, 16, 1, 1}, 1, 1}}) {
        const Bitmap out = resample(b, c.from, c.width, c.height);
        ASSERT_EQ(out.width, c.width);
        ASSERT_EQ(out.height, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const auto* in =
                    b.pixel(x + static_cast<int>(c.from.x), y + static_cast<int>(c.from.y));
                const auto* p = out.pixel(x, y);
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(p[k], in[3] ? in[k] : 0) << c.from.x << "," << c.from.y << " at " << x
                                                       << "," << y << " channel " << k;
            }
    }
}

// Rows opaque but for one transparent pixel, wherever it lies (the last one of an odd width
// included): that pixel alone becomes transparent black.
TEST(Resample, OneTransparentPixelInAnOpaqueRowIsCleared) {
    for (int width : {1, 2, 3, 8, 9}) {
        for (int at = 0; at < width; ++at) {
            Bitmap b = talvor::testing::solidBitmap(width, 2, {200, 100, 50, 255});
            b.pixel(at, 1)[3] = 0;
            const Bitmap out = resample(b, {0, 0, double(width), 2}, width, 2);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < width; ++x) {
                    const bool cleared = y == 1 && x == at;
                    const std::vector<std::uint8_t> want =
                        cleared ? std::vector<std::uint8_t>{0, 0, 0, 0}
                                : std::vector<std::uint8_t>{200, 100, 50, 255};
                    const auto* p = out.pixel(x, y);
                    ASSERT_EQ(std::vector<std::uint8_t>(p, p + 4), want)
                        << "width " << width << ", transparent at " << at << ", pixel " << x << ","
                        << y;
                }
        }
    }
}

// The words cairo draws from, against the definition pixel by pixel: rows of every length around
// the four pixels done at once, opaque throughout or with one pixel of another alpha anywhere.
TEST(Premultiply, RowsBecomePremultipliedArgbWords) {
    auto expected = [](const std::uint8_t* p) {
        const std::uint32_t a = p[3];
        auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
        return a << 24 | pre(p[0]) << 16 | pre(p[1]) << 8 | pre(p[2]);
    };
    for (int width = 1; width <= 9; ++width) {
        for (int odd = -1; odd < width; ++odd) {
            for (std::uint8_t alpha : {std::uint8_t{0}, std::uint8_t{128}, std::uint8_t{254}}) {
                std::vector<std::uint8_t> rgba;
                for (int x = 0; x < width; ++x)
                    rgba.insert(rgba.end(), {std::uint8_t(10 + x), std::uint8_t(100 + x),
                                             std::uint8_t(250 - x), 255});
                if (odd >= 0) rgba[static_cast<std::size_t>(odd) * 4 + 3] = alpha;
                std::vector<std::uint32_t> words(static_cast<std::size_t>(width));
                talvor::graphics::toPremultipliedArgbRow(rgba.data(), width, words.data());
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(words[x], expected(&rgba[static_cast<std::size_t>(x) * 4]))
                        << "width " << width << ", alpha " << int(alpha) << " at " << odd
                        << ", pixel " << x;
            }
        }
    }
}

TEST(Resample, EmptyInputsGiveNothing) {
    const Bitmap b = talvor::testing::solidBitmap(4, 4, {1, 2, 3, 255});
    EXPECT_TRUE(resample(Bitmap(), 4, 4).empty());
    EXPECT_TRUE(resample(b, 0, 4).empty());
    EXPECT_TRUE(resample(b, {0, 0, 0, 4}, 4, 4).empty());
}

}  // namespace
