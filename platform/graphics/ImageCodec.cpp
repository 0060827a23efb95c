/*
 * Opens an image from a path or from memory as a stdio stream, reads its first bytes to pick the
 * PNG or JPEG decoder, and hands the stream to that decoder. A `File` closes the stream however
 * the call returns. Each helper rewinds after sniffing, so the decoders read from the first byte.
 * Whole decodes turn the result upright only when the options ask for it, while region decodes
 * always do. The shared helpers cover checking sizes against the limits, reading and writing the
 * EXIF orientation with libexif, averaging rows down with `BoxReducer`, and mapping an upright
 * rectangle to stored pixels.
 */
#include "platform/graphics/ImageCodec.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <libexif/exif-data.h>

#include "platform/graphics/ImageCodecInternal.h"

namespace talvor::graphics {

// The pixel count is multiplied in `size_t`, so a large `w` times `h` does not overflow `int`
// before the buffer is sized.
Bitmap::Bitmap(int w, int h)
    : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) {}

namespace detail {

// The width-times-height product is taken in 64 bits; with the defaults 16384 x 16384 passes, and
// 16385 x 1 fails on the side alone.
bool admitDeclaredSize(int width, int height, const DecodeLimits& limits, std::string* error) {
    if (width <= 0 || height <= 0) return fail(error, "the image declares no pixels");
    if (width > limits.maxSide || height > limits.maxSide ||
        static_cast<std::int64_t>(width) * height > limits.maxPixels)
        return fail(error, "the image declares " + std::to_string(width) + " x " +
                               std::to_string(height) + " pixels, more than allowed");
    return true;
}

bool admitOutputSize(int width, int height, const DecodeLimits& limits, std::string* error) {
    // With the default 256 MiB, 8192 x 8192 x 4 is exactly 268435456 bytes, which equals the limit
    // and is admitted; one more row is refused.
    if (static_cast<std::int64_t>(width) * height * 4 > limits.maxOutputBytes)
        return fail(error, "the decoded image would be larger than allowed");
    return true;
}

int normalisedDenominator(int denominator) {
    // Any other value, including 0, 3, 16 or a negative one, decodes at full size.
    return denominator == 2 || denominator == 4 || denominator == 8 ? denominator : 1;
}

Orientation exifOrientation(const std::uint8_t* data, std::size_t size) {
    // The six-byte `Exif\0\0` header is checked here, so libexif is never given a block that lacks
    // it.
    if (!data || size < 6 || std::memcmp(data, "Exif\0\0", 6) != 0) return Orientation::Up;
    ExifData* exif = exif_data_new();
    if (!exif) return Orientation::Up;
    // Read the tags as stored: libexif's option that makes the data conform to the EXIF standard
    // would add entries.
    exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    // At most 0xFFFF bytes are handed over, the most a JPEG segment's 16-bit length can describe.
    // If the load fails, IFD0 stays empty and the value stays 1.
    exif_data_load_data(exif, data, static_cast<unsigned int>(std::min<std::size_t>(size, 0xFFFF)));
    int value = 1;
    if (ExifContent* ifd0 = exif->ifd[EXIF_IFD_0]) {
        ExifEntry* entry = exif_content_get_entry(ifd0, EXIF_TAG_ORIENTATION);
        // The tag is read only as a SHORT with at least two bytes of data, in the byte order the
        // block itself declares.
        if (entry && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->data &&
            entry->size >= 2)
            value = exif_get_short(entry->data, exif_data_get_byte_order(exif));
    }
    exif_data_unref(exif);
    // Values outside 1 to 8 count as Up, so the cast always names an enumerator.
    return value >= 1 && value <= 8 ? static_cast<Orientation>(value) : Orientation::Up;
}

// If any libexif allocation fails, the block comes back empty, and a caller that checks for
// emptiness writes no EXIF segment.
std::vector<std::uint8_t> exifBlock(Orientation orientation) {
    std::vector<std::uint8_t> block;
    ExifMem* mem = exif_mem_new_default();
    if (!mem) return block;
    ExifData* exif = exif_data_new_mem(mem);
    ExifEntry* entry = exif ? exif_entry_new_mem(mem) : nullptr;
    if (entry) {
        exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_INTEL);
        exif_content_add_entry(exif->ifd[EXIF_IFD_0], entry);
        exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
        exif_set_short(entry->data, EXIF_BYTE_ORDER_INTEL,
                       static_cast<ExifShort>(static_cast<int>(orientation)));
        unsigned char* bytes = nullptr;
        unsigned int size = 0;
        // libexif allocates the saved bytes from `mem`, so they are copied out and freed through
        // the same allocator.
        exif_data_save_data(exif, &bytes, &size);
        if (bytes) {
            block.assign(bytes, bytes + size);
            exif_mem_free(mem, bytes);
        }
        // The IFD keeps its own reference to the entry, so dropping this one leaves it in place
        // until `exif` is released.
        exif_entry_unref(entry);
    }
    if (exif) exif_data_unref(exif);
    exif_mem_unref(mem);
    return block;
}

