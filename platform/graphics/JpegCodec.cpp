// JPEG through libjpeg-turbo's libjpeg interface. libjpeg reports errors by longjmp: every object
// that must survive one lives in the reader or writer object, never in a frame the jump leaves.
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "platform/graphics/ImageCodecInternal.h"

namespace talvor::graphics::detail {
namespace {

// A progressive file can hold any number of scans, each a pass over the whole image: more than
// any encoder writes means a file made to keep the decoder busy.
constexpr int kMaxScans = 500;

struct ErrorManager {
    jpeg_error_mgr base;  // first: libjpeg hands back a pointer to it
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
    bool endedEarly = false;
};

void onError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings go nowhere, except that a file that ends before its image does is remembered: the
// decoder would fill the rest with grey and call it a picture.
void onMessage(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level < 0) {
        if (cinfo->err->msg_code == JWRN_JPEG_EOF) err->endedEarly = true;
        ++cinfo->err->num_warnings;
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
        if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || err.endedEarly) {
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

    // Why the last step failed: our own reason, else libjpeg's message.
    std::string reason;
    std::string why() const { return reason.empty() ? std::string(err.message) : reason; }

    bool info(std::FILE* file, ImageInfo& out) {
        if (setjmp(err.jump)) return false;
        return start(file, DecodeLimits{}, out);
    }

    bool decode(std::FILE* file, const DecodeOptions& options) {
        if (setjmp(err.jump)) return false;
        result.emplace();
        if (!start(file, options.limits, result->info)) return false;
        const int d = normalisedDenominator(options.scaleDenominator);
        result->scaleDenominator = d;
        cinfo.scale_num = 1;
        cinfo.scale_denom = static_cast<unsigned>(d);
        const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
        cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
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
            if (cmyk) {
                // Adobe's CMYK JPEGs store the inks inverted: each value is already 255 - ink.
                std::uint8_t* out = result->bitmap.pixel(0, y);
                for (int x = 0; x < outWidth; ++x) {
                    const std::uint8_t* p = row.data() + static_cast<std::size_t>(x) * 4;
                    out[x * 4 + 0] = static_cast<std::uint8_t>(p[0] * p[3] / 255);
                    out[x * 4 + 1] = static_cast<std::uint8_t>(p[1] * p[3] / 255);
                    out[x * 4 + 2] = static_cast<std::uint8_t>(p[2] * p[3] / 255);
                    out[x * 4 + 3] = 0xFF;
                }
            }
            if (err.endedEarly) break;
        }
        if (err.endedEarly || cinfo.output_scanline < cinfo.output_height) {
            reason = "the file ends before its image does";
            return false;
        }
        jpeg_finish_decompress(&cinfo);
        return true;
    }
};

struct JpegWriter {
    jpeg_compress_struct cinfo{};
    ErrorManager err;
    bool created = false;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<std::uint8_t> exif;

    ~JpegWriter() {
        if (created) jpeg_destroy_compress(&cinfo);
        std::free(buffer);  // jpeg_mem_dest's buffer comes from malloc
    }

    bool write(const Bitmap& bitmap, int quality) {
        if (setjmp(err.jump)) return false;
        cinfo.err = &initErrors(err).base;
        jpeg_create_compress(&cinfo);
        created = true;
        jpeg_mem_dest(&cinfo, &buffer, &size);
        cinfo.image_width = static_cast<JDIMENSION>(bitmap.width);
        cinfo.image_height = static_cast<JDIMENSION>(bitmap.height);
        cinfo.input_components = 4;
        cinfo.in_color_space = JCS_EXT_RGBA;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, quality, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        if (!exif.empty())
            jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(),
                              static_cast<unsigned>(exif.size()));
        while (cinfo.next_scanline < cinfo.image_height) {
            auto* rowPointer =
                const_cast<JSAMPROW>(bitmap.pixel(0, static_cast<int>(cinfo.next_scanline)));
            jpeg_write_scanlines(&cinfo, &rowPointer, 1);
        }
        jpeg_finish_compress(&cinfo);
        return true;
    }
};

}  // namespace

std::optional<ImageInfo> readJpegInfo(std::FILE* file, std::string* error) {
    JpegReader reader;
    ImageInfo info;
    if (!reader.info(file, info)) {
        fail(error, "JPEG: " + reader.why());
        return std::nullopt;
    }
    return info;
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

}  // namespace talvor::graphics::detail

namespace talvor::graphics {

std::optional<std::vector<std::uint8_t>> encodeJpeg(const Bitmap& bitmap, int quality,
                                                    Orientation orientation, std::string* error) {
    if (bitmap.empty() ||
        bitmap.pixels.size() != static_cast<std::size_t>(bitmap.width) * bitmap.height * 4) {
        detail::fail(error, "JPEG: no pixels to write");
        return std::nullopt;
    }
    detail::JpegWriter writer;
    if (orientation != Orientation::Up) writer.exif = detail::exifBlock(orientation);
    if (!writer.write(bitmap, std::clamp(quality, 1, 100))) {
        detail::fail(error, std::string("JPEG: ") + writer.err.message);
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(writer.buffer, writer.buffer + writer.size);
}

}  // namespace talvor::graphics
