// PNG through libpng. libpng reports errors by longjmp: every object that must survive one lives
// in the reader or writer object, never in a frame the jump leaves.
#include <png.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdint>
#include <cstring>

#include "platform/graphics/ImageCodecInternal.h"
#include "platform/graphics/Resample.h"

namespace talvor::graphics::detail {
namespace {

// Ancillary chunks (text, profiles) may not make libpng allocate more than this.
constexpr png_alloc_size_t kMaxChunkBytes = 8 * 1024 * 1024;

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::string message;
    std::vector<std::uint8_t> row;   // one row, or the whole image when interlaced
    int channels = 4;                // of the rows libpng gives: 3 for opaque RGB, else RGBA
    std::vector<std::uint8_t> wide;  // an RGB row made RGBA
    std::optional<DecodedImage> result;
    std::optional<BoxReducer> reducer;
    std::optional<RowResampler> resampler;

    PngReader() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, &PngReader::onError,
                                     &PngReader::onWarning);
        if (png) info = png_create_info_struct(png);
#ifdef PNG_IGNORE_ADLER32
        // Every chunk's CRC already covers the compressed bytes, so a damaged file is still
        // refused; the stream's Adler-32 runs over the inflated pixels instead, a fifth of the
        // decode of a splash.
        if (png) png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    }
    ~PngReader() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    static void onError(png_structp p, png_const_charp text) {
        auto* self = static_cast<PngReader*>(png_get_error_ptr(p));
        self->message = text ? text : "PNG error";
        png_longjmp(p, 1);
    }
    static void onWarning(png_structp, png_const_charp) {}

    // The image's own size is checked against the decode limits as soon as the header is read.
    void limitChunks() {
        png_set_chunk_malloc_max(png, kMaxChunkBytes);
        png_set_chunk_cache_max(png, 1000);
    }

    // Header, size check and orientation; false (and `message`) on failure.
    bool readHeader(std::FILE* file, const DecodeLimits& limits, ImageInfo& out) {
        png_init_io(png, file);
        limitChunks();
        png_read_info(png, info);
        const auto width = png_get_image_width(png, info);
        const auto height = png_get_image_height(png, info);
        if (!admitDeclaredSize(static_cast<int>(width), static_cast<int>(height), limits, &message))
            return false;
        out.format = ImageFormat::Png;
        out.width = static_cast<int>(width);
        out.height = static_cast<int>(height);
        out.orientation = Orientation::Up;
#ifdef PNG_eXIf_SUPPORTED
        png_uint_32 exifSize = 0;
        png_bytep exif = nullptr;
        if (png_get_eXIf_1(png, info, &exifSize, &exif) && exif && exifSize > 0) {
            // The chunk holds the TIFF structure alone; the reader expects the APP1 prefix.
            std::vector<std::uint8_t> block{'E', 'x', 'i', 'f', 0, 0};
            block.insert(block.end(), exif, exif + exifSize);
            out.orientation = exifOrientation(block.data(), block.size());
        }
#endif
        return true;
    }

    // Everything becomes 8-bit RGBA, or 8-bit RGB (`channels` 3) for a non-interlaced image
    // without transparency, which rgba() widens: libpng's filler takes three times as long. The
    // number of interlace passes; 0 (and `message`) when the rows are not what was asked for.
    int setRgba(int width) {
        const int colorType = png_get_color_type(png, info);
        const int bitDepth = png_get_bit_depth(png, info);
        if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
        if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
        if (bitDepth == 16) png_set_scale_16(png);
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        channels = 4;
        if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS)) {
            if (png_get_interlace_type(png, info) == PNG_INTERLACE_NONE)
                channels = 3;
            else
                png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        }
        const int passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * channels) {
            message = "unexpected PNG row layout";
            return 0;
        }
        return passes;
    }

    // One row as libpng gave it: room for it, and for the word read at its last pixel by rgba().
    void sizeRow(int width) {
        row.resize(static_cast<std::size_t>(width) * channels + 1);
    }

    // `count` RGB pixels as RGBA into `out`. Each pixel's word is read whole (the byte after it
    // belongs to the next pixel, or to the row's spare byte) and its fourth byte made opaque.
    static void widen(const std::uint8_t* in, int count, std::uint8_t* out) {
        constexpr std::uint32_t alpha =
            std::endian::native == std::endian::little ? 0xFF000000u : 0xFFu;
        for (int x = 0; x < count; ++x, in += 3, out += 4) {
            std::uint32_t p;
            std::memcpy(&p, in, 4);
            p |= alpha;
            std::memcpy(out, &p, 4);
        }
    }

    // `count` pixels of a row libpng gave, from pixel `first`, as RGBA.
    const std::uint8_t* rgba(const std::uint8_t* pixels, int first, int count) {
        if (channels == 4) return pixels + static_cast<std::size_t>(first) * 4;
        wide.resize(static_cast<std::size_t>(count) * 4);
        widen(pixels + static_cast<std::size_t>(first) * 3, count, wide.data());
        return wide.data();
    }

    // Averaged rows into the result's bitmap.
    BoxReducer::Sink intoBitmap() {
        return [this](int y, const std::uint8_t* rgba) {
            Bitmap& out = result->bitmap;
            if (y < out.height)
                std::memcpy(out.pixel(0, y), rgba, static_cast<std::size_t>(out.width) * 4);
        };
    }

    bool info_(std::FILE* file, ImageInfo& out) {
        if (!png || !info) {
            message = "out of memory";
            return false;
        }
        if (setjmp(png_jmpbuf(png))) return false;
        return readHeader(file, DecodeLimits{}, out);
    }

    bool decode(std::FILE* file, const DecodeOptions& options) {
        if (!png || !info) {
            message = "out of memory";
            return false;
        }
        if (setjmp(png_jmpbuf(png))) return false;
        result.emplace();
        if (!readHeader(file, options.limits, result->info)) return false;
        const int width = result->info.width;
        const int height = result->info.height;
        const int d = normalisedDenominator(options.scaleDenominator);
        result->scaleDenominator = d;
        const int outWidth = (width + d - 1) / d;
        const int outHeight = (height + d - 1) / d;
        if (!admitOutputSize(outWidth, outHeight, options.limits, &message)) return false;

        const int passes = setRgba(width);
        if (passes == 0) return false;

        const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
        result->bitmap = Bitmap(outWidth, outHeight);
        if (d == 1 && channels == 4) {
            for (int pass = 0; pass < passes; ++pass)
                for (int y = 0; y < height; ++y)
                    png_read_row(png, result->bitmap.pixel(0, y), nullptr);
        } else if (d == 1) {
            sizeRow(width);
            for (int y = 0; y < height; ++y) {
                png_read_row(png, row.data(), nullptr);
                widen(row.data(), width, result->bitmap.pixel(0, y));
            }
        } else if (passes == 1) {
            // Rows stream through one buffer into the averaging: never the whole image.
            sizeRow(width);
            reducer.emplace(width, d, intoBitmap());
            for (int y = 0; y < height; ++y) {
                png_read_row(png, row.data(), nullptr);
                reducer->addRow(rgba(row.data(), 0, width));
            }
            reducer->finish();
        } else {
            // Interlaced: later passes fill in earlier rows, so the whole image is needed.
            if (!admitOutputSize(width, height, options.limits, &message)) return false;
            row.resize(rowBytes * static_cast<std::size_t>(height));
            for (int pass = 0; pass < passes; ++pass)
                for (int y = 0; y < height; ++y)
                    png_read_row(png, row.data() + rowBytes * static_cast<std::size_t>(y), nullptr);
            reducer.emplace(width, d, intoBitmap());
            for (int y = 0; y < height; ++y)
                reducer->addRow(row.data() + rowBytes * static_cast<std::size_t>(y));
            reducer->finish();
        }
        png_read_end(png, nullptr);
        return true;
    }
};

