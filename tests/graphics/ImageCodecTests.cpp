// PNG and JPEG decoding: pixels, sizes, reduced-scale decoding, EXIF orientation, and files that
// are damaged, empty, hostile or not images at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/Resample.h"
#include "support/ImageFiles.h"

using namespace talvor::graphics;
using talvor::testing::Bytes;
using talvor::testing::Rgba;

namespace {

// How far a decoded colour may be from the one encoded (JPEG is lossy).
::testing::AssertionResult near(const std::uint8_t* p, Rgba want, int tolerance) {
    const int d = std::max({std::abs(p[0] - want.r), std::abs(p[1] - want.g),
                            std::abs(p[2] - want.b), std::abs(p[3] - want.a)});
    if (d <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << int(p[0]) << "," << int(p[1]) << "," << int(p[2]) << "," << int(p[3])
           << ") want (" << int(want.r) << "," << int(want.g) << "," << int(want.b) << ","
           << int(want.a) << ")";
}

constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255};

// The colour at the middle of each quadrant of a bitmap: top-left, top-right, bottom-left,
// bottom-right.
std::array<const std::uint8_t*, 4> quadrants(const Bitmap& b) {
    const int x0 = b.width / 4, x1 = b.width * 3 / 4, y0 = b.height / 4, y1 = b.height * 3 / 4;
    return {b.pixel(x0, y0), b.pixel(x1, y0), b.pixel(x0, y1), b.pixel(x1, y1)};
}

class TempFile {
  public:
    explicit TempFile(const Bytes& bytes, const std::string& name = "image") {
        dir_ = std::filesystem::temp_directory_path() /
               ("talvor-codec-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / name).string();
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    const std::string& path() const { return path_; }

  private:
    static inline int counter_ = 0;
    std::filesystem::path dir_;
    std::string path_;
};

}  // namespace

// An opaque picture is stored as RGB (colour type 2), one with any other alpha as RGBA (6);
// both come back pixel for pixel, whole and reduced.
TEST(ImageCodec, PngKeepsEveryPixelAndItsAlpha) {
    for (const bool opaque : {false, true}) {
        Bitmap b = talvor::testing::quadrantBitmap(7, 5);
        if (!opaque) b.pixel(3, 2)[3] = 17;  // one translucent pixel
        const Bytes png = talvor::testing::pngOf(b);
        ASSERT_GT(png.size(), 25u);
        EXPECT_EQ(png[25], opaque ? 2 : 6);
        auto decoded = decodeImage(png);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->info.format, ImageFormat::Png);
        EXPECT_EQ(decoded->bitmap.width, 7);
        EXPECT_EQ(decoded->bitmap.height, 5);
        EXPECT_EQ(decoded->bitmap.pixels, b.pixels) << (opaque ? "opaque" : "translucent");
        DecodeOptions reduced;
        reduced.scaleDenominator = 2;
        decoded = decodeImage(png, reduced);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->bitmap.pixel(0, 0)[3], 255);
    }
}

TEST(ImageCodec, JpegDecodesToTheColoursItWasMadeFrom) {
    auto decoded = decodeImage(talvor::testing::jpegOf(talvor::testing::quadrantBitmap(64, 48)));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->info.format, ImageFormat::Jpeg);
    EXPECT_EQ(decoded->bitmap.width, 64);
    EXPECT_EQ(decoded->bitmap.height, 48);
    auto q = quadrants(decoded->bitmap);
    EXPECT_TRUE(near(q[0], kRed, 12));
    EXPECT_TRUE(near(q[1], kGreen, 12));
    EXPECT_TRUE(near(q[2], kBlue, 12));
    EXPECT_TRUE(near(q[3], kWhite, 12));
}

TEST(ImageCodec, InfoComesFromTheHeaderAndTheFormatFromTheBytesNotTheName) {
    TempFile png(talvor::testing::solidPng(30, 20), "photo.jpg");  // a PNG named .jpg
    auto info = readImageInfo(png.path());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->format, ImageFormat::Png);
    EXPECT_EQ(info->width, 30);
    EXPECT_EQ(info->height, 20);
    EXPECT_TRUE(decodeImageFile(png.path()));

    TempFile jpeg(talvor::testing::solidJpeg(33, 17), "picture.png");
    info = readImageInfo(jpeg.path());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->format, ImageFormat::Jpeg);
    EXPECT_EQ(info->width, 33);
    EXPECT_EQ(info->height, 17);
}

