// Voice file conversion: CAF recordings and raw PCM into AMR-NB files (12.2 kbit/s, RFC 4867
// single-channel file format), and AMR files into WAV images the audio player plays.
// Whole files in memory; every call has its own codec state, so calls are independent.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/foundation/Value.h"

namespace talvor::audio {

// The six-octet magic that starts every AMR-NB file.
inline constexpr std::uint8_t kAmrMagic[6] = {0x23, 0x21, 0x41, 0x4D, 0x52, 0x0A};
// Header octet of the frames written here: FT 7 (12.2 kbit/s), quality bit set.
inline constexpr std::uint8_t kAmrFrameHeader122 = 0x3C;
inline constexpr int kSamplesPerFrame = 160;
inline constexpr int kWavHeaderSize = 48;

}  // namespace talvor::audio

// The recorded file's bytes (a CAF file, or headerless 8 kHz mono s16le PCM) into an AMR file
// image. No input, or nothing after the CAF header: none. The caller owns the result.
std::optional<talvor::Data> CafToAmr(std::span<const std::uint8_t> caf);
// An AMR file image into a WAV image (8 kHz mono s16le). None when the input is not AMR, its first
// frame is not speech, or the first frame does not fit. Later damaged frames are skipped.
std::optional<talvor::Data> AmrToWave(std::span<const std::uint8_t> amr);

// PCM of the given layout into an AMR file image (always at least the magic). A trailing part
// frame is dropped.
talvor::Data EncodePCMToAMR(const std::uint8_t* pcm, std::int32_t length, std::int32_t channels,
                            std::int32_t bitsPerSample);
// Reads one frame (160 samples, first channel only) from `input`, which must hold the octets
// consumed. Gives those octets: channels x (bits / 8) x 160, or 0 for an unsupported layout.
std::int32_t ReadPCMFrameData(std::int16_t* samples, const std::uint8_t* input,
                              std::int32_t channels, std::int32_t bitsPerSample);
// Appends the 48-octet WAV header for `frames` frames (20-octet format chunk).
void WriteWAVEHeader(talvor::Data& out, std::int32_t frames);
// Offset of the data chunk's body when the file starts caff/desc/free/data, else 0.
std::int32_t CalcCaffHeadSize(const std::uint8_t* bytes, std::int32_t length);
// Speech octets S after a frame header octet: 12..31 for FT 0 to 7, 0 for FT 8 to 15.
std::int32_t caclAMRFrameSize(std::uint8_t frameHeader);
// Copies the frame at `position` (header first) into `frame` (32 octets) and hands its header out.
// Gives S + 1, or 0 when position is at/past the end, the type has no size or the frame is cut.
std::int32_t ReadAMRFrameFirstData(const std::uint8_t* bytes, std::int32_t position,
                                   std::int32_t length, std::uint8_t* frame,
                                   std::uint8_t* frameHeader);
// Scans from `position` for the next octet equal to `referenceHeader` and copies that frame of
// S + 1 octets. Gives the octets consumed (skipped + S + 1), or 0 when no whole frame is left.
std::int32_t ReadAMRFrameData(const std::uint8_t* bytes, std::int32_t position, std::int32_t length,
                              std::uint8_t* frame, std::int32_t frameSize,
                              std::uint8_t referenceHeader);

// Big-endian readers of the first 2, 4 or 8 octets.
std::uint16_t readUInt16(const std::uint8_t* bytes);
std::uint32_t readUint32(const std::uint8_t* bytes);
std::int64_t readSint64(const std::uint8_t* bytes);