struct PngTranscoder : PngReader {
    // Rows straight into the writer as they are read; an interlaced file (later passes fill in
    // earlier rows) needs its whole image and is held to the output limit.
    bool transcode(std::FILE* file, int quality, const DecodeLimits& limits,
                   JpegRowWriter& writer) {
        if (!png || !info) {
            message = "out of memory";
            return false;
        }
        if (setjmp(png_jmpbuf(png))) return false;
        ImageInfo stored;
        if (!readHeader(file, limits, stored)) return false;
        const int width = stored.width, height = stored.height;
        const int passes = setRgba(width);
        if (passes == 0) return false;
        const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
        if (passes > 1 && !admitOutputSize(width, height, limits, &message)) return false;
        if (passes == 1)
            sizeRow(width);
        else
            row.resize(rowBytes * static_cast<std::size_t>(height));
        if (!writer.start(width, height, quality, stored.orientation)) {
            message = writer.error();
            return false;
        }
        if (passes > 1)
            for (int pass = 0; pass < passes; ++pass)
                for (int y = 0; y < height; ++y)
                    png_read_row(png, row.data() + rowBytes * static_cast<std::size_t>(y), nullptr);
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* pixels;
            if (passes == 1) {
                png_read_row(png, row.data(), nullptr);
                pixels = rgba(row.data(), 0, width);
            } else {
                pixels = row.data() + rowBytes * static_cast<std::size_t>(y);
            }
            if (!writer.writeRow(pixels)) {
                message = writer.error();
                return false;
            }
        }
        png_read_end(png, nullptr);
        return true;
    }
};