struct ScaleCase {
    int denominator, width, height, applied;
};

class ReducedScale : public ::testing::TestWithParam<ScaleCase> {};

// 1000 x 750 at 1/1, 1/2, 1/4, 1/8: sizes round up, as the JPEG decoder's own scaling does; the
// PNG decoder averages blocks to the same sizes. The picture stays the same picture.
TEST_P(ReducedScale, BothFormatsDecodeToTheReducedSize) {
    const auto c = GetParam();
    const Bitmap source = talvor::testing::quadrantBitmap(1000, 750);
    for (const Bytes& file : {talvor::testing::pngOf(source), talvor::testing::jpegOf(source)}) {
        DecodeOptions options;
        options.scaleDenominator = c.denominator;
        auto decoded = decodeImage(file, options);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->scaleDenominator, c.applied);
        EXPECT_EQ(decoded->bitmap.width, c.width);
        EXPECT_EQ(decoded->bitmap.height, c.height);
        EXPECT_EQ(decoded->info.width, 1000);  // the file as stored
        auto q = quadrants(decoded->bitmap);
        EXPECT_TRUE(near(q[0], kRed, 16));
        EXPECT_TRUE(near(q[1], kGreen, 16));
        EXPECT_TRUE(near(q[2], kBlue, 16));
        EXPECT_TRUE(near(q[3], kWhite, 16));
    }
}

INSTANTIATE_TEST_SUITE_P(ImageCodec, ReducedScale,
                         ::testing::Values(ScaleCase{1, 1000, 750, 1}, ScaleCase{2, 500, 375, 2},
                                           ScaleCase{4, 250, 188, 4}, ScaleCase{8, 125, 94, 8},
                                           ScaleCase{3, 1000, 750, 1}));  // 3 is no scale

TEST(ImageCodec, ScaleDenominatorKeepsEnoughPixelsForTheTarget) {
    struct Case {
        int w, h, minW, minH, want;
    };
    for (auto c :
         {Case{4032, 3024, 256, 256, 8}, Case{4032, 3024, 600, 600, 4}, Case{512, 512, 256, 256, 2},
          Case{513, 513, 65, 65, 8}, Case{300, 300, 256, 256, 1}, Case{100, 100, 256, 256, 1}})
        EXPECT_EQ(scaleDenominatorFor(c.w, c.h, c.minW, c.minH), c.want)
            << c.w << "x" << c.h << " for " << c.minW;
}

TEST(ImageCodec, ReducingWeighsColourByAlpha) {
    // A transparent red pixel beside an opaque blue one: the average is half-transparent blue,
    // not purple.
    Bitmap b(2, 1);
    const std::uint8_t pixels[] = {255, 0, 0, 0, 0, 0, 255, 255};
    std::copy(std::begin(pixels), std::end(pixels), b.pixels.begin());
    DecodeOptions options;
    options.scaleDenominator = 2;
    auto decoded = decodeImage(talvor::testing::pngOf(b), options);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->bitmap.width, 1);
    EXPECT_TRUE(near(decoded->bitmap.pixel(0, 0), Rgba{0, 0, 255, 128}, 1));
}

struct OrientationCase {
    int tag;
    bool swaps;
    Rgba topLeft, topRight, bottomLeft, bottomRight;
};

class ExifOrientation : public ::testing::TestWithParam<OrientationCase> {};

