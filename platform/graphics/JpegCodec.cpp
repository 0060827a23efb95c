// JPEG through libjpeg-turbo's libjpeg interface. libjpeg reports errors by longjmp: every object
// that must survive one lives in the reader or writer object, never in a frame the jump leaves.
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
// After jpeglib.h: which messages exist depends on its configuration.
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "platform/graphics/ImageCodecInternal.h"
#include "platform/graphics/Resample.h"

namespace talvor::graphics::detail {
namespace {

// A progressive file can hold any number of scans, each a pass over the whole image: more than
// any encoder writes means a file made to keep the decoder busy.
constexpr int kMaxScans = 500;

struct ErrorManager {
    jpeg_error_mgr base;  // first: libjpeg hands back a pointer to it
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
    bool damaged = false;  // a warning that the data is corrupt or ends early
};

void onError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings go nowhere, except those saying the data is corrupt or ends early: after them the
// decoder fills the rest with grey (or garbage) and calls it a picture, so they fail the decode.
void onMessage(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level >= 0) return;
    ++cinfo->err->num_warnings;
    switch (cinfo->err->msg_code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_EXTRANEOUS_DATA:
        case JWRN_HUFF_BAD_CODE:
#if defined(D_ARITH_CODING_SUPPORTED)
        case JWRN_ARITH_BAD_CODE:
#endif
        case JWRN_MUST_RESYNC:
        case JWRN_NOT_SEQUENTIAL:
        case JWRN_BOGUS_PROGRESSION:
            if (!err->damaged) (*cinfo->err->format_message)(cinfo, err->message);
            err->damaged = true;
            break;
        default:
            break;
    }
}

void onProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->is_decompressor && d->input_scan_number > kMaxScans) {
        auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
        std::snprintf(err->message, sizeof err->message, "more than %d scans", kMaxScans);
        std::longjmp(err->jump, 1);
    }
}

ErrorManager& initErrors(ErrorManager& err) {
    jpeg_std_error(&err.base);
    err.base.error_exit = onError;
    err.base.emit_message = onMessage;
    return err;
}

// Reads one byte of the current segment; false when the data ran out.
bool nextByte(j_decompress_ptr cinfo, std::uint8_t& out) {
    jpeg_source_mgr* src = cinfo->src;
    if (src->bytes_in_buffer == 0 && !(*src->fill_input_buffer)(cinfo)) return false;
    out = *src->next_input_byte++;
    --src->bytes_in_buffer;
    return true;
}

struct JpegReader {
    jpeg_decompress_struct cinfo{};
    ErrorManager err;
    jpeg_progress_mgr progress{};
    bool created = false;
    std::vector<std::uint8_t> row;   // CMYK input converted row by row
    std::vector<std::uint8_t> exif;  // the first EXIF block
    std::optional<DecodedImage> result;
    std::optional<RowResampler> resampler;

    // Nothing may be thrown through libjpeg's frames.
    bool reserveExif(long size) noexcept {
        try {
            exif.reserve(static_cast<std::size_t>(size));
            return true;
        } catch (...) {
            return false;
        }
    }

    // APP1 segments: the first EXIF block is kept, every other one skipped unread, so a file of
    // many segments costs no memory (libjpeg's own saving would keep them all).
    static boolean onApp1(j_decompress_ptr cinfo) {
        auto* self = static_cast<JpegReader*>(cinfo->client_data);
        std::uint8_t hi = 0, lo = 0;
        if (!nextByte(cinfo, hi) || !nextByte(cinfo, lo)) return FALSE;
        long length = ((hi << 8) | lo) - 2;
        if (length <= 0) return TRUE;
        if (self->exif.empty()) {
            static constexpr std::uint8_t kHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
            std::uint8_t head[6];
            long n = 0;
            for (; n < 6 && n < length; ++n)
                if (!nextByte(cinfo, head[n])) return FALSE;
            length -= n;
            if (n == 6 && std::memcmp(head, kHeader, 6) == 0 && self->reserveExif(6 + length)) {
                self->exif.assign(head, head + 6);
                for (; length > 0; --length) {
                    std::uint8_t b = 0;
                    if (!nextByte(cinfo, b)) return FALSE;
                    self->exif.push_back(b);
                }
                return TRUE;
            }
        }
        if (length > 0) (*cinfo->src->skip_input_data)(cinfo, length);
        return TRUE;
    }

