/*
 * Parses a RIFF/WAVE byte image into 16-bit interleaved PCM: the header is checked, chunks are
 * walked up to the first data chunk, the last format chunk seen before it gives channels, rate and
 * sample width, and the body is widened sample by sample. Every failure goes through one lambda
 * that fills the caller's Error, when given, with an OSStatus-domain code and returns nothing.
 */
#include "platform/audio/WavImage.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace talvor {

namespace {

constexpr std::int64_t kUnsupportedFile = 1954115647;  // 'typ?'
constexpr std::int64_t kInvalidFile = 1685348671;      // 'dta?'

std::uint32_t le32(const std::uint8_t* p) {
    // The top octet is widened to 32 bits before the shift; shifted as an int it would overflow
    // for values of 0x80 and above.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}
std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

std::optional<PcmSound> readWavImage(const Data& data, Error* error) {
    auto fail = [&](std::int64_t code, const char* description) -> std::optional<PcmSound> {
        if (error) *error = Error{"NSOSStatusErrorDomain", code, description};
        return std::nullopt;
    };
    const std::uint8_t* p = data.data();
    const std::size_t size = data.size();
    if (size < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) {
        return fail(kUnsupportedFile, "the data is not a WAV image");
    }
    int channels = 0, sampleRate = 0, bits = 0;
    const std::uint8_t* body = nullptr;
    std::size_t bodySize = 0;
    // Each chunk is a 4-octet id, a 4-octet little-endian length and its body; available clamps
    // the body to the octets actually present.
    for (std::size_t at = 12; at + 8 <= size;) {
        const std::string_view id(reinterpret_cast<const char*>(p + at), 4);
        const std::size_t length = le32(p + at + 4);
        const std::size_t start = at + 8;
        const std::size_t available = std::min(length, size - start);
        if (id == "fmt ") {
            if (length < 16 || available < 16) return fail(kInvalidFile, "format chunk too short");
            if (le16(p + start) != 1) return fail(kUnsupportedFile, "not integer PCM");
            channels = le16(p + start + 2);
            // Rates above 2^30 are clamped so the int stays positive; they still fail the range
            // check below.
            sampleRate = static_cast<int>(std::min<std::uint32_t>(le32(p + start + 4), 1u << 30));
            bits = le16(p + start + 14);
        } else if (id == "data") {
            body = p + start;
            bodySize = available;  // a data chunk cut short plays what is there
            break;
        }
        // A chunk running past the end ends the walk; with no data chunk reached by then, the
        // check below fails.
        if (length > size - start) break;
        at = start + length + (length & 1);  // chunks are padded to even lengths
    }
    if (channels == 0 || body == nullptr) return fail(kInvalidFile, "no format or data chunk");
    if (channels > 2 || sampleRate < 1000 || sampleRate > 192000 || (bits != 8 && bits != 16)) {
        return fail(kUnsupportedFile, "unsupported sample format");
    }
    PcmSound sound{sampleRate, channels, {}};
    const std::size_t octetsPerSample = bits / 8;
    // Whole frames only: 16-bit stereo with 10 body octets gives 10 / 4 = 2 frames, so 4 samples,
    // and the last 2 octets are dropped.
    const std::size_t count = bodySize / (octetsPerSample * channels) * channels;
    sound.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* s = body + i * octetsPerSample;
        // 16-bit samples are signed little-endian; 8-bit ones are unsigned around 128, so 0
        // becomes -32768, 128 becomes 0 and 255 becomes 32512.
        sound.samples[i] = bits == 16 ? static_cast<std::int16_t>(le16(s))
                                      : static_cast<std::int16_t>((s[0] - 128) * 256);
    }
    return sound;
}

}  // namespace talvor