// The corners of the upright picture, from the meaning of each tag value (which stored row and
// column come first): a 40 x 20 quadrant picture tagged 1 to 8.
TEST_P(ExifOrientation, JpegComesOutUpright) {
    const auto c = GetParam();
    const Bytes file = talvor::testing::jpegOf(talvor::testing::quadrantBitmap(40, 20), 95,
                                               static_cast<Orientation>(c.tag));
    auto info = readImageInfo(file);
    ASSERT_TRUE(info);
    EXPECT_EQ(static_cast<int>(info->orientation), c.tag >= 1 && c.tag <= 8 ? c.tag : 1);
    EXPECT_EQ(info->displayWidth(), c.swaps ? 20 : 40);

    auto decoded = decodeImage(file);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->bitmap.width, c.swaps ? 20 : 40);
    EXPECT_EQ(decoded->bitmap.height, c.swaps ? 40 : 20);
    auto q = quadrants(decoded->bitmap);
    EXPECT_TRUE(near(q[0], c.topLeft, 24)) << "top left";
    EXPECT_TRUE(near(q[1], c.topRight, 24)) << "top right";
    EXPECT_TRUE(near(q[2], c.bottomLeft, 24)) << "bottom left";
    EXPECT_TRUE(near(q[3], c.bottomRight, 24)) << "bottom right";

    // Asked not to, the decoder leaves the pixels as stored.
    DecodeOptions asStored;
    asStored.applyOrientation = false;
    auto stored = decodeImage(file, asStored);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->bitmap.width, 40);
    EXPECT_TRUE(near(quadrants(stored->bitmap)[0], kRed, 24));
}

INSTANTIATE_TEST_SUITE_P(ImageCodec, ExifOrientation,
                         ::testing::Values(OrientationCase{1, false, kRed, kGreen, kBlue, kWhite},
                                           OrientationCase{2, false, kGreen, kRed, kWhite, kBlue},
                                           OrientationCase{3, false, kWhite, kBlue, kGreen, kRed},
                                           OrientationCase{4, false, kBlue, kWhite, kRed, kGreen},
                                           OrientationCase{5, true, kRed, kBlue, kGreen, kWhite},
                                           OrientationCase{6, true, kBlue, kRed, kWhite, kGreen},
                                           OrientationCase{7, true, kWhite, kGreen, kBlue, kRed},
                                           OrientationCase{8, true, kGreen, kWhite, kRed, kBlue},
                                           OrientationCase{9, false, kRed, kGreen, kBlue,
                                                           kWhite},  // out of range
                                           OrientationCase{0, false, kRed, kGreen, kBlue, kWhite}));

// A region is asked for in upright pixels: each quadrant of the upright picture, decoded alone,
// small (the smallest DCT scale) and at its own size, is the quadrant's colour throughout.
TEST_P(ExifOrientation, RegionsAreTakenFromTheUprightPicture) {
    const auto c = GetParam();
    const Bytes file = talvor::testing::jpegOf(talvor::testing::quadrantBitmap(400, 200), 95,
                                               static_cast<Orientation>(c.tag));
    const double w = c.swaps ? 200 : 400, h = c.swaps ? 400 : 200;
    const double inset = 24;  // clear of the blocks that straddle two quadrants
    const SourceRect quarter{inset, inset, w / 2 - 2 * inset, h / 2 - 2 * inset};
    struct Place {
        double x, y;
        Rgba colour;
    };
    for (const Place& p : {Place{0, 0, c.topLeft}, Place{w / 2, 0, c.topRight},
                           Place{0, h / 2, c.bottomLeft}, Place{w / 2, h / 2, c.bottomRight}}) {
        const SourceRect from{quarter.x + p.x, quarter.y + p.y, quarter.width, quarter.height};
        for (const auto& [ow, oh] :
             {std::pair{6, 5}, std::pair{int(from.width), int(from.height)}}) {
            auto region = decodeImageRegion(file, from, ow, oh);
            ASSERT_TRUE(region);
            ASSERT_EQ(region->width, ow);
            ASSERT_EQ(region->height, oh);
            for (int y = 0; y < oh; ++y)
                for (int x = 0; x < ow; ++x)
                    ASSERT_TRUE(near(region->pixel(x, y), p.colour, 24))
                        << "at " << x << "," << y << " of " << ow << " x " << oh << ", region at "
                        << p.x << "," << p.y;
        }
    }
}

