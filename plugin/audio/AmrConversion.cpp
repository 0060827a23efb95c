/*
 * Converts between PCM and AMR-NB file images in memory. EncodePCMToAMR reads 160-sample frames
 * through ReadPCMFrameData and encodes each at 12.2 kbit/s with its own encoder, and CafToAmr
 * feeds it the PCM found after a CAF header located by CalcCaffHeadSize. AmrToWave goes the other
 * way: it takes the first frame's header octet as the reference, walks the file once with
 * ReadAMRFrameData to count frames, writes a WAV header sized for that count, then walks again
 * decoding each frame into the image. The readers return the octets they consumed, 0 meaning stop,
 * and each caller advances its position by that count.
 */
#include "plugin/audio/AmrConversion.h"

#include <bit>
#include <cstring>
#include <limits>

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

using talvor::Data;
using namespace talvor::audio;

namespace {

// Speech octets per frame type 0..7 (4.75 ... 12.2 kbit/s): the mode's bits rounded up.
constexpr std::int32_t sizeMode[8] = {12, 13, 15, 17, 19, 20, 26, 31};
// Frame buffers here have this size, so a copy of S + 1 octets always fits: one header octet plus
// at most 31 speech octets.
constexpr std::int32_t kMaxFrameSize = 32;  // header + 31 octets (FT 7)
// 320 octets: 160 mono 16-bit samples, the size of one decoded frame in the WAV output and the
// least input any encoded frame needs.
constexpr std::int32_t kPcmFrameOctets = kSamplesPerFrame * 2;
// CAF starts with an 8-octet file header, checked here only for its caff type; each chunk header
// is a 4-octet type plus a big-endian 64-bit size, 12 octets in all.
constexpr std::int32_t kCafFileHeader = 8;
constexpr std::int32_t kCafChunkHeader = 12;

// Compares only the first four octets; the array parameter makes the literal carry its terminator,
// which is not compared.
bool hasFourCC(const std::uint8_t* p, const char (&code)[5]) {
    return std::memcmp(p, code, 4) == 0;
}

// Little-endian writers for WAV fields, lowest octet first; e.g. 16000 (0x3E80) goes out as 80 3E
// 00 00.
void appendLE32(Data& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 24));
}

void appendLE16(Data& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Appends the four characters without the terminator.
void appendText(Data& out, const char (&code)[5]) {
    out.insert(out.end(), code, code + 4);
}

// Appends 160 decoded samples as little-endian octets.
void appendSamples(std::uint8_t* out, const std::int16_t* samples) {
    // On a little-endian host the int16 samples already have the file's layout, so one 320-octet
    // copy is enough; otherwise each sample is split by hand.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, samples, kPcmFrameOctets);
    } else {
        for (int i = 0; i < kSamplesPerFrame; ++i) {
            const auto v = static_cast<std::uint16_t>(samples[i]);
            out[2 * i] = static_cast<std::uint8_t>(v);
            out[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
        }
    }
}

// Shorter input is rejected before memcmp could read past its end.
bool hasAmrMagic(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= sizeof kAmrMagic &&
           std::memcmp(bytes.data(), kAmrMagic, sizeof kAmrMagic) == 0;
}

// Lengths cross into the int32 interface; files past 2 GiB are not voice messages.
bool fitsInt32(std::span<const std::uint8_t> bytes) {
    return bytes.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
}

}  // namespace

// Big-endian, as CAF fields are; e.g. octets 01 02 give 0x0102.
std::uint16_t readUInt16(const std::uint8_t* b) {
    return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}

std::uint32_t readUint32(const std::uint8_t* b) {
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
           std::uint32_t{b[3]};
}

// Joins two big-endian 32-bit halves; the cast turns a set top bit into a negative size, which
// CalcCaffHeadSize rejects with its size < 1 test.
std::int64_t readSint64(const std::uint8_t* b) {
    const std::uint64_t v = (std::uint64_t{readUint32(b)} << 32) | readUint32(b + 4);
    return static_cast<std::int64_t>(v);
}