struct PngRegionReader : PngReader {
    bool decode(std::FILE* file, const SourceRect& upright, int outWidth, int outHeight,
                const DecodeLimits& limits) {
        if (!png || !info) {
            message = "out of memory";
            return false;
        }
        if (setjmp(png_jmpbuf(png))) return false;
        result.emplace();
        if (!readHeader(file, limits, result->info)) return false;
        const int width = result->info.width;
        const int height = result->info.height;
        const auto region = storedRegion(result->info, upright, outWidth, outHeight);
        if (!region) {
            message = "the region leaves nothing of the image";
            return false;
        }
        const auto [x0, x1] = coveringPixels(region->rect.x, region->rect.width, width);
        const auto [y0, y1] = coveringPixels(region->rect.y, region->rect.height, height);
        // Blocks averaged as rows arrive, as long as what is left still covers the output; the
        // filter does the rest.
        const int d = std::max(1, static_cast<int>(std::min(region->rect.width / region->width,
                                                            region->rect.height / region->height)));
        result->scaleDenominator = d;
        const SourceRect within{(region->rect.x - x0) / d, (region->rect.y - y0) / d,
                                region->rect.width / d, region->rect.height / d};
        resampler.emplace((x1 - x0 + d - 1) / d, (y1 - y0 + d - 1) / d, within, region->width,
                          region->height);
        if (resampler->empty()) {
            message = "the region leaves nothing of the image";
            return false;
        }
        const int passes = setRgba(width);
        if (passes == 0) return false;
        // Blocks of one pixel average to the pixel itself (the filter ignores the colour of
        // transparent ones): rows then go straight to the filter.
        if (d > 1)
            reducer.emplace(x1 - x0, d, [this](int y, const std::uint8_t* rgba) {
                resampler->addRow(y, rgba + static_cast<std::size_t>(resampler->firstColumn()) * 4);
            });
        auto add = [&, next = 0](const std::uint8_t* rgba) mutable {
            if (reducer)
                reducer->addRow(rgba);
            else
                resampler->addRow(next,
                                  rgba + static_cast<std::size_t>(resampler->firstColumn()) * 4);
            ++next;
        };
        const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
        const std::size_t skip = static_cast<std::size_t>(x0) * 4;
        if (passes == 1) {
            // One row at a time; rows below the region are never read.
            sizeRow(width);
            for (int y = 0; y < y1; ++y) {
                png_read_row(png, row.data(), nullptr);
                if (y >= y0) add(rgba(row.data(), x0, x1 - x0));
            }
        } else {
            // Interlaced: later passes fill in earlier rows, so the whole image is needed.
            if (!admitOutputSize(width, height, limits, &message)) return false;
            row.resize(rowBytes * static_cast<std::size_t>(height));
            for (int pass = 0; pass < passes; ++pass)
                for (int y = 0; y < height; ++y)
                    png_read_row(png, row.data() + rowBytes * static_cast<std::size_t>(y), nullptr);
            for (int y = y0; y < y1; ++y)
                add(row.data() + rowBytes * static_cast<std::size_t>(y) + skip);
        }
        if (reducer) reducer->finish();
        result->bitmap = resampler->finish();
        return true;
    }
};

struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::string message;
    std::vector<std::uint8_t> bytes;

    PngWriter() {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, &PngWriter::onError, nullptr);
        if (png) info = png_create_info_struct(png);
    }
    ~PngWriter() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    }
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    static void onError(png_structp p, png_const_charp text) {
        auto* self = static_cast<PngWriter*>(png_get_error_ptr(p));
        self->message = text ? text : "PNG error";
        png_longjmp(p, 1);
    }
    static void onWrite(png_structp p, png_bytep data, png_size_t size) {
        auto* self = static_cast<PngWriter*>(png_get_io_ptr(p));
        self->bytes.insert(self->bytes.end(), data, data + size);
    }

    // `filters` is libpng's set of row filters to choose from (PNG_ALL_FILTERS, or one).
    bool write(const Bitmap& bitmap, bool opaque, int filters) {
        if (!png || !info) {
            message = "out of memory";
            return false;
        }
        if (setjmp(png_jmpbuf(png))) return false;
        png_set_write_fn(png, this, &PngWriter::onWrite, nullptr);
        png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.width),
                     static_cast<png_uint_32>(bitmap.height), 8,
                     opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
        png_write_info(png, info);
        // The alpha byte of each RGBA pixel is dropped on the way.
        if (opaque) png_set_filler(png, 0, PNG_FILLER_AFTER);
        for (int y = 0; y < bitmap.height; ++y)
            png_write_row(png, bitmap.pixel(0, y));
        png_write_end(png, nullptr);
        return true;
    }
};

}  // namespace

std::optional<ImageInfo> readPngInfo(std::FILE* file, std::string* error) {
    PngReader reader;
    ImageInfo info;
    if (!reader.info_(file, info)) {
        fail(error, "PNG: " + reader.message);
        return std::nullopt;
    }
    return info;
}

std::optional<DecodedImage> decodePngRegion(std::FILE* file, const SourceRect& upright, int width,
                                            int height, const DecodeLimits& limits,
                                            std::string* error) {
    PngRegionReader reader;
    if (!reader.decode(file, upright, width, height, limits)) {
        fail(error, "PNG: " + reader.message);
        return std::nullopt;
    }
    return std::move(reader.result);
}

std::optional<DecodedImage> decodePng(std::FILE* file, const DecodeOptions& options,
                                      std::string* error) {
    PngReader reader;
    if (!reader.decode(file, options)) {
        fail(error, "PNG: " + reader.message);
        return std::nullopt;
    }
    return std::move(reader.result);
}

std::optional<std::vector<std::uint8_t>> transcodePng(std::FILE* file, int quality,
                                                      const DecodeLimits& limits,
                                                      std::string* error) {
    PngTranscoder reader;
    JpegRowWriter writer;
    std::optional<std::vector<std::uint8_t>> bytes;
    if (reader.transcode(file, quality, limits, writer)) bytes = writer.finish();
    if (!bytes) {
        fail(error, reader.message.empty() ? "JPEG: " + writer.error() : "PNG: " + reader.message);
        return std::nullopt;
    }
    return bytes;
}

}  // namespace talvor::graphics::detail

namespace talvor::graphics {

std::optional<std::vector<std::uint8_t>> encodePng(const Bitmap& bitmap, std::string* error) {
    if (bitmap.empty() ||
        bitmap.pixels.size() != static_cast<std::size_t>(bitmap.width) * bitmap.height * 4) {
        detail::fail(error, "PNG: no pixels to write");
        return std::nullopt;
    }
    // An opaque picture is stored without its alpha channel. Rows are written both unfiltered
    // and with libpng's choice of filter per row, and the smaller file is kept, as PNG
    // optimisers do: drawn pictures (flat colours, gradients) often come out smaller unfiltered,
    // and then also decode in half the time.
    bool opaque = true;
    for (std::size_t i = 3; i < bitmap.pixels.size() && opaque; i += 4)
        opaque = bitmap.pixels[i] == 0xFF;
    std::optional<std::vector<std::uint8_t>> smallest;
    for (const int filters : {PNG_FILTER_NONE, PNG_ALL_FILTERS}) {
        detail::PngWriter writer;
        if (!writer.write(bitmap, opaque, filters)) {
            detail::fail(error, "PNG: " + writer.message);
            return std::nullopt;
        }
        if (!smallest || writer.bytes.size() < smallest->size()) smallest = std::move(writer.bytes);
    }
    return smallest;
}

}  // namespace talvor::graphics