// Region decoding gives what filtering the whole decoded picture gives: any crop, any output
// size, PNG and JPEG (the JPEG at its own size, where no DCT scale applies).
TEST(ImageCodec, RegionsMatchTheWholePictureFiltered) {
    Bitmap picture(300, 200);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            auto* p = picture.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(x * 255 / 299);
            p[1] = static_cast<std::uint8_t>(y * 255 / 199);
            p[2] = static_cast<std::uint8_t>(128 + 100 * std::sin(x / 9.0) * std::cos(y / 11.0));
            p[3] = static_cast<std::uint8_t>(255 - y / 2);
        }
    Bitmap opaque = picture;
    for (std::size_t i = 3; i < opaque.pixels.size(); i += 4)
        opaque.pixels[i] = 255;
    struct Case {
        SourceRect from;
        int width, height;
    };
    const Case cases[] = {{{0, 0, 300, 200}, 300, 200},      {{0, 0, 300, 200}, 37, 23},
                          {{10.5, 20.25, 100, 80}, 100, 80}, {{150, 50, 150, 150}, 16, 16},
                          {{299, 199, 1, 1}, 3, 3},          {{-50, -50, 120, 120}, 70, 70}};
    // Translucent (stored as RGBA) and opaque (stored as RGB).
    for (const Bitmap* stored : {&picture, &opaque})
        for (const Case& c : cases) {
            const Bytes png = talvor::testing::pngOf(*stored);
            const auto whole = decodeImage(png);
            ASSERT_TRUE(whole);
            auto region = decodeImageRegion(png, c.from, c.width, c.height);
            ASSERT_TRUE(region);
            // Clipped to the picture, as the region decoder clips.
            const double x0 = std::max(0.0, c.from.x), y0 = std::max(0.0, c.from.y);
            const SourceRect clipped{x0, y0, std::min(300.0, c.from.x + c.from.width) - x0,
                                     std::min(200.0, c.from.y + c.from.height) - y0};
            const Bitmap want =
                talvor::graphics::resample(whole->bitmap, clipped, c.width, c.height);
            int worst = 0;
            for (std::size_t i = 0; i < want.pixels.size(); ++i)
                worst = std::max(worst, std::abs(want.pixels[i] - region->pixels[i]));
            // PNG regions reduced by more than 2 are averaged in blocks before the filter.
            EXPECT_LE(worst, c.from.width / c.width >= 2 ? 12 : 1)
                << (stored == &opaque ? "opaque " : "translucent ") << c.from.x << "," << c.from.y
                << " " << c.width << " x " << c.height;
        }
    const Bytes jpeg = talvor::testing::jpegOf(picture, 95);
    const auto wholeJpeg = decodeImage(jpeg);
    ASSERT_TRUE(wholeJpeg);
    for (const SourceRect& from : {SourceRect{0, 0, 300, 200}, SourceRect{37, 21, 150, 111}}) {
        const int w = static_cast<int>(from.width), h = static_cast<int>(from.height);
        auto region = decodeImageRegion(jpeg, from, w, h);
        ASSERT_TRUE(region);
        const Bitmap want = talvor::graphics::resample(wholeJpeg->bitmap, from, w, h);
        int worst = 0;
        for (std::size_t i = 0; i < want.pixels.size(); ++i)
            worst = std::max(worst, std::abs(want.pixels[i] - region->pixels[i]));
        EXPECT_LE(worst, 2) << from.x << "," << from.y;
    }
}