    ~JpegReader() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }

    bool start(std::FILE* file, const DecodeLimits& limits, ImageInfo& out) {
        cinfo.err = &initErrors(err).base;
        jpeg_create_decompress(&cinfo);
        created = true;
        cinfo.mem->max_memory_to_use = static_cast<long>(limits.maxDecoderMemory);
        progress.progress_monitor = onProgress;
        cinfo.progress = &progress;
        cinfo.client_data = this;
        jpeg_stdio_src(&cinfo, file);
        jpeg_set_marker_processor(&cinfo, JPEG_APP0 + 1, &JpegReader::onApp1);
        if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || err.damaged) {
            reason = "no image in the file";
            return false;
        }
        if (!admitDeclaredSize(static_cast<int>(cinfo.image_width),
                               static_cast<int>(cinfo.image_height), limits, &reason))
            return false;
        out.format = ImageFormat::Jpeg;
        out.width = static_cast<int>(cinfo.image_width);
        out.height = static_cast<int>(cinfo.image_height);
        out.orientation = exifOrientation(exif.data(), exif.size());
        return true;
    }

    std::string damageReason() const {
        return err.damaged ? std::string("the picture's data is damaged (") + err.message + ")"
                           : std::string("the file ends before its image does");
    }

    // Why the last step failed: our own reason, else libjpeg's message.
    std::string reason;
    std::string why() const { return reason.empty() ? std::string(err.message) : reason; }

    bool info(std::FILE* file, ImageInfo& out) {
        if (setjmp(err.jump)) return false;
        return start(file, DecodeLimits{}, out);
    }

    // RGBA out, or CMYK to be converted row by row; true for CMYK.
    bool setColourSpace() {
        const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
        cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
        return cmyk;
    }

    // Adobe's CMYK JPEGs store the inks inverted: each value is already 255 - ink. In place is
    // fine: each pixel is read before it is written.
    static void cmykToRgba(const std::uint8_t* in, std::uint8_t* out, int width) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = in + static_cast<std::size_t>(x) * 4;
            const unsigned c = p[0], m = p[1], y = p[2], k = p[3];
            out[x * 4 + 0] = static_cast<std::uint8_t>(c * k / 255);
            out[x * 4 + 1] = static_cast<std::uint8_t>(m * k / 255);
            out[x * 4 + 2] = static_cast<std::uint8_t>(y * k / 255);
            out[x * 4 + 3] = 0xFF;
        }
    }

    // The region alone: the smallest DCT scale whose pixels still cover the output, only the
    // iMCU columns that hold the region (jpeg_crop_scanline), rows above it skipped without
    // colour conversion or upsampling (jpeg_skip_scanlines), rows below it never decoded; each
    // row goes straight into the filter.
    bool decodeRegion(std::FILE* file, const SourceRect& upright, int outWidth, int outHeight,
                      const DecodeLimits& limits) {
        if (setjmp(err.jump)) return false;
        return decodeRegionSteps(file, upright, outWidth, outHeight, limits);
    }

    bool decode(std::FILE* file, const DecodeOptions& options) {
        if (setjmp(err.jump)) return false;
        return decodeSteps(file, options);
    }

    // The stored pixels, one row at a time, straight into `writer`: memory follows a row, not
    // the picture, so any size the limits admit goes through.
    bool transcode(std::FILE* file, int quality, const DecodeLimits& limits,
                   JpegRowWriter& writer) {
        if (setjmp(err.jump)) return false;
        return transcodeSteps(file, quality, limits, writer);
    }

  private:
    // The steps of each decode run in a frame of their own, never inlined into the one that
    // called setjmp: that frame then holds nothing a longjmp could leave stale (GCC's
    // -Wclobbered saw the locals of inlined std::string assignments there), and what the steps
    // keep lives in the reader.
    [[gnu::noinline]] bool decodeRegionSteps(std::FILE* file, const SourceRect& upright,
                                             int outWidth, int outHeight,
                                             const DecodeLimits& limits) {
        result.emplace();
        if (!start(file, limits, result->info)) return false;
        const auto region = storedRegion(result->info, upright, outWidth, outHeight);
        if (!region) {
            reason = "the region leaves nothing of the image";
            return false;
        }
        int d = 1;
        for (int candidate : {8, 4, 2})
            if (region->rect.width / candidate >= region->width &&
                region->rect.height / candidate >= region->height) {
                d = candidate;
                break;
            }
        result->scaleDenominator = d;
        cinfo.scale_num = 1;
        cinfo.scale_denom = static_cast<unsigned>(d);
        const bool cmyk = setColourSpace();
        jpeg_calc_output_dimensions(&cinfo);
        const auto [x0, x1] = coveringPixels(region->rect.x / d, region->rect.width / d,
                                             static_cast<int>(cinfo.output_width));
        const auto [y0, y1] = coveringPixels(region->rect.y / d, region->rect.height / d,
                                             static_cast<int>(cinfo.output_height));
        resampler.emplace(x1 - x0, y1 - y0,
                          SourceRect{region->rect.x / d - x0, region->rect.y / d - y0,
                                     region->rect.width / d, region->rect.height / d},
                          region->width, region->height);
        if (resampler->empty()) {
            reason = "the region leaves nothing of the image";
            return false;
        }
        jpeg_start_decompress(&cinfo);
        JDIMENSION left = static_cast<JDIMENSION>(x0), columns = static_cast<JDIMENSION>(x1 - x0);
        if (columns < cinfo.output_width) jpeg_crop_scanline(&cinfo, &left, &columns);
        row.resize(static_cast<std::size_t>(cinfo.output_width) * 4);
        const std::size_t skip =
            static_cast<std::size_t>(x0 - static_cast<int>(left) + resampler->firstColumn()) * 4;
        if (y0 > 0 &&
            jpeg_skip_scanlines(&cinfo, static_cast<JDIMENSION>(y0)) != static_cast<JDIMENSION>(y0))
            err.damaged = true;
        for (int y = y0; y < y1 && !err.damaged; ++y) {
            JSAMPROW target = row.data();
            if (jpeg_read_scanlines(&cinfo, &target, 1) != 1 || err.damaged) break;
            if (cmyk) cmykToRgba(row.data(), row.data(), static_cast<int>(cinfo.output_width));
            resampler->addRow(y - y0, row.data() + skip);
        }
        if (err.damaged || static_cast<int>(cinfo.output_scanline) < y1) {
            reason = damageReason();
            return false;
        }
        // Rows below the region are left undecoded; the reader's end frees the decoder.
        result->bitmap = resampler->finish();
        return true;
    }

    [[gnu::noinline]] bool decodeSteps(std::FILE* file, const DecodeOptions& options) {
        result.emplace();
        if (!start(file, options.limits, result->info)) return false;
        const int d = normalisedDenominator(options.scaleDenominator);
        result->scaleDenominator = d;
        cinfo.scale_num = 1;
        cinfo.scale_denom = static_cast<unsigned>(d);
        const bool cmyk = setColourSpace();
        jpeg_calc_output_dimensions(&cinfo);
        const int outWidth = static_cast<int>(cinfo.output_width);
        const int outHeight = static_cast<int>(cinfo.output_height);
        if (!admitOutputSize(outWidth, outHeight, options.limits, &reason)) return false;
        jpeg_start_decompress(&cinfo);
        result->bitmap = Bitmap(outWidth, outHeight);
        if (cmyk) row.resize(static_cast<std::size_t>(outWidth) * 4);
        while (cinfo.output_scanline < cinfo.output_height) {
            const int y = static_cast<int>(cinfo.output_scanline);
            JSAMPROW target = cmyk ? row.data() : result->bitmap.pixel(0, y);
            if (jpeg_read_scanlines(&cinfo, &target, 1) != 1) break;
            if (cmyk) cmykToRgba(row.data(), result->bitmap.pixel(0, y), outWidth);
            if (err.damaged) break;
        }
        if (err.damaged || cinfo.output_scanline < cinfo.output_height) {
            reason = damageReason();
            return false;
        }
        jpeg_finish_decompress(&cinfo);
        return true;
    }

    [[gnu::noinline]] bool transcodeSteps(std::FILE* file, int quality, const DecodeLimits& limits,
                                          JpegRowWriter& writer) {
        ImageInfo info;
        if (!start(file, limits, info)) return false;
        const bool cmyk = setColourSpace();
        jpeg_start_decompress(&cinfo);
        row.resize(static_cast<std::size_t>(cinfo.output_width) * 4);
        if (!writer.start(static_cast<int>(cinfo.output_width),
                          static_cast<int>(cinfo.output_height), quality, info.orientation)) {
            reason = writer.error();
            return false;
        }
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW target = row.data();
            if (jpeg_read_scanlines(&cinfo, &target, 1) != 1 || err.damaged) break;
            if (cmyk) cmykToRgba(row.data(), row.data(), static_cast<int>(cinfo.output_width));
            if (!writer.writeRow(row.data())) {
                reason = writer.error();
                return false;
            }
        }
        if (err.damaged || cinfo.output_scanline < cinfo.output_height) {
            reason = damageReason();
            return false;
        }
        // Data after the last row can still be damaged (a marker where data should be).
        jpeg_finish_decompress(&cinfo);
        if (err.damaged) {
            reason = damageReason();
            return false;
        }
        return true;
    }
};

}  // namespace

