#include "platform/audio/HeadlessAudio.h"

#include <mutex>

namespace talvor {

namespace {

// Never destroyed: a player thread may still be writing when the process exits.
struct Devices {
    std::mutex mutex;
    MicrophoneSource source;
    SpeakerOutput speaker;
};

Devices& devices() {
    static auto* d = new Devices;
    return *d;
}

}  // namespace

void HeadlessMicrophone::setSource(MicrophoneSource source) {
    std::lock_guard lock(devices().mutex);
    devices().source = std::move(source);
}

void HeadlessMicrophone::read(std::uint64_t firstSample, std::int16_t* out, std::size_t count) {
    MicrophoneSource source;
    {
        std::lock_guard lock(devices().mutex);
        source = devices().source;
    }
    for (std::size_t i = 0; i < count; ++i)
        out[i] = source ? source(firstSample + i) : 0;
}

void HeadlessSpeaker::write(const std::int16_t* samples, std::size_t count, int sampleRate,
                            int channels) {
    std::lock_guard lock(devices().mutex);
    devices().speaker.sampleRate = sampleRate;
    devices().speaker.channels = channels;
    devices().speaker.samples.insert(devices().speaker.samples.end(), samples, samples + count);
}

SpeakerOutput HeadlessSpeaker::played() {
    std::lock_guard lock(devices().mutex);
    return devices().speaker;
}

void HeadlessSpeaker::clear() {
    std::lock_guard lock(devices().mutex);
    devices().speaker = {};
}

}  // namespace talvor