BoxReducer::BoxReducer(int sourceWidth, int denominator, Sink sink)
    : sourceWidth_(sourceWidth),
      denominator_(denominator),
      sink_(std::move(sink)),
      sums_(static_cast<std::size_t>((sourceWidth + denominator - 1) / denominator) * 4, 0),
      row_(sums_.size(), 0) {}

void BoxReducer::addRow(const std::uint8_t* rgba) {
    for (int x = 0; x < sourceWidth_; ++x) {
        const std::uint8_t* p = rgba + static_cast<std::size_t>(x) * 4;
        // Source column x lands in output column x / denominator. Colour is weighted by alpha, and
        // the 64-bit sums cannot overflow for any block the limits admit.
        std::uint64_t* s = sums_.data() + static_cast<std::size_t>(x / denominator_) * 4;
        const std::uint64_t a = p[3];
        s[0] += p[0] * a;
        s[1] += p[1] * a;
        s[2] += p[2] * a;
        s[3] += a;
    }
    if (++rowsInBlock_ == denominator_) emit();
}

void BoxReducer::finish() {
    // This must be called after the last row. Otherwise a height that is not a multiple of the
    // denominator loses its bottom rows.
    if (rowsInBlock_ > 0) emit();
}

void BoxReducer::emit() {
    const int columns = static_cast<int>(row_.size() / 4);
    for (int col = 0; col < columns; ++col) {
        // The last column can be narrower: at a width of 10 and 4, column 2 covers min(4, 10 - 8)
        // = 2 pixels.
        const int blockWidth = std::min(denominator_, sourceWidth_ - col * denominator_);
        const std::uint64_t n = static_cast<std::uint64_t>(blockWidth) * rowsInBlock_;
        const std::uint64_t* s = sums_.data() + static_cast<std::size_t>(col) * 4;
        std::uint8_t* o = row_.data() + static_cast<std::size_t>(col) * 4;
        const std::uint64_t alpha = s[3];
        for (int c = 0; c < 3; ++c)
            o[c] = alpha ? static_cast<std::uint8_t>((s[c] + alpha / 2) / alpha) : 0;
        // Alpha is the plain mean over all n pixels of the block, which may be partial in both
        // directions, rounded to nearest.
        o[3] = static_cast<std::uint8_t>((alpha + n / 2) / n);
    }
    // `row_` is reused for the next block, so the sink must copy the pixels it keeps. The sums are
    // cleared only after the sink has run.
    sink_(outRow_++, row_.data());
    std::fill(sums_.begin(), sums_.end(), 0);
    rowsInBlock_ = 0;
}

std::pair<int, int> coveringPixels(double start, double length, int size) {
    // For example, a start of 2.5 and a length of 3 on a 10-pixel axis gives [2, 6). `hi` is at
    // least `lo + 1`, so the range is never empty.
    const int lo = std::clamp(static_cast<int>(std::floor(start)), 0, size - 1);
    const int hi = std::clamp(static_cast<int>(std::ceil(start + length)), lo + 1, size);
    return {lo, hi};
}

