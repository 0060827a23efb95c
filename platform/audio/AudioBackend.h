// The microphone and the speaker under the recorder and the player. Headless: sample buffers
// that the AudioDriver (platform/person) fills and reads, in the platform clock's time. On the
// desktop: the sound system. The recorder, the player and the voice conversion above are the same
// for both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dispatch/Clock.h"

namespace talvor {

// One recording's hearing. Made by AudioBackend::openMicrophone; destroying it stops hearing.
// One thread at a time (the recorder holds its lock around every call).
class MicrophoneCapture {
  public:
    static constexpr int kSampleRate = 8000;  // mono, 16-bit signed

    virtual ~MicrophoneCapture() = default;
    // Appends to `out` the samples heard since the previous call (or since the capture opened),
    // in order.
    virtual void take(std::vector<std::int16_t>& out) = 0;
};

// One playback's sound. Made by AudioBackend::openSpeaker on the thread that starts playing and
// then used by the player's thread only; destroying it silences what was not heard yet.
class SpeakerStream {
  public:
    virtual ~SpeakerStream() = default;
    // Hands over interleaved samples in the stream's format; returns at once.
    virtual void write(const std::int16_t* samples, std::size_t count) = 0;
    // How long before their time samples must be handed over so that the device never runs dry.
    virtual Clock::duration lead() const = 0;
    // Returns once everything handed over has been heard, or at once when `stop` is requested.
    virtual void drain(std::stop_token stop) = 0;
};

class AudioBackend {
  public:
    static constexpr std::string_view kBackendFamily = "audio";
    // The sample buffers of HeadlessAudio.h.
    static AudioBackend& headless();

    virtual ~AudioBackend() = default;
    // Starts hearing now, 8 kHz mono 16-bit. nullptr with *error set when no microphone can be
    // opened. Any thread.
    virtual std::unique_ptr<MicrophoneCapture> openMicrophone(std::string* error) = 0;
    // A speaker for interleaved 16-bit samples at this rate and channel count. nullptr with
    // *error set when none can be opened. Any thread.
    virtual std::unique_ptr<SpeakerStream> openSpeaker(int sampleRate, int channels,
                                                       std::string* error) = 0;
};

}  // namespace talvor
