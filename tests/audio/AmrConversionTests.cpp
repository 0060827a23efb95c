// The file formats around the codec: PCM framing, the CAF walk, the AMR frame walk, the WAV header,
// and a round trip through opencore-amr on real speech.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plugin/audio/AmrConversion.h"

using talvor::Data;

namespace {

// The six-octet AMR file magic. Every encoding starts with it, and an encoding without frames
// equals it.
const Data kMagic = {0x23, 0x21, 0x41, 0x4D, 0x52, 0x0A};

// Reads a fixture under TALVOR_TEST_DATA/voice. A file that cannot be opened gives empty Data,
// which the round trip's size assertion then rejects.
Data readFixture(const std::string& name) {
    std::ifstream in(std::string(TALVOR_TEST_DATA) + "/voice/" + name, std::ios::binary);
    return Data(std::istreambuf_iterator<char>(in), {});
}

// A deterministic, non-silent 16-bit mono signal of `octets` octets.
Data tone(std::size_t octets) {
    // Sample n is 8000·sin(0.07·n), written low octet first. With an odd octet count, the last
    // octet stays zero.
    Data pcm(octets);
    for (std::size_t i = 0; i + 1 < octets; i += 2) {
        const auto s = static_cast<std::int16_t>(8000 * std::sin(0.07 * double(i / 2)));
        pcm[i] = static_cast<std::uint8_t>(s);
        pcm[i + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8);
    }
    return pcm;
}

Data cat(std::initializer_list<Data> parts) {
    Data out;
    for (const Data& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Data fourcc(const char* code) {
    return Data(code, code + 4);
}

// Writes the most significant octet first, as CAF sizes are stored. A negative value is written in
// two's complement, so -1 gives eight 0xFF octets.
Data be64(std::int64_t v) {
    Data out(8);
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<std::uint8_t>(std::uint64_t(v) >> (56 - 8 * i));
    return out;
}

// A CAF chunk is a four-character type, a 64-bit big-endian declared size, and a body of 0x11
// octets. The body's real length may differ from the declared size, so the walk can be fed sizes
// that do not match.
Data chunk(const char* type, std::int64_t declared, std::size_t bodyOctets) {
    return cat({fourcc(type), be64(declared), Data(bodyOctets, 0x11)});
}

const Data kCafHeader = {'c', 'a', 'f', 'f', 0, 1, 0, 0};

// A frame of type FT with the quality bit, speech octets all `fill`.
Data amrFrame(int ft, std::uint8_t fill = 0x55) {
    // Speech octets per frame type 0 to 7. The header octet puts the type in bits 3 to 6 and sets
    // 0x04, so type 7 gives header 0x3C and a 32-octet frame.
    static constexpr int kSizes[8] = {12, 13, 15, 17, 19, 20, 26, 31};
    Data f(1 + kSizes[ft], fill);
    f[0] = static_cast<std::uint8_t>((ft << 3) | 0x04);
    return f;
}

// Little-endian readers for the WAV header fields.
std::uint32_t le32(const Data& d, std::size_t at) {
    return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (std::uint32_t(d[at + 3]) << 24);
}
std::uint16_t le16(const Data& d, std::size_t at) {
    return std::uint16_t(d[at] | (d[at + 1] << 8));
}

std::vector<std::int16_t> samplesOf(const Data& pcm, std::size_t from) {
    std::vector<std::int16_t> s;
    for (std::size_t i = from; i + 1 < pcm.size(); i += 2)
        s.push_back(std::int16_t(pcm[i] | (pcm[i + 1] << 8)));
    return s;
}

}  // namespace

TEST(VoiceBigEndianReaders, ReadTheLeadingOctets) {
    const std::uint8_t b[8] = {0x80, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xFF};
    EXPECT_EQ(readUInt16(b), 0x8001);
    EXPECT_EQ(readUint32(b), 0x80010203u);
    EXPECT_EQ(readSint64(b), static_cast<std::int64_t>(0x80010203040506FFull));
}

// Only bits 3 to 6 of the header choose the size. 0x38 (without the 0x04 bit) and 0xBF both give
// type 7's 31, while types 8 and above (0x44, 0x4C, 0x7C, 0xFC) give 0.
TEST(VoiceAmrFrameWalk, FrameSizeByHeaderOctet) {
    const struct {
        std::uint8_t header;
        std::int32_t size;
    } cases[] = {{0x04, 12}, {0x0C, 13}, {0x14, 15}, {0x1C, 17}, {0x24, 19}, {0x2C, 20}, {0x34, 26},
                 {0x3C, 31}, {0x38, 31}, {0xBF, 31}, {0x44, 0},  {0x7C, 0},  {0x4C, 0},  {0xFC, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(caclAMRFrameSize(c.header), c.size) << int(c.header);
}

TEST(VoiceAmrFrameWalk, ReadingSteps) {
    // Layout: magic at 0 to 5, a type-7 frame of 1s at 6 to 37, the stray octets 0x00 and 0x3D at
    // 38 and 39, a frame of 2s at 40 to 71, then five zeros up to the length of 77.
    const Data file = cat({kMagic, amrFrame(7, 1), Data{0x00, 0x3D}, amrFrame(7, 2), Data(5, 0)});
    const auto len = static_cast<std::int32_t>(file.size());
    std::uint8_t frame[32] = {};
    std::uint8_t header = 0;
    // The first read returns the whole frame's 32 octets and reports its header octet.
    EXPECT_EQ(ReadAMRFrameFirstData(file.data(), 6, len, frame, &header), 32);
    EXPECT_EQ(header, 0x3C);
    EXPECT_EQ(frame[31], 1);
    // Two stray octets, then the next frame.
    EXPECT_EQ(ReadAMRFrameData(file.data(), 38, len, frame, 31, 0x3C), 34);
    EXPECT_EQ(frame[0], 0x3C);
    EXPECT_EQ(frame[1], 2);

    const struct {
        const char* name;
        std::int32_t position;
        std::int32_t length;
    } noFrame[] = {{"at end", len, len}, {"past end", len + 3, len}, {"cut short", 6, 37}};
    for (const auto& c : noFrame) {
        EXPECT_EQ(ReadAMRFrameFirstData(file.data(), c.position, c.length, frame, &header), 0)
            << c.name;
    }
    // Only zeros remain from 72, so no 0x3C header is found.
    EXPECT_EQ(ReadAMRFrameData(file.data(), 72, len, frame, 31, 0x3C), 0) << "no header left";
    // A type-8 first frame has no size, so the read gives 0 but still reports the header it saw.
    const Data comfortNoise = cat({kMagic, Data{0x44}, Data(40, 0)});
    EXPECT_EQ(ReadAMRFrameFirstData(comfortNoise.data(), 6, 47, frame, &header), 0);
    EXPECT_EQ(header, 0x44);
}

// A result is a 48-octet WAV header plus 320 octets (160 16-bit samples) per decoded frame. A
// frame of another type than the first is dropped, while a file made only of type-0 frames decodes
// them all.
TEST(VoiceAmrToWave, FramesFoundByTheWalk) {
    const Data f7 = amrFrame(7);
    const struct {
        const char* name;
        Data amr;
        int frames;  // -1: no result
    } cases[] = {
        {"empty", {}, -1},
        {"magic alone", kMagic, -1},
        {"wrong magic", cat({Data{'#', '!', 'A', 'M', 'R', ' '}, f7}), -1},
        {"first frame comfort noise", cat({kMagic, Data{0x44}, Data(40, 0)}), -1},
        {"first frame no data", cat({kMagic, Data{0x7C}, Data(40, 0)}), -1},
        {"first frame cut", cat({kMagic, Data(f7.begin(), f7.end() - 1)}), -1},
        {"one frame", cat({kMagic, f7}), 1},
        {"three frames", cat({kMagic, f7, f7, f7}), 3},
        {"last frame cut", cat({kMagic, f7, f7, Data(f7.begin(), f7.begin() + 20)}), 2},
        {"stray octets skipped", cat({kMagic, f7, Data{1, 2, 3}, f7, Data{9}, f7}), 3},
        {"other mode dropped", cat({kMagic, f7, amrFrame(0, 0), f7}), 2},
        {"mode 4.75 file", cat({kMagic, amrFrame(0, 0), amrFrame(0, 0)}), 2},
    };
    for (const auto& c : cases) {
        const auto wav = AmrToWave(c.amr);
        if (c.frames < 0) {
            EXPECT_FALSE(wav.has_value()) << c.name;
            continue;
        }
        ASSERT_TRUE(wav.has_value()) << c.name;
        EXPECT_EQ(wav->size(), 48u + 320u * c.frames) << c.name;
        EXPECT_EQ(le32(*wav, 4), wav->size() - 8) << c.name;
        EXPECT_EQ(le32(*wav, 44), 320u * c.frames) << c.name;
    }
}

// The header is appended after the octet already there, 48 octets each time. The fmt chunk is
// declared 20 octets long, so its four extra octets at 36 are zero and "data" starts at 40. For n
// = 3 the RIFF size is 40 + 960 = 1000 and the data size is 960.
TEST(VoiceWaveHeader, FieldsForFrameCounts) {
    for (std::int32_t n : {0, 1, 3, 3000}) {
        Data out = {0xAA};  // appends after what is there
        WriteWAVEHeader(out, n);
        ASSERT_EQ(out.size(), 49u);
        const Data h(out.begin() + 1, out.end());
        EXPECT_EQ(std::memcmp(h.data(), "RIFF", 4), 0);
        EXPECT_EQ(le32(h, 4), 40u + 320u * n);
        EXPECT_EQ(std::memcmp(h.data() + 8, "WAVEfmt ", 8), 0);
        EXPECT_EQ(le32(h, 16), 20u);
        EXPECT_EQ(le16(h, 20), 1);
        EXPECT_EQ(le16(h, 22), 1);
        EXPECT_EQ(le32(h, 24), 8000u);
        EXPECT_EQ(le32(h, 28), 16000u);
        EXPECT_EQ(le16(h, 32), 2);
        EXPECT_EQ(le16(h, 34), 16);
        EXPECT_EQ(le32(h, 36), 0u);
        EXPECT_EQ(std::memcmp(h.data() + 40, "data", 4), 0);
        EXPECT_EQ(le32(h, 44), 320u * n);
    }
}

// Octet i is i·7+3 modulo 256, so neighbouring octets differ and a wrong stride or channel shows
// up.
TEST(VoicePcmFraming, LayoutsTakeTheFirstChannel) {
    Data in(640);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const struct {
        int channels, bits, consumed;
        std::int16_t (*expected)(const Data&, int);
    } cases[] = {
        {1, 8, 160, [](const Data& d, int i) { return std::int16_t(std::int8_t(d[i]) * 128); }},
        {2, 8, 320, [](const Data& d, int i) { return std::int16_t(std::int8_t(d[2 * i]) * 128); }},
        {1, 16, 320,
         [](const Data& d, int i) { return std::int16_t(d[2 * i] | (d[2 * i + 1] << 8)); }},
        {2, 16, 640,
         [](const Data& d, int i) { return std::int16_t(d[4 * i] | (d[4 * i + 1] << 8)); }},
    };
    // Each layout reads 160 samples of the first channel. 8-bit octets are taken as signed and
    // scaled by 128, and the octets consumed are 160 × channels × bits/8, e.g. 640 for two
    // channels of 16 bits.
    for (const auto& c : cases) {
        std::int16_t out[160] = {};
        EXPECT_EQ(ReadPCMFrameData(out, in.data(), c.channels, c.bits), c.consumed);
        for (int i = 0; i < 160; ++i)
            ASSERT_EQ(out[i], c.expected(in, i)) << c.channels << "/" << c.bits;
    }
    std::int16_t out[160] = {};
    // Three channels, 24 bits, zero channels and zero bits each read nothing and return 0.
    for (auto [channels, bits] : {std::pair{3, 16}, {1, 24}, {0, 16}, {1, 0}}) {
        EXPECT_EQ(ReadPCMFrameData(out, in.data(), channels, bits), 0) << channels << "/" << bits;
    }
}

// Each frame is 32 octets starting with 0x3C after the magic. With one 16-bit channel, 320 octets
// make a frame and a remainder is dropped, so 320·5+319 octets give 5 frames.
TEST(VoiceEncodePCMToAMR, OneFramePerWholeInputFrame) {
    const struct {
        std::size_t octets;
        int channels, bits;
        std::size_t frames;
    } cases[] = {{0, 1, 16, 0},
                 {319, 1, 16, 0},
                 {320, 1, 16, 1},
                 {320 * 5, 1, 16, 5},
                 {320 * 5 + 319, 1, 16, 5},
                 {639, 2, 16, 0},
                 {640 * 2, 2, 16, 2},
                 {320, 1, 8, 1},
                 {480, 1, 8, 2},
                 {320 * 3, 2, 8, 3},
                 {320 * 3, 1, 24, 0}};
    for (const auto& c : cases) {
        const Data pcm = tone(c.octets);
        const Data before = pcm;
        const Data amr = EncodePCMToAMR(pcm.data(), std::int32_t(pcm.size()), c.channels, c.bits);
        ASSERT_EQ(amr.size(), 6 + 32 * c.frames) << c.octets << " " << c.channels << "/" << c.bits;
        EXPECT_TRUE(std::equal(kMagic.begin(), kMagic.end(), amr.begin()));
        for (std::size_t f = 0; f < c.frames; ++f)
            EXPECT_EQ(amr[6 + 32 * f], 0x3C);
        EXPECT_EQ(pcm, before) << "the input is never written";
    }
    // A NULL input or a negative length encodes to the magic alone.
    EXPECT_EQ(EncodePCMToAMR(nullptr, 640, 1, 16), kMagic);
    EXPECT_EQ(EncodePCMToAMR(tone(640).data(), -5, 1, 16), kMagic);
}

// The data body offset is 8 (file header) + 44 (desc chunk) + 20 (free chunk) + 12 (data chunk
// header) = 84. It is returned only for the chunks desc, free and data in that order, with sizes
// that fit the file; every other case gives 0.
TEST(VoiceCafWalk, DataBodyOffsetOnlyForDescFreeData) {
    const Data desc = chunk("desc", 32, 32);
    const Data free = chunk("free", 8, 8);
    const Data data = chunk("data", 4 + 640, 4 + 640);
    const std::int32_t body = 8 + 44 + 20 + 12;
    const struct {
        const char* name;
        Data file;
        std::int32_t offset;
    } cases[] = {
        {"desc free data", cat({kCafHeader, desc, free, data}), body},
        {"data length unknown (-1)", cat({kCafHeader, desc, free, chunk("data", -1, 8)}), 0},
        {"data body empty but length set", cat({kCafHeader, desc, free, chunk("data", 4, 0)}),
         body},
        {"no free chunk", cat({kCafHeader, desc, data}), 0},
        {"chunk before data", cat({kCafHeader, desc, free, chunk("info", 8, 8), data}), 0},
        {"wrong file type", cat({fourcc("cafe"), Data{0, 1, 0, 0}, desc, free, data}), 0},
        {"first chunk not desc", cat({kCafHeader, free, desc, data}), 0},
        {"desc length zero", cat({kCafHeader, chunk("desc", 0, 0), free, data}), 0},
        {"free length negative", cat({kCafHeader, desc, chunk("free", -8, 8), data}), 0},
        {"desc length past end", cat({kCafHeader, chunk("desc", 1 << 20, 32), free, data}), 0},
        {"desc length overflowing", cat({kCafHeader, chunk("desc", INT64_MAX, 32), free, data}), 0},
        {"data header cut", cat({kCafHeader, desc, free, Data{'d', 'a', 't', 'a', 0, 0}}), 0},
        {"file header only", kCafHeader, 0},
        {"empty", {}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CalcCaffHeadSize(c.file.data(), std::int32_t(c.file.size())), c.offset) << c.name;
    }
    // A NULL buffer gives 0 whatever the length.
    EXPECT_EQ(CalcCaffHeadSize(nullptr, 100), 0);
}

TEST(VoiceCafToAmr, EncodesFromTheDataBody) {
    const Data head = cat({kCafHeader, chunk("desc", 32, 32), chunk("free", 8, 8),
                           Data{'d', 'a', 't', 'a'}, be64(-1)});
    const Data editCount = {0, 0, 0, 1};
    const Data pcm = tone(320 * 4);
    // The edit count is taken as the first two samples: the encoding equals that of the body.
    const Data body = cat({editCount, pcm});
    // The body is 4 + 1280 octets, which encode to 4 frames; the 4 leftover octets do not make a
    // fifth.
    const auto amr = CafToAmr(cat({kCafHeader, chunk("desc", 32, 32), chunk("free", 8, 8),
                                   Data{'d', 'a', 't', 'a'}, be64(body.size()), body}));
    ASSERT_TRUE(amr.has_value());
    EXPECT_EQ(*amr, EncodePCMToAMR(body.data(), std::int32_t(body.size()), 1, 16));
    EXPECT_EQ(amr->size(), 6u + 32u * 4);

    // Ends right after the edit count: a valid AMR file without frames.
    const Data empty = cat({kCafHeader, chunk("desc", 32, 32), chunk("free", 8, 8),
                            Data{'d', 'a', 't', 'a'}, be64(4), editCount});
    // The body is only the edit count, less than a frame, so the result is the magic alone.
    EXPECT_EQ(CafToAmr(empty), kMagic);

    // Another layout: the whole file is PCM.
    const Data other = cat({kCafHeader, chunk("desc", 32, 32), chunk("data", 4 + 960, 4 + 960)});
    // Without a free chunk the offset is 0, so the whole file, headers included, is encoded as
    // PCM.
    EXPECT_EQ(CafToAmr(other), EncodePCMToAMR(other.data(), std::int32_t(other.size()), 1, 16));

    // Nothing after the header, or no input at all: no result.
    const Data bare = cat({kCafHeader, chunk("desc", 32, 32), chunk("free", 8, 8),
                           Data{'d', 'a', 't', 'a'}, be64(4)});
    // The offset of 84 equals the file's length, so no body remains and there is no result.
    EXPECT_FALSE(CafToAmr(bare).has_value());
    EXPECT_FALSE(CafToAmr({}).has_value());
    // Without a CAF header, the 100 octets are taken as PCM. They are fewer than one 320-octet
    // frame, so only the magic comes back.
    EXPECT_EQ(CafToAmr(Data(100, 1)), kMagic) << "short headerless PCM";
}

// Encode then decode real speech: the result must still be the same speech. A wrong mode, a
// codec fed the wrong samples or a broken frame walk drops the correlation far below the bound.
TEST(VoiceRoundTrip, SpeechSurvivesTheCodec) {
    const Data pcm = readFixture("hello_8k_s16le.raw");
    ASSERT_GT(pcm.size(), 16000u);
    // The fixture is headerless 8 kHz 16-bit mono, so the CAF walk finds offset 0 and the whole
    // file is encoded.
    const auto amr = CafToAmr(pcm);
    ASSERT_TRUE(amr.has_value());
    // 320 octets are 20 ms at 8 kHz. Each makes one 32-octet AMR frame and, once decoded, 320 WAV
    // octets.
    const std::size_t frames = pcm.size() / 320;
    ASSERT_EQ(amr->size(), 6 + 32 * frames);
    const auto wav = AmrToWave(*amr);
    ASSERT_TRUE(wav.has_value());
    ASSERT_EQ(wav->size(), 48 + 320 * frames);

    const auto in = samplesOf(pcm, 0);
    // Skips the 48-octet WAV header.
    const auto out = samplesOf(*wav, 48);
    // The codec may delay the signal by a few samples: take the best lag.
    double best = 0;
    // Normalised correlation at lags of 0 to 80 samples (up to 10 ms). Identical signals give 1
    // and unrelated ones give a value near 0.
    for (std::size_t lag = 0; lag <= 80; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (std::size_t i = 0; i + lag < out.size() && i < in.size(); ++i) {
            xy += double(in[i]) * out[i + lag];
            xx += double(in[i]) * in[i];
            yy += double(out[i + lag]) * out[i + lag];
        }
        if (xx > 0 && yy > 0) best = std::max(best, xy / std::sqrt(xx * yy));
    }
    EXPECT_GT(best, 0.8);  // 0.87 measured at a lag of 40 samples
}