TEST(ImageCodec, RegionsThatLeaveNothingAreRefused) {
    const Bytes file = talvor::testing::solidJpeg(64, 48);
    for (const SourceRect& from :
         {SourceRect{64, 0, 10, 10}, SourceRect{0, 0, 0, 10}, SourceRect{-20, -20, 10, 10}}) {
        std::string error;
        EXPECT_FALSE(decodeImageRegion(file, from, 8, 8, {}, &error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(decodeImageRegion(file, {0, 0, 64, 48}, 0, 8));
}

TEST(ImageCodec, OrientationAppliesAfterReducedScaleDecoding) {
    const Bytes file =
        talvor::testing::jpegOf(talvor::testing::quadrantBitmap(400, 200), 95, Orientation::Right);
    DecodeOptions options;
    options.scaleDenominator = 4;
    auto decoded = decodeImage(file, options);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->bitmap.width, 50);
    EXPECT_EQ(decoded->bitmap.height, 100);
    EXPECT_TRUE(near(quadrants(decoded->bitmap)[0], kBlue, 24));
}

TEST(ImageCodec, OneByOneImagesDecodeAtAnyScale) {
    for (const Bytes& file : {talvor::testing::solidPng(1, 1), talvor::testing::solidJpeg(1, 1)}) {
        for (int d : {1, 8}) {
            DecodeOptions options;
            options.scaleDenominator = d;
            auto decoded = decodeImage(file, options);
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->bitmap.width, 1);
            EXPECT_EQ(decoded->bitmap.height, 1);
        }
    }
}

// Headers that claim 20000 x 20000 (1.6 GB of pixels) over a tiny file: refused on the size
// check, which runs before anything the size of the image is allocated.
TEST(ImageCodec, AbsurdDeclaredSizesAreRefusedFromTheHeader) {
    const Bytes png = talvor::testing::pngClaiming(talvor::testing::solidPng(8, 8), 20000, 20000);
    const Bytes jpeg =
        talvor::testing::jpegClaiming(talvor::testing::solidJpeg(8, 8), 20000, 20000);
    for (const Bytes& file : {png, jpeg}) {
        std::string error;
        EXPECT_FALSE(decodeImage(file, {}, &error));
        EXPECT_NE(error.find("20000 x 20000"), std::string::npos) << error;
        EXPECT_FALSE(readImageInfo(file));
        DecodeOptions reduced;
        reduced.scaleDenominator = 8;  // a reduced decode does not make the header acceptable
        EXPECT_FALSE(decodeImage(file, reduced));
    }
}

// Phones' largest photos (108 and 200 megapixels) pass the header check; a side past the limit
// does not.
TEST(ImageCodec, ThePhotosOfPhonesPassTheHeaderCheck) {
    struct Case {
        std::uint16_t width, height;
        bool admitted;
    };
    for (const Case& c : {Case{12000, 9000, true}, Case{16320, 12240, true},
                          Case{12240, 16320, true}, Case{16385, 100, false}}) {
        const Bytes jpeg =
            talvor::testing::jpegClaiming(talvor::testing::solidJpeg(8, 8), c.width, c.height);
        EXPECT_EQ(readImageInfo(jpeg).has_value(), c.admitted) << c.width << " x " << c.height;
    }
}

TEST(ImageCodec, OutputLimitsAreKept) {
    DecodeOptions options;
    options.limits.maxOutputBytes = 100 * 100 * 4 - 1;
    for (const Bytes& file :
         {talvor::testing::solidPng(100, 100), talvor::testing::solidJpeg(100, 100)}) {
        EXPECT_FALSE(decodeImage(file, options));
        options.scaleDenominator = 2;  // a quarter of the pixels fits
        EXPECT_TRUE(decodeImage(file, options));
        options.scaleDenominator = 1;
    }
}

struct BadFile {
    const char* name;
    Bytes bytes;
};

class DamagedFiles : public ::testing::TestWithParam<BadFile> {};

TEST_P(DamagedFiles, DoNotDecode) {
    const auto& c = GetParam();
    std::string error;
    EXPECT_FALSE(decodeImage(c.bytes, {}, &error)) << c.name;
    EXPECT_FALSE(error.empty());
    TempFile file(c.bytes);
    EXPECT_FALSE(decodeImageFile(file.path(), {})) << c.name;
    DecodeOptions reduced;
    reduced.scaleDenominator = 4;
    EXPECT_FALSE(decodeImageFile(file.path(), reduced)) << c.name;
    EXPECT_FALSE(decodeImageFileRegion(file.path(), {0, 0, 1e6, 1e6}, 64, 64)) << c.name;
    EXPECT_FALSE(transcodeFileToJpeg(file.path(), 90)) << c.name;
}

// One byte of the compressed pixels changed: the chunk's CRC no longer matches.
Bytes damagedPixels(Bytes b) {
    const char idat[] = "IDAT";
    const auto at = std::search(b.begin(), b.end(), idat, idat + 4);
    if (b.end() - at > 8) at[6] ^= 0x55;
    return b;
}
Bytes half(Bytes b) {
    b.resize(b.size() / 2);
    return b;
}
Bytes head(Bytes b, std::size_t n) {
    b.resize(std::min(n, b.size()));
    return b;
}
// Cut, then closed with an end marker, so that the file does not simply run out: the decoder
// meets the marker in the middle of its data.
Bytes halfClosed(Bytes b) {
    b = half(std::move(b));
    b.push_back(0xFF);
    b.push_back(0xD9);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    ImageCodec, DamagedFiles,
    ::testing::Values(
        BadFile{"empty", {}}, BadFile{"text", {'h', 'e', 'l', 'l', 'o', '\n'}},
        BadFile{"png signature alone", head(talvor::testing::solidPng(64, 64), 8)},
        BadFile{"png cut in its header", head(talvor::testing::solidPng(64, 64), 20)},
        BadFile{"png cut in its pixels",
                half(talvor::testing::pngOf(talvor::testing::quadrantBitmap(300, 300)))},
        BadFile{"png with a damaged byte in its pixels",
                damagedPixels(talvor::testing::pngOf(talvor::testing::quadrantBitmap(300, 300)))},
        BadFile{"jpeg start marker alone", {0xFF, 0xD8, 0xFF}},
        BadFile{"jpeg cut in its header", head(talvor::testing::solidJpeg(64, 64), 40)},
        BadFile{"jpeg cut in its pixels",
                half(talvor::testing::jpegOf(talvor::testing::quadrantBitmap(300, 300)))},
        BadFile{"jpeg cut in its pixels and closed",
                halfClosed(talvor::testing::jpegOf(talvor::testing::quadrantBitmap(300, 300)))},
        // Reduced, the claimed size fits the limits; the data of 400 x 300 ends long before.
        BadFile{
            "jpeg claiming more pixels than it has",
            talvor::testing::jpegClaiming(
                talvor::testing::jpegOf(talvor::testing::quadrantBitmap(400, 300)), 16000, 8000)},
        BadFile{"png with zero width",
                talvor::testing::pngClaiming(talvor::testing::solidPng(4, 4), 0, 4)},
        BadFile{"jpeg with zero height",
                talvor::testing::jpegClaiming(talvor::testing::solidJpeg(4, 4), 4, 0)}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (auto& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(ImageCodec, PathsThatAreNotImageFilesAreRefusedWithoutReading) {
    const TempFile empty(Bytes{});
    for (const std::string& path :
         {empty.path(), std::string("/dev/zero"), std::string("/nonexistent/x.png"),
          std::filesystem::temp_directory_path().string()}) {
        std::string error;
        EXPECT_FALSE(decodeImageFile(path, {}, &error)) << path;
        EXPECT_FALSE(error.empty()) << path;
        EXPECT_FALSE(readImageInfo(path)) << path;
    }
}

TEST(ImageCodec, JpegEncoderClampsQualityAndKeepsTheSize) {
    const Bitmap b = talvor::testing::quadrantBitmap(50, 30);
    for (int quality : {-5, 1, 80, 100, 500}) {
        auto bytes = encodeJpeg(b, quality);
        ASSERT_TRUE(bytes) << quality;
        auto info = readImageInfo(*bytes);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->width, 50);
        EXPECT_EQ(info->height, 30);
    }
    EXPECT_FALSE(encodeJpeg(Bitmap{}, 80));
    EXPECT_FALSE(encodePng(Bitmap{}));
}

// Segments of other kinds before the EXIF block (XMP uses APP1 too) are skipped unread, however
// many there are: the orientation still comes from the EXIF block.
TEST(ImageCodec, OtherApp1SegmentsAreSkippedOnTheWayToTheExifBlock) {
    const Bytes tagged =
        talvor::testing::jpegOf(talvor::testing::quadrantBitmap(40, 20), 95, Orientation::Right);
    Bytes segment = {0xFF, 0xE1, 0x04, 0x02};  // 1026 bytes of length: 1024 of payload
    const std::string xmp = "http://ns.adobe.com/xap/1.0/";
    segment.insert(segment.end(), xmp.begin(), xmp.end());
    segment.resize(4 + 1024, ' ');
    Bytes file(tagged.begin(), tagged.begin() + 2);
    for (int i = 0; i < 200; ++i)
        file.insert(file.end(), segment.begin(), segment.end());
    file.insert(file.end(), tagged.begin() + 2, tagged.end());
    auto decoded = decodeImage(file);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->info.orientation, Orientation::Right);
    EXPECT_EQ(decoded->bitmap.width, 20);
    // The first EXIF block is the one: cut short, it gives no orientation, and no failure.
    Bytes cut = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x0A, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I'};
    cut.insert(cut.end(), tagged.begin() + 2, tagged.end());
    auto plain = decodeImage(cut);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->info.orientation, Orientation::Up);
    EXPECT_EQ(plain->bitmap.width, 40);
}

// JPEG has no alpha: colour is written as the pixel over black, whatever colour a transparent
// pixel keeps.
TEST(ImageCodec, JpegWritesColourPremultipliedByAlpha) {
    struct Case {
        Rgba in, want;
    };
    for (const Case& c :
         {Case{{255, 255, 255, 255}, {255, 255, 255, 255}},
          Case{{255, 255, 255, 128}, {128, 128, 128, 255}},
          Case{{200, 100, 50, 64}, {50, 25, 13, 255}}, Case{{255, 0, 0, 0}, {0, 0, 0, 255}},
          Case{{0, 0, 0, 0}, {0, 0, 0, 255}}}) {
        auto bytes = encodeJpeg(talvor::testing::solidBitmap(16, 16, c.in), 100);
        ASSERT_TRUE(bytes);
        auto decoded = decodeImage(*bytes);
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(near(decoded->bitmap.pixel(8, 8), c.want, 3))
            << int(c.in.r) << "," << int(c.in.g) << "," << int(c.in.b) << "," << int(c.in.a);
    }
}

namespace {

// A smooth picture (JPEG keeps it closely) whose alpha, when asked, falls from top to bottom.
Bitmap smoothPicture(int width, int height, bool fading) {
    Bitmap b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto* p = b.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(x * 255 / (width - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / (height - 1));
            p[2] = static_cast<std::uint8_t>(128 + 100 * std::sin(x / 9.0) * std::cos(y / 11.0));
            p[3] = fading ? static_cast<std::uint8_t>(255 - y * 255 / (height - 1)) : 255;
        }
    return b;
}

// Grey noise: it compresses badly (a file larger than the encoder's first buffer), and, grey, it
// loses nothing to the halved colour resolution of a JPEG.
Bitmap greyNoise(int width, int height) {
    Bitmap b(width, height);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < b.pixels.size(); i += 4) {
        state = state * 1664525u + 1013904223u;
        const auto v = static_cast<std::uint8_t>(state >> 24);
        b.pixels[i] = b.pixels[i + 1] = b.pixels[i + 2] = v;
        b.pixels[i + 3] = 255;
    }
    return b;
}

// The picture over black: what a JPEG of it shows.
Bitmap overBlack(Bitmap b) {
    for (std::size_t i = 0; i < b.pixels.size(); i += 4) {
        for (int c = 0; c < 3; ++c)
            b.pixels[i + c] =
                static_cast<std::uint8_t>((b.pixels[i + c] * b.pixels[i + 3] + 127) / 255);
        b.pixels[i + 3] = 255;
    }
    return b;
}

struct TranscodeCase {
    const char* name;
    Bytes file;
    Orientation orientation;  // recorded in the file and expected in the output
    Bitmap stored;            // the pixels as stored, over black
    int tolerance;            // the most any channel may differ (JPEG, once or twice, is lossy)
};

void PrintTo(const TranscodeCase& c, std::ostream* os) {
    *os << c.name;
}

class Transcoding : public ::testing::TestWithParam<TranscodeCase> {};

// A picture file streamed into a JPEG keeps its stored pixels and records its orientation, as
// the whole decode and encodeJpeg would, byte for byte.
TEST_P(Transcoding, KeepsThePictureAndItsOrientation) {
    const auto& c = GetParam();
    TempFile file(c.file);
    std::string error;
    auto jpeg = transcodeFileToJpeg(file.path(), 90, {}, &error);
    ASSERT_TRUE(jpeg) << error;
    DecodeOptions asStored;
    asStored.applyOrientation = false;
    auto out = decodeImage(*jpeg, asStored);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->info.format, ImageFormat::Jpeg);
    EXPECT_EQ(out->info.orientation, c.orientation);
    ASSERT_EQ(out->bitmap.width, c.stored.width);
    ASSERT_EQ(out->bitmap.height, c.stored.height);
    int worst = 0;
    for (std::size_t i = 0; i < c.stored.pixels.size(); ++i)
        worst = std::max(worst, std::abs(out->bitmap.pixels[i] - c.stored.pixels[i]));
    EXPECT_LE(worst, c.tolerance);

    auto whole = decodeImage(c.file, asStored);
    ASSERT_TRUE(whole);
    EXPECT_EQ(*jpeg, encodeJpeg(whole->bitmap, 90, c.orientation));
}