std::optional<StoredRegion> storedRegion(const ImageInfo& info, const SourceRect& upright,
                                         int width, int height) {
    if (width <= 0 || height <= 0) return std::nullopt;
    // Clipped to the upright picture.
    const double dw = info.displayWidth(), dh = info.displayHeight();
    const double x0 = std::clamp(upright.x, 0.0, dw),
                 x1 = std::clamp(upright.x + upright.width, 0.0, dw);
    const double y0 = std::clamp(upright.y, 0.0, dh),
                 y1 = std::clamp(upright.y + upright.height, 0.0, dh);
    // Negated comparisons also turn away NaN edges, which compare false either way.
    if (!(x1 > x0) || !(y1 > y0)) return std::nullopt;
    const double W = info.width, H = info.height;
    // Where the upright edges fall in the stored picture (the inverse of orient()).
    double sx0 = x0, sx1 = x1, sy0 = y0, sy1 = y1;
    switch (info.orientation) {
        case Orientation::Up:
            break;
        case Orientation::UpMirrored:
            sx0 = W - x1, sx1 = W - x0;
            break;
        case Orientation::Down:
            sx0 = W - x1, sx1 = W - x0, sy0 = H - y1, sy1 = H - y0;
            break;
        case Orientation::DownMirrored:
            sy0 = H - y1, sy1 = H - y0;
            break;
        case Orientation::LeftMirrored:
            sx0 = y0, sx1 = y1, sy0 = x0, sy1 = x1;
            break;
        // For example, with stored 4000 x 3000 shown Right, upright x in [0, 100) and y in [0, 50)
        // map to stored x in [0, 50) and stored y in [2900, 3000).
        case Orientation::Right:
            sx0 = y0, sx1 = y1, sy0 = H - x1, sy1 = H - x0;
            break;
        case Orientation::RightMirrored:
            sx0 = W - y1, sx1 = W - y0, sy0 = H - x1, sy1 = H - x0;
            break;
        case Orientation::Left:
            sx0 = W - y1, sx1 = W - y0, sy0 = x0, sy1 = x1;
            break;
    }
    // For orientations 5 to 8, the requested output size is swapped into stored axes, and `orient`
    // turns it back afterwards.
    const bool swap = swapsAxes(info.orientation);
    return StoredRegion{
        {sx0, sy0, sx1 - sx0, sy1 - sy0}, swap ? height : width, swap ? width : height};
}

}  // namespace detail

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Only regular files: a path to a pipe or a device could block or never end.
File openImageFile(const std::string& path, std::string* error) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        detail::fail(error, "cannot open " + path);
        return nullptr;
    }
    struct stat st {};
    // The descriptor of the stream just opened is checked, not the path a second time, so the test
    // applies to the file actually being read.
    if (::fstat(::fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode)) {
        detail::fail(error, path + " is not a regular file");
        return nullptr;
    }
    return file;
}

File openMemory(std::span<const std::uint8_t> bytes, std::string* error) {
    if (bytes.empty()) {
        detail::fail(error, "no data");
        return nullptr;
    }
    // `fmemopen` takes a non-const buffer, but the `rb` mode only reads it.
    File file(::fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb"));
    if (!file) detail::fail(error, "cannot read the data");
    return file;
}

ImageFormat sniffStream(std::FILE* file) {
    std::uint8_t head[8] = {};
    // A stream shorter than 8 bytes yields fewer bytes, and `sniffFormat` checks the length before
    // comparing.
    const std::size_t n = std::fread(head, 1, sizeof head, file);
    std::rewind(file);
    return sniffFormat({head, n});
}

std::optional<ImageInfo> infoFrom(std::FILE* file, std::string* error) {
    switch (sniffStream(file)) {
        case ImageFormat::Png:
            return detail::readPngInfo(file, error);
        case ImageFormat::Jpeg:
            return detail::readJpegInfo(file, error);
        case ImageFormat::Unknown:
            break;
    }
    detail::fail(error, "not a PNG or JPEG image");
    return std::nullopt;
}

std::optional<DecodedImage> decodeFrom(std::FILE* file, const DecodeOptions& options,
                                       std::string* error) {
    std::optional<DecodedImage> decoded;
    switch (sniffStream(file)) {
        case ImageFormat::Png:
            decoded = detail::decodePng(file, options, error);
            break;
        case ImageFormat::Jpeg:
            decoded = detail::decodeJpeg(file, options, error);
            break;
        case ImageFormat::Unknown:
            detail::fail(error, "not a PNG or JPEG image");
            return std::nullopt;
    }
    // `info` keeps the stored orientation even after the pixels are turned, so a caller can tell
    // what was applied.
    if (decoded && options.applyOrientation && decoded->info.orientation != Orientation::Up)
        decoded->bitmap = orient(decoded->bitmap, decoded->info.orientation);
    return decoded;
}

std::optional<Bitmap> decodeRegionFrom(std::FILE* file, const SourceRect& from, int width,
                                       int height, const DecodeLimits& limits, std::string* error) {
    if (width <= 0 || height <= 0) {
        detail::fail(error, "no pixels asked for");
        return std::nullopt;
    }
    // The output size is refused before the stream is read at all, so an oversized request costs
    // no decoding.
    if (!detail::admitOutputSize(width, height, limits, error)) return std::nullopt;
    std::optional<DecodedImage> decoded;
    switch (sniffStream(file)) {
        case ImageFormat::Png:
            decoded = detail::decodePngRegion(file, from, width, height, limits, error);
            break;
        case ImageFormat::Jpeg:
            decoded = detail::decodeJpegRegion(file, from, width, height, limits, error);
            break;
        case ImageFormat::Unknown:
            detail::fail(error, "not a PNG or JPEG image");
            return std::nullopt;
    }
    if (!decoded) return std::nullopt;
    // The region decoders return pixels in stored axes, so the turn here is not optional as it is
    // in `decodeFrom`.
    if (decoded->info.orientation != Orientation::Up)
        return orient(decoded->bitmap, decoded->info.orientation);
    return std::move(decoded->bitmap);
}

}  // namespace