std::int32_t caclAMRFrameSize(std::uint8_t frameHeader) {
    // The frame type is bits 6..3 of the header: 0x3C >> 3 = 7, & 0x0F = 7, giving 31 octets;
    // types 8 to 15 give 0, which every caller treats as no frame.
    const int frameType = (frameHeader >> 3) & 0x0F;
    return frameType < 8 ? sizeMode[frameType] : 0;
}

// Walks desc, free and data chunks in that fixed order, each one's size taken from its header, and
// returns where the data chunk's body starts; e.g. desc of size 32 at 8 puts free at 8 + 12 + 32 =
// 52. Any other layout gives 0, which CafToAmr then treats as headerless PCM.
std::int32_t CalcCaffHeadSize(const std::uint8_t* bytes, std::int32_t length) {
    if (bytes == nullptr || length < kCafFileHeader + kCafChunkHeader ||
        !hasFourCC(bytes, "caff")) {
        return 0;
    }
    static constexpr const char* kOrder[] = {"desc", "free", "data"};
    // int64, so body + size cannot overflow while the chunks are followed.
    std::int64_t chunk = kCafFileHeader;
    for (int i = 0; i < 3; ++i) {
        // The whole chunk header must lie inside the input.
        if (chunk + kCafChunkHeader > length) return 0;
        if (std::memcmp(bytes + chunk, kOrder[i], 4) != 0) return 0;
        const std::int64_t size = readSint64(bytes + chunk + 4);
        if (size < 1) return 0;
        const std::int64_t body = chunk + kCafChunkHeader;
        // The data chunk's size is not used past the < 1 test: the caller encodes everything from
        // this offset to the end of the input.
        if (i == 2) return static_cast<std::int32_t>(body);
        // A length running past the end cannot be followed by another chunk (and must not
        // overflow).
        if (size > length - body) return 0;
        chunk = body + size;
    }
    return 0;
}

// Keeps only the first channel by stepping over the others: for 16-bit stereo, sample i starts at
// octet 4 x i. 8-bit input is read as signed and scaled by 128 to span the 16-bit range, e.g. 0x7F
// gives 16256.
std::int32_t ReadPCMFrameData(std::int16_t* samples, const std::uint8_t* input,
                              std::int32_t channels, std::int32_t bitsPerSample) {
    if (samples == nullptr || input == nullptr) return 0;
    if (bitsPerSample == 8 && (channels == 1 || channels == 2)) {
        for (int i = 0; i < kSamplesPerFrame; ++i) {
            const auto octet = static_cast<std::int8_t>(input[i * channels]);
            samples[i] = static_cast<std::int16_t>(octet * 128);
        }
        return channels * kSamplesPerFrame;
    }
    if (bitsPerSample == 16 && (channels == 1 || channels == 2)) {
        // Only 16-bit mono on a little-endian host matches the int16 layout directly; stereo must
        // skip the second channel.
        if (channels == 1 && std::endian::native == std::endian::little) {
            std::memcpy(samples, input, kPcmFrameOctets);
        } else {
            for (int i = 0; i < kSamplesPerFrame; ++i) {
                const std::uint8_t* s = input + 2 * channels * i;
                samples[i] = static_cast<std::int16_t>(s[0] | (s[1] << 8));
            }
        }
        return channels * 2 * kSamplesPerFrame;
    }
    return 0;
}

