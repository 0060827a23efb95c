// The platform audio pieces the voice messages rest on: the WAV reader behind the player and the
// microphone driver, file URLs, and the headless speaker.
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "platform/audio/AudioPlayer.h"
#include "platform/audio/FileURL.h"
#include "platform/audio/HeadlessAudio.h"
#include "platform/audio/WavImage.h"
#include "plugin/audio/AmrConversion.h"

using talvor::Data;

namespace {

// Appends the low `octets` bytes of v, least significant first: v = 0x00030201 with octets = 4
// gives 01 02 03 00.
void le(Data& d, std::uint32_t v, int octets) {
    for (int i = 0; i < octets; ++i)
        d.push_back(std::uint8_t(v >> (8 * i)));
}
// Appends exactly four characters of t and no terminator, so callers pass four-character chunk
// names.
void text(Data& d, const char* t) {
    for (int i = 0; i < 4; ++i)
        d.push_back(std::uint8_t(t[i]));
}

// RIFF/WAVE with a format chunk of `fmtLength` octets and `frames` frames of the given layout.
Data wav(int fmtLength, int tag, int channels, int bits, int frames, bool withData = true) {
    Data d;
    text(d, "RIFF");
    // The RIFF length is left at zero, so every expectation below holds with that field unset.
    le(d, 0, 4);
    text(d, "WAVE");
    text(d, "LIST");  // a chunk the reader must step over
    // A declared length of 3 is followed by four octets. The last, zero, is the pad that makes an
    // odd chunk even, so a reader that skips only 3 octets lands one short of "fmt ".
    le(d, 3, 4);
    le(d, 0x00030201, 4);  // odd length, padded
    text(d, "fmt ");
    le(d, fmtLength, 4);
    le(d, tag, 2);
    le(d, channels, 2);
    le(d, 8000, 4);
    // Byte rate is rate × channels × bits / 8; for 16-bit stereo that is 8000 × 2 × 2 = 32000, and
    // the block alignment below is 4.
    le(d, 8000 * channels * bits / 8, 4);
    le(d, channels * bits / 8, 2);
    le(d, bits, 2);
    // Adds fmtLength − 16 zero octets after the standard fields. With fmtLength 14 the buffer
    // shrinks by two instead, which cuts off the bits-per-sample field: that is the "too short"
    // case.
    d.resize(d.size() + (fmtLength - 16), 0);
    if (withData) {
        text(d, "data");
        // Counts octets, not frames: 50 frames of 16-bit stereo gives 50 × 2 × 2 = 200.
        const int octets = frames * channels * bits / 8;
        le(d, octets, 4);
        for (int i = 0; i < octets; ++i)
            d.push_back(std::uint8_t(i));
    }
    return d;
}

}  // namespace

TEST(VoiceWavImage, ReadsPcmLayoutsAndRefusesTheRest) {
    // Here `samples` counts single samples across all channels. 50 stereo frames give 100, and 30
    // frames of 8-bit mono give 30.
    const struct {
        const char* name;
        Data image;
        int channels;  // 0: refused
        std::size_t samples;
    } cases[] = {
        {"16-bit mono, 16-octet format", wav(16, 1, 1, 16, 100), 1, 100},
        {"16-bit mono, 20-octet format", wav(20, 1, 1, 16, 100), 1, 100},
        {"16-bit stereo", wav(16, 1, 2, 16, 50), 2, 100},
        {"8-bit mono", wav(18, 1, 1, 8, 30), 1, 30},
        {"float samples", wav(16, 3, 1, 32, 10), 0, 0},
        {"24-bit", wav(16, 1, 1, 24, 10), 0, 0},
        {"six channels", wav(16, 1, 6, 16, 10), 0, 0},
        {"format chunk too short", wav(14, 1, 1, 16, 10), 0, 0},
        {"no data chunk", wav(16, 1, 1, 16, 0, false), 0, 0},
        {"not RIFF", Data{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, 0, 0},
        {"empty", {}, 0, 0},
        {"AMR file", Data{'#', '!', 'A', 'M', 'R', '\n', 0x3C}, 0, 0},
    };
    for (const auto& c : cases) {
        talvor::Error error;
        const auto sound = talvor::readWavImage(c.image, &error);
        // The player gets the same image, so it must accept exactly the images the reader accepts.
        auto player = talvor::AudioPlayer::initWithData_error(c.image, nullptr);
        if (c.channels == 0) {
            EXPECT_FALSE(sound.has_value()) << c.name;
            // A refusal must also leave a description in the error it was given.
            EXPECT_FALSE(error.description.empty()) << c.name;
            EXPECT_EQ(player, nullptr) << c.name;
            continue;
        }
        ASSERT_TRUE(sound.has_value()) << c.name << ": " << error.description;
        EXPECT_EQ(sound->channels, c.channels) << c.name;
        EXPECT_EQ(sound->sampleRate, 8000) << c.name;
        EXPECT_EQ(sound->samples.size(), c.samples) << c.name;
        ASSERT_NE(player, nullptr) << c.name;
    }
}

TEST(VoiceWavImage, ReadsWhatAmrToWaveWrites) {
    // 960 octets, or three blocks of 320, which makes 480 16-bit samples once decoded.
    Data pcm(320 * 3);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = std::uint8_t(i * 13);
    const auto image = AmrToWave(EncodePCMToAMR(pcm.data(), std::int32_t(pcm.size()), 1, 16));
    ASSERT_TRUE(image);
    const auto sound = talvor::readWavImage(*image, nullptr);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->samples.size(), 480u);
    // The reader's samples must be the octets after the 48-octet head of what AmrToWave wrote,
    // unchanged.
    EXPECT_EQ(std::memcmp(sound->samples.data(), image->data() + 48, 960), 0);
}

