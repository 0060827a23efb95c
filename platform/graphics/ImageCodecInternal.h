// Shared pieces of the PNG and JPEG codecs (not part of the platform's interface).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/ImageCodec.h"

namespace talvor::graphics::detail {

inline bool fail(std::string* error, std::string reason) {
    if (error) *error = std::move(reason);
    return false;
}

// Refuses a declared size before anything is allocated for it.
bool admitDeclaredSize(int width, int height, const DecodeLimits& limits, std::string* error);
// Refuses an output bitmap larger than the limits allow.
bool admitOutputSize(int width, int height, const DecodeLimits& limits, std::string* error);

int normalisedDenominator(int denominator);

// The orientation recorded in an EXIF block ("Exif\0\0" and a TIFF structure, as in a JPEG's APP1
// segment); Up when there is none or it is out of range.
Orientation exifOrientation(const std::uint8_t* data, std::size_t size);
// The EXIF block of a JPEG APP1 segment recording `orientation`.
std::vector<std::uint8_t> exifBlock(Orientation orientation);

// Averages blocks of `denominator` x `denominator` pixels of rows handed in one by one, weighting
// colour by alpha so that transparent pixels do not bleed their colour into the result. Each
// averaged row goes to `sink` (its index and ceil(sourceWidth / denominator) pixels).
class BoxReducer {
  public:
    using Sink = std::function<void(int row, const std::uint8_t* rgba)>;
    BoxReducer(int sourceWidth, int denominator, Sink sink);
    void addRow(const std::uint8_t* rgba);
    // Emits a last, partial block of rows.
    void finish();

  private:
    void emit();
    int sourceWidth_, denominator_;
    Sink sink_;
    int rowsInBlock_ = 0;
    int outRow_ = 0;
    std::vector<std::uint64_t> sums_;  // per output column: r*a, g*a, b*a, a
    std::vector<std::uint8_t> row_;
};

// A region asked for in upright pixels, as the stored pixels see it: the rectangle in stored
// pixels (clipped to the picture) and the output size in stored axes, to be turned upright
// after. Nothing when the region leaves nothing of the picture.
struct StoredRegion {
    SourceRect rect;
    int width = 0, height = 0;
};
std::optional<StoredRegion> storedRegion(const ImageInfo& info, const SourceRect& upright,
                                         int width, int height);

// [floor(start), ceil(end)) of an axis of `size` pixels, never empty.
std::pair<int, int> coveringPixels(double start, double length, int size);

// A JPEG written into memory row by row, so that a picture of any size is written without its
// whole bitmap: colour premultiplied by alpha, the orientation (other than Up) in an EXIF block.
// Each step returns false (and error() says why) once anything failed.
class JpegRowWriter {
  public:
    JpegRowWriter();
    ~JpegRowWriter();
    JpegRowWriter(const JpegRowWriter&) = delete;
    JpegRowWriter& operator=(const JpegRowWriter&) = delete;

    // Quality 1 to 100, clamped.
    bool start(int width, int height, int quality, Orientation orientation);
    // The next row, top to bottom: `width` RGBA pixels.
    bool writeRow(const std::uint8_t* rgba);
    // After the last row: the file.
    std::optional<std::vector<std::uint8_t>> finish();
    const std::string& error() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

std::optional<ImageInfo> readPngInfo(std::FILE* file, std::string* error);
std::optional<DecodedImage> decodePng(std::FILE* file, const DecodeOptions& options,
                                      std::string* error);
std::optional<ImageInfo> readJpegInfo(std::FILE* file, std::string* error);
std::optional<DecodedImage> decodeJpeg(std::FILE* file, const DecodeOptions& options,
                                       std::string* error);
// The region's bitmap in stored axes, with the file's info.
std::optional<DecodedImage> decodePngRegion(std::FILE* file, const SourceRect& upright, int width,
                                            int height, const DecodeLimits& limits,
                                            std::string* error);
std::optional<DecodedImage> decodeJpegRegion(std::FILE* file, const SourceRect& upright, int width,
                                             int height, const DecodeLimits& limits,
                                             std::string* error);

// The stored pixels (no orientation applied) streamed into a JPEG, one row at a time.
std::optional<std::vector<std::uint8_t>> transcodePng(std::FILE* file, int quality,
                                                      const DecodeLimits& limits,
                                                      std::string* error);
std::optional<std::vector<std::uint8_t>> transcodeJpeg(std::FILE* file, int quality,
                                                       const DecodeLimits& limits,
                                                       std::string* error);

}  // namespace talvor::graphics::detail