Data EncodePCMToAMR(const std::uint8_t* pcm, std::int32_t length, std::int32_t channels,
                    std::int32_t bitsPerSample) {
    // Octets one frame takes from the input, e.g. 16-bit stereo 2 x 2 x 160 = 640; an unsupported
    // layout gives 0 and so no frames.
    const std::int32_t frameOctets =
        (channels == 1 || channels == 2) && (bitsPerSample == 8 || bitsPerSample == 16)
            ? channels * (bitsPerSample / 8) * kSamplesPerFrame
            : 0;
    const std::int32_t available = pcm != nullptr && length > 0 ? length : 0;
    // Each frame needs at least 320 octets and one whole input frame left at its start (so 8-bit
    // mono, 160 octets a frame, leaves its last 160 octets unread).
    const std::int32_t needed = std::max(frameOctets, kPcmFrameOctets);
    // Used only to size the reservation; e.g. 1000 octets of 16-bit mono give (1000 - 320) / 320 +
    // 1 = 3 frames, and the last 40 octets are dropped.
    const std::int32_t frames =
        frameOctets > 0 && available >= needed ? (available - needed) / frameOctets + 1 : 0;

    Data out;
    // Mode 12.2 without DTX gives exactly 32 octets a frame: one allocation, no regrowth.
    out.reserve(sizeof kAmrMagic + static_cast<std::size_t>(frames) * kMaxFrameSize);
    // The magic goes in first, so every return, even with no frames or no encoder, carries at
    // least it.
    out.assign(std::begin(kAmrMagic), std::end(kAmrMagic));

    // The argument 0 turns DTX off, so each frame comes out as a full speech frame.
    void* encoder = Encoder_Interface_init(0);
    if (encoder == nullptr) return out;
    std::uint8_t frame[kMaxFrameSize] = {};
    std::int16_t samples[kSamplesPerFrame] = {};
    std::int32_t position = 0;
    // Mirrors the needed test above, so the loop runs as many times as frames counts.
    while (available - position >= kPcmFrameOctets && available - position >= frameOctets) {
        const std::int32_t consumed =
            ReadPCMFrameData(samples, pcm + position, channels, bitsPerSample);
        if (consumed == 0) break;
        // The encoder overwrites the samples it is given; they are our own copy.
        const int written = Encoder_Interface_Encode(encoder, MR122, samples, frame, 0);
        // A negative or oversized result adds nothing for that frame, but the input still advances
        // past it.
        if (written > 0 && written <= kMaxFrameSize) out.insert(out.end(), frame, frame + written);
        position += consumed;
    }
    // One encoder per call, freed before returning, so calls share no codec state.
    Encoder_Interface_exit(encoder);
    return out;
}

// Fields describe 8 kHz mono 16-bit: 8000 x 2 octets per second, and a RIFF size of 40 + data, the
// 48-octet header less its first 8. E.g. 50 frames give 16000 data octets and a RIFF size of
// 16040.
void WriteWAVEHeader(Data& out, std::int32_t frames) {
    const std::uint32_t dataOctets = static_cast<std::uint32_t>(frames) * kPcmFrameOctets;
    appendText(out, "RIFF");
    appendLE32(out, 40 + dataOctets);
    appendText(out, "WAVE");
    appendText(out, "fmt ");
    appendLE32(out, 20);     // format chunk length: 18 octets of WAVEFORMATEX + 2 of padding
    appendLE16(out, 1);      // integer PCM
    appendLE16(out, 1);      // mono
    appendLE32(out, 8000);   // samples per second
    appendLE32(out, 16000);  // octets per second
    appendLE16(out, 2);      // block align
    appendLE16(out, 16);     // bits per sample
    appendLE16(out, 0);      // extra-format size
    appendLE16(out, 0);      // padding
    appendText(out, "data");
    appendLE32(out, dataOctets);
}

// Reads the frame sitting at position without searching, whatever its type, and reports the header
// so that later frames can be matched against it.
std::int32_t ReadAMRFrameFirstData(const std::uint8_t* bytes, std::int32_t position,
                                   std::int32_t length, std::uint8_t* frame,
                                   std::uint8_t* frameHeader) {
    if (bytes == nullptr || frame == nullptr || position < 0 || position >= length) return 0;
    const std::uint8_t header = bytes[position];
    if (frameHeader != nullptr) *frameHeader = header;
    const std::int32_t size = caclAMRFrameSize(header);
    // size >= length - position means fewer than size + 1 octets remain: e.g. at position 10 of
    // 20, an FT 7 frame of 32 octets is cut and gives 0.
    if (size == 0 || size >= length - position) return 0;
    std::memcpy(frame, bytes + position, static_cast<std::size_t>(size) + 1);
    return size + 1;
}

