/*
 * Backs the headless audio backend with one process-wide device state: captures pull microphone
 * samples from a shared source function, speaker streams append what players write into a shared
 * buffer that is trimmed as it grows, and the static HeadlessMicrophone and HeadlessSpeaker
 * functions set the source and the speaker's presence and read or clear the output. All of it sits
 * behind one mutex in a Devices object that is never freed, so players may reach it from their own
 * threads, even during exit.
 */
#include "platform/audio/HeadlessAudio.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "platform/audio/AudioBackend.h"

namespace talvor {

namespace {

// Never destroyed: a player thread may still be writing when the process exits.
struct Devices {
    std::mutex mutex;
    MicrophoneSource source;
    SpeakerOutput speaker;
    bool speakerPresent = true;
};

Devices& devices() {
    static auto* d = new Devices;
    return *d;
}

// Each capture counts from its own construction, so sample 0 of the source is heard at the moment
// the capture was opened.
class HeadlessCapture final : public MicrophoneCapture {
  public:
    // Appends every sample due by now that was not yet handed out: after 250 ms, due = 250,000,000
    // ns × 8000 / 1e9 = 2000, and if a call at 100 ms gave 800, 1200 are appended. A call before
    // the next sample is due, or at a clock reading before the start, leaves out unchanged.
    void take(std::vector<std::int16_t>& out) override {
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count();
        const std::uint64_t due = ns <= 0 ? 0
                                          : static_cast<std::uint64_t>(ns) *
                                                HeadlessMicrophone::kSampleRate / 1'000'000'000ull;
        if (due <= taken_) return;
        const auto at = out.size();
        out.resize(at + static_cast<std::size_t>(due - taken_));
        HeadlessMicrophone::read(taken_, out.data() + at, static_cast<std::size_t>(due - taken_));
        taken_ = due;
    }

  private:
    const Clock::time_point start_ = Clock::now();
    std::uint64_t taken_ = 0;
};

class HeadlessStream final : public SpeakerStream {
  public:
    HeadlessStream(int sampleRate, int channels) : sampleRate_(sampleRate), channels_(channels) {}
    void write(const std::int16_t* samples, std::size_t count) override {
        HeadlessSpeaker::write(samples, count, sampleRate_, channels_);
    }
    // The headless speaker hears a block the moment it is handed over.
    Clock::duration lead() const override { return Clock::duration::zero(); }
    // Nothing is buffered on the headless speaker, so draining returns at once.
    void drain(std::stop_token) override {}

  private:
    const int sampleRate_;
    const int channels_;
};

class HeadlessAudioBackend final : public AudioBackend {
  public:
    // The headless microphone always opens, so the error text is never touched.
    std::unique_ptr<MicrophoneCapture> openMicrophone(std::string*) override {
        return std::make_unique<HeadlessCapture>();
    }
    std::unique_ptr<SpeakerStream> openSpeaker(int sampleRate, int channels,
                                               std::string* error) override {
        // Presence is checked only when opening: a stream already open keeps writing after
        // setPresent(false).
        if (!HeadlessSpeaker::present()) {
            if (error) *error = "no sound output device";
            return nullptr;
        }
        return std::make_unique<HeadlessStream>(sampleRate, channels);
    }
};

}  // namespace

AudioBackend& AudioBackend::headless() {
    static auto* backend = new HeadlessAudioBackend;  // outlives player threads at exit
    return *backend;
}

void HeadlessMicrophone::setSource(MicrophoneSource source) {
    std::lock_guard lock(devices().mutex);
    devices().source = std::move(source);
}

void HeadlessMicrophone::read(std::uint64_t firstSample, std::int16_t* out, std::size_t count) {
    // The source is copied under the lock and run outside it, so a slow source holds up neither
    // players nor setSource, and a source swapped mid-read takes effect on the next read.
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
    auto& speaker = devices().speaker;
    // Each write stores its own rate and channel count, so played() reports those of the latest
    // write.
    speaker.sampleRate = sampleRate;
    speaker.channels = channels;
    speaker.samples.insert(speaker.samples.end(), samples, samples + count);
    // Let the oldest sound go in one move once twice the kept stretch piled up.
    const std::size_t kept = static_cast<std::size_t>(std::max(sampleRate, 1)) *
                             static_cast<std::size_t>(std::max(channels, 1)) *
                             HeadlessSpeaker::kKeptSeconds;
    // E.g. 44100 Hz stereo keeps 882,000 samples; once more than 1,764,000 are held, all but the
    // newest 882,000 go in one erase, so trimming is rare rather than on every write. The max(…,
    // 1) above keeps a zero rate or channel count from making kept zero.
    if (speaker.samples.size() > 2 * kept) {
        speaker.samples.erase(speaker.samples.begin(),
                              speaker.samples.end() - static_cast<std::ptrdiff_t>(kept));
    }
}

// A copy made under the lock, so the caller reads it while players keep writing.
SpeakerOutput HeadlessSpeaker::played() {
    std::lock_guard lock(devices().mutex);
    return devices().speaker;
}

void HeadlessSpeaker::clear() {
    std::lock_guard lock(devices().mutex);
    // Resets rate and channels to 0 as well as dropping the samples.
    devices().speaker = {};
}

void HeadlessSpeaker::setPresent(bool present) {
    std::lock_guard lock(devices().mutex);
    devices().speakerPresent = present;
}

bool HeadlessSpeaker::present() {
    std::lock_guard lock(devices().mutex);
    return devices().speakerPresent;
}

}  // namespace talvor
