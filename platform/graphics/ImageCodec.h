// Still images in and out of files: PNG through libpng, JPEG through libjpeg-turbo, the EXIF
// orientation through libexif. Decoding streams from the file and can decode at a reduced scale
// (JPEG through the decoder's own DCT scaling, PNG by averaging blocks of pixels as rows arrive),
// so a thumbnail of a large photo never holds the photo's full pixels. Declared sizes are checked
// against limits before anything the size of the image is allocated.
//
// Every function is safe on any thread and reports failure by an empty result (with the reason in
// *error when given); none throws on bad input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace talvor::graphics {

// 8-bit RGBA, rows top to bottom without padding, straight (not premultiplied) alpha.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4

    Bitmap() = default;
    Bitmap(int w, int h);
    bool empty() const { return width <= 0 || height <= 0; }
    std::uint8_t* pixel(int x, int y) {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
    const std::uint8_t* pixel(int x, int y) const {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
};

// A rectangle of a picture in pixels; fractional edges are honoured.
struct SourceRect {
    double x = 0, y = 0, width = 0, height = 0;
};

enum class ImageFormat { Unknown, Png, Jpeg };

// The EXIF orientation tag's values: how the stored pixels are turned for display.
enum class Orientation : int {
    Up = 1,             // as stored
    UpMirrored = 2,     // mirrored left to right
    Down = 3,           // turned 180 degrees
    DownMirrored = 4,   // mirrored top to bottom
    LeftMirrored = 5,   // mirrored along the main diagonal (transposed)
    Right = 6,          // turned 90 degrees clockwise for display
    RightMirrored = 7,  // mirrored along the other diagonal (transverse)
    Left = 8,           // turned 90 degrees counter-clockwise for display
};

// True for the orientations that swap width and height.
inline bool swapsAxes(Orientation o) {
    return static_cast<int>(o) >= 5;
}

struct ImageInfo {
    ImageFormat format = ImageFormat::Unknown;
    int width = 0;  // as stored
    int height = 0;
    Orientation orientation = Orientation::Up;
    int displayWidth() const { return swapsAxes(orientation) ? height : width; }
    int displayHeight() const { return swapsAxes(orientation) ? width : height; }
};

// What a decoder may take on. The defaults admit any photo a phone takes (200 megapixels:
// 16320 x 12240; a region of it decodes in memory that follows the output) and refuse declared
// sizes that no real image has (a 20000 x 20000 header costs nothing to write and 1.6 GB to
// honour). A whole decode is bounded by the output limit.
struct DecodeLimits {
    int maxSide = 16384;
    std::int64_t maxPixels = 16384LL * 16384;            // stored pixels
    std::int64_t maxOutputBytes = 256LL * 1024 * 1024;   // the decoded bitmap
    std::int64_t maxDecoderMemory = 64LL * 1024 * 1024;  // libjpeg's own working memory
};

struct DecodeOptions {
    // 1, 2, 4 or 8: decode at that fraction of the stored size, rounding up (a 4032 x 3024 JPEG
    // at 8 gives 504 x 378). Other values count as 1.
    int scaleDenominator = 1;
    // Turn the pixels as the EXIF orientation says, so the bitmap is upright.
    bool applyOrientation = true;
    DecodeLimits limits;
};

struct DecodedImage {
    Bitmap bitmap;
    ImageInfo info;            // of the file as stored
    int scaleDenominator = 1;  // the one applied
};

// The format from the first bytes (never from a file name).
ImageFormat sniffFormat(std::span<const std::uint8_t> head);

// Format, stored size and orientation from the header alone.
std::optional<ImageInfo> readImageInfo(const std::string& path, std::string* error = nullptr);
std::optional<ImageInfo> readImageInfo(std::span<const std::uint8_t> bytes,
                                       std::string* error = nullptr);

std::optional<DecodedImage> decodeImageFile(const std::string& path,
                                            const DecodeOptions& options = {},
                                            std::string* error = nullptr);
std::optional<DecodedImage> decodeImage(std::span<const std::uint8_t> bytes,
                                        const DecodeOptions& options = {},
                                        std::string* error = nullptr);

// The part `from` of the picture (upright pixels, the EXIF orientation applied; clipped to the
// picture) stretched to width x height, decoding no more than the drawing needs, so memory
// follows the output rather than the file: a JPEG decodes only the part's rows and columns, at
// the smallest DCT scale that still covers the output; a PNG streams its rows, keeps the part's
// columns and averages them down as they arrive. Rows below the part are not read.
std::optional<Bitmap> decodeImageFileRegion(const std::string& path, const SourceRect& from,
                                            int width, int height, const DecodeLimits& limits = {},
                                            std::string* error = nullptr);
std::optional<Bitmap> decodeImageRegion(std::span<const std::uint8_t> bytes, const SourceRect& from,
                                        int width, int height, const DecodeLimits& limits = {},
                                        std::string* error = nullptr);

// The largest denominator of 8, 4, 2, 1 whose reduced size still covers minWidth x minHeight
// (sizes as stored). Use it to decode just enough pixels for a thumbnail.
int scaleDenominatorFor(int width, int height, int minWidth, int minHeight);

// The bitmap turned upright as `orientation` says.
Bitmap orient(const Bitmap& bitmap, Orientation orientation);

// Encoders. PNG keeps the alpha channel; JPEG has none and writes colour premultiplied by alpha
// (a pixel over black, as the device does: half-transparent white becomes grey, transparent
// becomes black); its quality is 1 to 100, clamped, and, for an
// orientation other than Up, records it in an EXIF block as a camera would.
std::optional<std::vector<std::uint8_t>> encodePng(const Bitmap& bitmap,
                                                   std::string* error = nullptr);
std::optional<std::vector<std::uint8_t>> encodeJpeg(const Bitmap& bitmap, int quality,
                                                    Orientation orientation = Orientation::Up,
                                                    std::string* error = nullptr);

// The picture in the file at `path` as a JPEG of the given quality, without ever holding its
// pixels: the stored rows (orientation not applied) are decoded one at a time and handed
// straight to the encoder, which records the file's EXIF orientation as encodeJpeg does and
// writes colour premultiplied by alpha. Memory follows one row plus the encoded file, so any
// picture within the limits' side and pixel counts goes through, even one too large to decode
// whole under the output limit. A damaged picture fails, as its decode does.
std::optional<std::vector<std::uint8_t>> transcodeFileToJpeg(const std::string& path, int quality,
                                                             const DecodeLimits& limits = {},
                                                             std::string* error = nullptr);

}  // namespace talvor::graphics