// Resynchronises by searching for the next octet equal to the reference header, so any octets
// before that match, such as a damaged or different-mode frame, are skipped.
std::int32_t ReadAMRFrameData(const std::uint8_t* bytes, std::int32_t position, std::int32_t length,
                              std::uint8_t* frame, std::int32_t frameSize,
                              std::uint8_t referenceHeader) {
    if (bytes == nullptr || frame == nullptr || position < 0 || position >= length ||
        frameSize <= 0 || frameSize >= kMaxFrameSize) {
        return 0;
    }
    const void* found =
        std::memchr(bytes + position, referenceHeader, static_cast<std::size_t>(length - position));
    if (found == nullptr) return 0;
    const auto start = static_cast<std::int32_t>(static_cast<const std::uint8_t*>(found) - bytes);
    // Needs frameSize + 1 octets from the match; e.g. with S = 31 and only 31 octets from start to
    // the end, nothing is copied and the walk stops.
    if (frameSize >= length - start) return 0;
    std::memcpy(frame, bytes + start, static_cast<std::size_t>(frameSize) + 1);
    // The count includes the skipped octets, so the caller's position lands just past the copied
    // frame.
    return start - position + frameSize + 1;
}

std::optional<Data> CafToAmr(std::span<const std::uint8_t> caf) {
    if (caf.empty() || !fitsInt32(caf)) return std::nullopt;
    const auto length = static_cast<std::int32_t>(caf.size());
    const std::int32_t head = CalcCaffHeadSize(caf.data(), length);
    // Non-CAF input gives a head of 0 and is encoded whole as raw PCM; an offset equal to the
    // length means an empty data chunk and gives none.
    if (head >= length) return std::nullopt;
    // Mono 16-bit, the layout the recorder in ZV_Audio is set up with.
    return EncodePCMToAMR(caf.data() + head, length - head, 1, 16);
}

std::optional<Data> AmrToWave(std::span<const std::uint8_t> amr) {
    if (amr.size() < sizeof kAmrMagic + 1 || !fitsInt32(amr) || !hasAmrMagic(amr)) {
        return std::nullopt;
    }
    const std::uint8_t* bytes = amr.data();
    const auto length = static_cast<std::int32_t>(amr.size());
    const std::int32_t first = static_cast<std::int32_t>(sizeof kAmrMagic);
    // Each later frame must carry this same header octet, so the whole file is decoded in one
    // mode.
    const std::uint8_t reference = bytes[first];
    const std::int32_t size = caclAMRFrameSize(reference);
    if (size == 0 || first + size >= length) return std::nullopt;

    // Count the frames first so that the image is allocated once at its final size: peak memory
    // stays at input plus output. The walk is a memchr per frame, nothing beside the decoder.
    std::int32_t frames = 1;
    std::uint8_t frame[kMaxFrameSize] = {};
    // Starts past the first frame, which frames = 1 already counts.
    for (std::int32_t position = first + size + 1; position < length;) {
        const std::int32_t consumed =
            ReadAMRFrameData(bytes, position, length, frame, size, reference);
        if (consumed == 0) break;
        ++frames;
        position += consumed;
    }

    // The RIFF length field is 32 bits wide.
    if (static_cast<std::uint32_t>(frames) >
        (std::numeric_limits<std::uint32_t>::max() - 40) / kPcmFrameOctets) {
        return std::nullopt;
    }
    const std::size_t wavSize = kWavHeaderSize + static_cast<std::size_t>(frames) * kPcmFrameOctets;
    Data wav;
    wav.reserve(wavSize);
    WriteWAVEHeader(wav, frames);
    // Resizing after the header zero-fills the sample area, and each decoded frame overwrites its
    // 320 octets in place.
    wav.resize(wavSize);

    void* decoder = Decoder_Interface_init();
    // The image already built is dropped, and the result is none.
    if (decoder == nullptr) return std::nullopt;
    std::int16_t samples[kSamplesPerFrame] = {};
    std::uint8_t* out = wav.data() + kWavHeaderSize;
    std::int32_t position = first;
    // The first frame is read by position alone and later ones by matching the reference, as in
    // the counting walk, so both walks see the same frames.
    std::int32_t consumed = ReadAMRFrameFirstData(bytes, position, length, frame, nullptr);
    // n < frames keeps every write inside the image sized by the count.
    for (std::int32_t n = 0; n < frames && consumed > 0; ++n) {
        // The last argument 0 marks the frame as not bad, so it is decoded as received.
        Decoder_Interface_Decode(decoder, frame, samples, 0);
        appendSamples(out, samples);
        out += kPcmFrameOctets;
        position += consumed;
        consumed = ReadAMRFrameData(bytes, position, length, frame, size, reference);
    }
    Decoder_Interface_exit(decoder);
    return wav;
}
