// The headless microphone and speaker: the headless AudioBackend (AudioBackend.h) behind the
// recorder and the player. The AudioDriver (platform/person) chooses what the microphone hears
// and reads what the speaker played. A capture hears, in the platform clock's time, the samples of
// the source counted from the capture's start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace talvor {

// Sample i (8 kHz mono) that the microphone hears during a recording, counted from the
// recording's start.
using MicrophoneSource = std::function<std::int16_t(std::uint64_t sampleIndex)>;

class HeadlessMicrophone {
  public:
    static constexpr int kSampleRate = 8000;
    // An empty source is silence.
    static void setSource(MicrophoneSource source);
    static void read(std::uint64_t firstSample, std::int16_t* out, std::size_t count);
};

struct SpeakerOutput {
    int sampleRate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;  // interleaved, in the order played
};

class HeadlessSpeaker {
  public:
    // What the speaker keeps: the sound of the last kKeptSeconds at least, at most twice that. A
    // game that plays for hours must not grow with everything it played.
    static constexpr int kKeptSeconds = 10;

    // Called by players on their threads.
    static void write(const std::int16_t* samples, std::size_t count, int sampleRate, int channels);
    // What it played, the oldest let go as above.
    static SpeakerOutput played();
    static void clear();
    // A machine without a sound output device: opening the speaker fails until it is back.
    static void setPresent(bool present);
    static bool present();
};

}  // namespace talvor