// The compressor's state behind JpegRowWriter: libjpeg's types stay out of the shared header.
struct JpegRowWriter::State {
    jpeg_compress_struct cinfo{};
    ErrorManager err;
    jpeg_destination_mgr destination{};
    bool created = false;
    bool started = false;
    std::vector<std::uint8_t> bytes;  // the file so far; its tail is libjpeg's free space
    std::vector<std::uint8_t> row;    // a row with its colour premultiplied by its alpha
    std::string reason;

    // The file grows in place, doubling: no second copy of it is made at the end.
    static void initDestination(j_compress_ptr cinfo) {
        auto* self = static_cast<State*>(cinfo->client_data);
        if (!self->grow(0, 64 * 1024)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    }
    // The whole buffer is full whatever free_in_buffer says: the Huffman encoder keeps its own
    // count and hands the buffer over without updating it.
    static boolean emptyOutputBuffer(j_compress_ptr cinfo) {
        auto* self = static_cast<State*>(cinfo->client_data);
        const std::size_t used = self->bytes.size();
        if (!self->grow(used, used * 2)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
        return TRUE;
    }
    static void termDestination(j_compress_ptr cinfo) {
        auto* self = static_cast<State*>(cinfo->client_data);
        self->bytes.resize(self->bytes.size() - cinfo->dest->free_in_buffer);
    }
    // Nothing may be thrown through libjpeg's frames.
    bool grow(std::size_t used, std::size_t size) noexcept {
        try {
            bytes.resize(size);
        } catch (...) {
            return false;
        }
        destination.next_output_byte = bytes.data() + used;
        destination.free_in_buffer = bytes.size() - used;
        return true;
    }

    ~State() {
        if (created) jpeg_destroy_compress(&cinfo);
    }
};

JpegRowWriter::JpegRowWriter() : state_(std::make_unique<State>()) {}
JpegRowWriter::~JpegRowWriter() = default;

const std::string& JpegRowWriter::error() const {
    return state_->reason;
}

bool JpegRowWriter::start(int width, int height, int quality, Orientation orientation) {
    State& s = *state_;
    if (s.started || width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION ||
        height > JPEG_MAX_DIMENSION) {
        s.reason = "no pixels to write";
        return false;
    }
    std::vector<std::uint8_t> exif;
    if (orientation != Orientation::Up) exif = exifBlock(orientation);
    try {
        s.row.resize(static_cast<std::size_t>(width) * 4);
    } catch (...) {
        s.reason = "out of memory";
        return false;
    }
    if (setjmp(s.err.jump)) {
        s.reason = s.err.message;
        return false;
    }
    s.cinfo.err = &initErrors(s.err).base;
    jpeg_create_compress(&s.cinfo);
    s.cinfo.client_data = &s;
    s.destination.init_destination = &State::initDestination;
    s.destination.empty_output_buffer = &State::emptyOutputBuffer;
    s.destination.term_destination = &State::termDestination;
    s.cinfo.dest = &s.destination;
    s.created = true;
    s.cinfo.image_width = static_cast<JDIMENSION>(width);
    s.cinfo.image_height = static_cast<JDIMENSION>(height);
    s.cinfo.input_components = 4;
    s.cinfo.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&s.cinfo);
    jpeg_set_quality(&s.cinfo, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&s.cinfo, TRUE);
    if (!exif.empty())
        jpeg_write_marker(&s.cinfo, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
    s.started = true;
    return true;
}

bool JpegRowWriter::writeRow(const std::uint8_t* rgba) {
    State& s = *state_;
    if (!s.started || s.cinfo.next_scanline >= s.cinfo.image_height) {
        s.reason = "no row expected";
        return false;
    }
    if (setjmp(s.err.jump)) {
        s.reason = s.err.message;
        s.started = false;
        return false;
    }
    // JPEG has no alpha: colour is written premultiplied (over black), as the device writes its
    // images, so a half-transparent edge stays soft and a transparent pixel is black whatever
    // colour it happens to keep.
    JSAMPROW rowPointer = const_cast<JSAMPROW>(rgba);
    bool opaque = true;
    for (std::size_t i = 3; i < s.row.size() && opaque; i += 4)
        opaque = rgba[i] == 0xFF;
    if (!opaque) {
        for (std::size_t i = 0; i < s.row.size(); i += 4) {
            const unsigned a = rgba[i + 3];
            for (int c = 0; c < 3; ++c)
                s.row[i + c] = static_cast<std::uint8_t>((rgba[i + c] * a + 127) / 255);
            s.row[i + 3] = 0xFF;
        }
        rowPointer = s.row.data();
    }
    jpeg_write_scanlines(&s.cinfo, &rowPointer, 1);
    return true;
}

std::optional<std::vector<std::uint8_t>> JpegRowWriter::finish() {
    State& s = *state_;
    if (!s.started || s.cinfo.next_scanline < s.cinfo.image_height) {
        s.reason = "the picture's rows are missing";
        return std::nullopt;
    }
    if (setjmp(s.err.jump)) {
        s.reason = s.err.message;
        s.started = false;
        return std::nullopt;
    }
    jpeg_finish_compress(&s.cinfo);
    s.started = false;
    return std::move(s.bytes);
}

std::optional<ImageInfo> readJpegInfo(std::FILE* file, std::string* error) {
    JpegReader reader;
    ImageInfo info;
    if (!reader.info(file, info)) {
        fail(error, "JPEG: " + reader.why());
        return std::nullopt;
    }
    return info;
}

std::optional<DecodedImage> decodeJpegRegion(std::FILE* file, const SourceRect& upright, int width,
                                             int height, const DecodeLimits& limits,
                                             std::string* error) {
    JpegReader reader;
    if (!reader.decodeRegion(file, upright, width, height, limits)) {
        fail(error, "JPEG: " + reader.why());
        return std::nullopt;
    }
    return std::move(reader.result);
}

std::optional<DecodedImage> decodeJpeg(std::FILE* file, const DecodeOptions& options,
                                       std::string* error) {
    JpegReader reader;
    if (!reader.decode(file, options)) {
        fail(error, "JPEG: " + reader.why());
        return std::nullopt;
    }
    return std::move(reader.result);
}

std::optional<std::vector<std::uint8_t>> transcodeJpeg(std::FILE* file, int quality,
                                                       const DecodeLimits& limits,
                                                       std::string* error) {
    JpegReader reader;
    JpegRowWriter writer;
    std::optional<std::vector<std::uint8_t>> bytes;
    if (reader.transcode(file, quality, limits, writer)) bytes = writer.finish();
    if (!bytes) {
        fail(error, "JPEG: " + (reader.why().empty() ? writer.error() : reader.why()));
        return std::nullopt;
    }
    return bytes;
}

}  // namespace talvor::graphics::detail

namespace talvor::graphics {

std::optional<std::vector<std::uint8_t>> encodeJpeg(const Bitmap& bitmap, int quality,
                                                    Orientation orientation, std::string* error) {
    if (bitmap.empty() ||
        bitmap.pixels.size() != static_cast<std::size_t>(bitmap.width) * bitmap.height * 4) {
        detail::fail(error, "JPEG: no pixels to write");
        return std::nullopt;
    }
    detail::JpegRowWriter writer;
    bool written = writer.start(bitmap.width, bitmap.height, quality, orientation);
    for (int y = 0; written && y < bitmap.height; ++y)
        written = writer.writeRow(bitmap.pixel(0, y));
    auto bytes = written ? writer.finish() : std::nullopt;
    if (!bytes) detail::fail(error, "JPEG: " + writer.error());
    return bytes;
}

}  // namespace talvor::graphics