TEST(VoiceFileUrl, PathsFromUrlTexts) {
    using namespace std::string_view_literals;
    // The `sv` literals keep the embedded NUL inside the view; without them the text would end at
    // the NUL and parse as a valid path.
    const struct {
        std::string_view text;
        const char* path;  // nullptr: none
    } cases[] = {
        {"/tmp/a.amr", "/tmp/a.amr"},
        {"/tmp/a b.amr", "/tmp/a b.amr"},
        {"file:///tmp/a%20b.amr", "/tmp/a b.amr"},
        {"file://localhost/tmp/a.amr", "/tmp/a.amr"},
        {"file:///tmp/a.amr?x#y", "/tmp/a.amr"},
        {"file:///tmp/a%2", nullptr},
        {"file:///tmp/a%00b", nullptr},
        {"file:///tmp/a.amr\0.caf"sv, nullptr},
        {"/tmp/a.amr\0.caf"sv, nullptr},
        {"file://host/tmp/a.amr", nullptr},
        {"http://example.com/a.amr", nullptr},
        {"relative/a.amr", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto path = talvor::filePathFromURLText(c.text);
        if (c.path == nullptr) {
            EXPECT_FALSE(path.has_value()) << c.text;
        } else {
            // A missing value becomes a text that matches no expected path, so the failure shows
            // what came back.
            EXPECT_EQ(path.value_or("<none>"), c.path) << c.text;
        }
    }
    const std::string odd = "/tmp/voice dir/ä%#?.caf";
    // A path with a space, a non-ASCII letter, '%', '#' and '?' must survive fileURLText and come
    // back unchanged, so each of those has to be escaped.
    EXPECT_EQ(talvor::filePathFromURLText(talvor::fileURLText(odd)), odd);
}

// A game plays voice messages for hours: the headless speaker keeps the recent sound its readers
// look at, not everything it ever played.
TEST(HeadlessSpeaker, KeepsTheRecentSoundOnly) {
    using talvor::HeadlessSpeaker;
    // The speaker is static state shared across tests, so it is emptied before and after.
    HeadlessSpeaker::clear();
    const std::size_t second = 8000;
    // 8000 / 50 = 160 samples, a fiftieth of a second per block.
    std::vector<std::int16_t> block(second / 50);
    // Writes three times the kept span. Each block is filled with its own index, so the last
    // sample shows which block came last.
    for (std::size_t i = 0; i < 3 * HeadlessSpeaker::kKeptSeconds * 50; ++i) {
        block.assign(block.size(), static_cast<std::int16_t>(i));
        HeadlessSpeaker::write(block.data(), block.size(), 8000, 1);
    }
    const auto played = HeadlessSpeaker::played();
    // The bounds let the speaker keep anywhere from kKeptSeconds to twice that, not an exact
    // amount.
    EXPECT_GE(played.samples.size(), HeadlessSpeaker::kKeptSeconds * second);
    EXPECT_LE(played.samples.size(), 2 * HeadlessSpeaker::kKeptSeconds * second);
    // The newest block, index 3 × kKeptSeconds × 50 − 1, must still be at the end.
    EXPECT_EQ(played.samples.back(), 3 * HeadlessSpeaker::kKeptSeconds * 50 - 1);
    HeadlessSpeaker::clear();
}