INSTANTIATE_TEST_SUITE_P(
    ImageCodec, Transcoding,
    ::testing::Values(
        TranscodeCase{"jpeg", talvor::testing::jpegOf(smoothPicture(96, 64, false), 95),
                      Orientation::Up, smoothPicture(96, 64, false), 16},
        TranscodeCase{"jpeg turned right",
                      talvor::testing::jpegOf(smoothPicture(96, 64, false), 95, Orientation::Right),
                      Orientation::Right, smoothPicture(96, 64, false), 16},
        TranscodeCase{
            "jpeg mirrored along the diagonal",
            talvor::testing::jpegOf(smoothPicture(96, 64, false), 95, Orientation::LeftMirrored),
            Orientation::LeftMirrored, smoothPicture(96, 64, false), 16},
        TranscodeCase{"png", talvor::testing::pngOf(smoothPicture(96, 64, false)), Orientation::Up,
                      smoothPicture(96, 64, false), 12},
        TranscodeCase{"png fading out", talvor::testing::pngOf(smoothPicture(96, 64, true)),
                      Orientation::Up, overBlack(smoothPicture(96, 64, true)), 12},
        TranscodeCase{"png of noise", talvor::testing::pngOf(greyNoise(300, 300)), Orientation::Up,
                      greyNoise(300, 300), 24},
        TranscodeCase{
            "png half transparent white",
            talvor::testing::pngOf(talvor::testing::solidBitmap(16, 16, {255, 255, 255, 128})),
            Orientation::Up, talvor::testing::solidBitmap(16, 16, {128, 128, 128, 255}), 2},
        TranscodeCase{"png transparent red",
                      talvor::testing::pngOf(talvor::testing::solidBitmap(16, 16, {255, 0, 0, 0})),
                      Orientation::Up, talvor::testing::solidBitmap(16, 16, {0, 0, 0, 255}), 2}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (auto& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

}  // namespace

// Streaming never holds the bitmap: a picture whose whole decode is over the output limit still
// goes through, within the limits on its declared size.
TEST(ImageCodec, TranscodingIsNotBoundByTheOutputLimit) {
    DecodeLimits limits;
    limits.maxOutputBytes = 64 * 64;  // a quarter of a 64 x 64 bitmap
    for (const Bytes& bytes :
         {talvor::testing::solidPng(64, 64), talvor::testing::solidJpeg(64, 64)}) {
        TempFile file(bytes);
        DecodeOptions options;
        options.limits = limits;
        EXPECT_FALSE(decodeImageFile(file.path(), options));
        auto jpeg = transcodeFileToJpeg(file.path(), 90, limits);
        ASSERT_TRUE(jpeg);
        auto info = readImageInfo(*jpeg);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->width, 64);
        limits.maxSide = 63;
        EXPECT_FALSE(transcodeFileToJpeg(file.path(), 90, limits));
        limits.maxSide = DecodeLimits{}.maxSide;
    }
}