ImageFormat sniffFormat(std::span<const std::uint8_t> head) {
    static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The PNG check needs all eight signature bytes. The JPEG check needs the start-of-image
    // marker followed by the 0xFF of the next marker.
    if (head.size() >= 8 && std::equal(kPng, kPng + 8, head.begin())) return ImageFormat::Png;
    if (head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
        return ImageFormat::Jpeg;
    return ImageFormat::Unknown;
}

std::optional<ImageInfo> readImageInfo(const std::string& path, std::string* error) {
    // If opening fails, `error` already holds the reason, so the decoder is not called.
    File file = openImageFile(path, error);
    return file ? infoFrom(file.get(), error) : std::nullopt;
}

std::optional<ImageInfo> readImageInfo(std::span<const std::uint8_t> bytes, std::string* error) {
    File file = openMemory(bytes, error);
    return file ? infoFrom(file.get(), error) : std::nullopt;
}

std::optional<DecodedImage> decodeImageFile(const std::string& path, const DecodeOptions& options,
                                            std::string* error) {
    File file = openImageFile(path, error);
    return file ? decodeFrom(file.get(), options, error) : std::nullopt;
}

std::optional<DecodedImage> decodeImage(std::span<const std::uint8_t> bytes,
                                        const DecodeOptions& options, std::string* error) {
    File file = openMemory(bytes, error);
    return file ? decodeFrom(file.get(), options, error) : std::nullopt;
}

std::optional<Bitmap> decodeImageFileRegion(const std::string& path, const SourceRect& from,
                                            int width, int height, const DecodeLimits& limits,
                                            std::string* error) {
    File file = openImageFile(path, error);
    return file ? decodeRegionFrom(file.get(), from, width, height, limits, error) : std::nullopt;
}

std::optional<Bitmap> decodeImageRegion(std::span<const std::uint8_t> bytes, const SourceRect& from,
                                        int width, int height, const DecodeLimits& limits,
                                        std::string* error) {
    File file = openMemory(bytes, error);
    return file ? decodeRegionFrom(file.get(), from, width, height, limits, error) : std::nullopt;
}

std::optional<std::vector<std::uint8_t>> transcodeFileToJpeg(const std::string& path, int quality,
                                                             const DecodeLimits& limits,
                                                             std::string* error) {
    // Only a path is accepted here; the stream is sniffed once and passed to the matching
    // row-by-row transcoder.
    File file = openImageFile(path, error);
    if (!file) return std::nullopt;
    switch (sniffStream(file.get())) {
        case ImageFormat::Png:
            return detail::transcodePng(file.get(), quality, limits, error);
        case ImageFormat::Jpeg:
            return detail::transcodeJpeg(file.get(), quality, limits, error);
        case ImageFormat::Unknown:
            break;
    }
    detail::fail(error, "not a PNG or JPEG image");
    return std::nullopt;
}

int scaleDenominatorFor(int width, int height, int minWidth, int minHeight) {
    // For example, 4032 x 3024 with a minimum of 500 x 300 gets 8 (504 x 378). A minimum of 600 x
    // 400 fails at 8 and gets 4 (1008 x 756).
    for (int d : {8, 4, 2}) {
        if ((width + d - 1) / d >= minWidth && (height + d - 1) / d >= minHeight) return d;
    }
    return 1;
}

Bitmap orient(const Bitmap& in, Orientation orientation) {
    const int w = in.width, h = in.height;
    const bool swap = swapsAxes(orientation);
    // For orientations 5 to 8 the output is h wide and w high.
    Bitmap out(swap ? h : w, swap ? w : h);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            int sx = x, sy = y;
            switch (orientation) {
                case Orientation::Up:
                    break;
                case Orientation::UpMirrored:
                    sx = w - 1 - x;
                    break;
                case Orientation::Down:
                    sx = w - 1 - x, sy = h - 1 - y;
                    break;
                case Orientation::DownMirrored:
                    sy = h - 1 - y;
                    break;
                case Orientation::LeftMirrored:
                    sx = y, sy = x;
                    break;
                case Orientation::Right:
                    // Each output pixel pulls from its source. For Right, output (0, y) reads
                    // stored (y, h - 1), so the stored bottom row becomes the left column.
                    sx = y, sy = h - 1 - x;
                    break;
                case Orientation::RightMirrored:
                    sx = w - 1 - y, sy = h - 1 - x;
                    break;
                case Orientation::Left:
                    sx = w - 1 - y, sy = x;
                    break;
            }
            std::memcpy(out.pixel(x, y), in.pixel(sx, sy), 4);
        }
    }
    return out;
}

}  // namespace talvor::graphics
