#include "platform/backends/desktop/SdlAudio.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace talvor::desktop {
namespace {

using namespace std::chrono_literals;

// Frames per device buffer: 32 ms at 8 kHz, a small latency for speech.
constexpr Uint16 kDeviceFrames = 256;
// Samples are handed to the speaker this far ahead of their time, several device buffers, so a
// late wake-up of the player's thread never lets the device run dry.
constexpr auto kSpeakerLead = 200ms;

std::string sdlError(const char* what) {
    return std::string(what) + ": " + SDL_GetError();
}

class SdlCapture final : public MicrophoneCapture {
  public:
    bool open(std::string* error) {
        SDL_AudioSpec want{};
        want.freq = kSampleRate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = kDeviceFrames;
        want.callback = &SdlCapture::heard;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts whatever the device gives to 8 kHz mono s16.
        device_ = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
        if (device_ == 0) {
            if (error) *error = sdlError("SDL_OpenAudioDevice (capture)");
            return false;
        }
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    ~SdlCapture() override {
        // Returns once the device's thread ended: no callback runs after it.
        if (device_ != 0) SDL_CloseAudioDevice(device_);
    }

    void take(std::vector<std::int16_t>& out) override {
        std::lock_guard lock(mutex_);
        out.insert(out.end(), heard_.begin(), heard_.end());
        heard_.clear();
    }

  private:
    static void SDLCALL heard(void* self, Uint8* stream, int length) {
        auto* capture = static_cast<SdlCapture*>(self);
        const auto* samples = reinterpret_cast<const std::int16_t*>(stream);
        std::lock_guard lock(capture->mutex_);
        capture->heard_.insert(capture->heard_.end(), samples,
                               samples + length / static_cast<int>(sizeof(std::int16_t)));
    }

    SDL_AudioDeviceID device_ = 0;
    std::mutex mutex_;
    std::vector<std::int16_t> heard_;
};

// Fed by the player's thread, pulled by SDL's. SDL's queueing mode is not used: it runs the
// device thread on a 64 KiB stack, too small for the thread-local storage of a process that
// loaded GTK, and the thread then cannot be made.
class SdlSpeaker final : public SpeakerStream {
  public:
    bool open(int sampleRate, int channels, std::string* error) {
        SDL_AudioSpec want{};
        want.freq = sampleRate;
        want.format = AUDIO_S16SYS;
        want.channels = static_cast<Uint8>(channels);
        want.samples = kDeviceFrames;
        want.callback = &SdlSpeaker::pull;
        want.userdata = this;
        SDL_AudioSpec have{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            if (error) *error = sdlError("SDL_OpenAudioDevice (playback)");
            return false;
        }
        leadSamples_ = static_cast<std::size_t>(
            sampleRate * channels * std::chrono::duration<double>(kSpeakerLead).count());
        samplesPerSecond_ = static_cast<std::size_t>(sampleRate) * channels;
        bufferTime_ = std::chrono::milliseconds(1000 * have.samples / std::max(have.freq, 1));
        return true;
    }

    ~SdlSpeaker() override {
        // Returns once the device's thread ended: no pull runs after it.
        if (device_ != 0) SDL_CloseAudioDevice(device_);
    }

    void write(const std::int16_t* samples, std::size_t count) override {
        std::size_t queued;
        {
            std::lock_guard lock(mutex_);
            // What the device took is dropped now and then, not on every pull.
            if (next_ >= 4096 && 2 * next_ >= queue_.size()) {
                queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(next_));
                next_ = 0;
            }
            queue_.insert(queue_.end(), samples, samples + count);
            queued = queue_.size() - next_;
        }
        // The device starts once it has the lead in hand, so it does not begin by running dry.
        if (!started_ && queued >= leadSamples_) start();
    }

    Clock::duration lead() const override { return kSpeakerLead; }

    void drain(std::stop_token stop) override {
        if (!started_) start();
        // Bounded by what is queued, with room for a slow device.
        const auto limit = Clock::now() +
                           std::chrono::milliseconds(1000 * queued() /
                                                     std::max<std::size_t>(samplesPerSecond_, 1)) +
                           1s;
        while (queued() > 0 && Clock::now() < limit) {
            if (!Clock::waitFor(5ms, stop)) return;
        }
        // The device's own buffer still sounds after the queue emptied.
        Clock::waitFor(bufferTime_, stop);
    }

  private:
    static void SDLCALL pull(void* self, Uint8* stream, int length) {
        auto* speaker = static_cast<SdlSpeaker*>(self);
        auto* out = reinterpret_cast<std::int16_t*>(stream);
        const auto wanted = static_cast<std::size_t>(length) / sizeof(std::int16_t);
        std::lock_guard lock(speaker->mutex_);
        const std::size_t given = std::min(wanted, speaker->queue_.size() - speaker->next_);
        std::copy_n(speaker->queue_.begin() + static_cast<std::ptrdiff_t>(speaker->next_), given,
                    out);
        std::fill(out + given, out + wanted, std::int16_t{0});  // ran dry: silence
        speaker->next_ += given;
    }

    std::size_t queued() {
        std::lock_guard lock(mutex_);
        return queue_.size() - next_;
    }
    void start() {
        started_ = true;
        SDL_PauseAudioDevice(device_, 0);
    }

    SDL_AudioDeviceID device_ = 0;
    std::mutex mutex_;
    std::vector<std::int16_t> queue_;  // handed over; the device has taken those before next_
    std::size_t next_ = 0;
    std::size_t leadSamples_ = 0;
    std::size_t samplesPerSecond_ = 0;
    Clock::duration bufferTime_{};
    bool started_ = false;
};

}  // namespace

bool SdlAudio::start(std::string* whyNot) {
    // SDL must leave the process's signals to the application.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (whyNot) *whyNot = sdlError("SDL_InitSubSystem(SDL_INIT_AUDIO)");
        return false;
    }
    return true;
}

std::unique_ptr<MicrophoneCapture> SdlAudio::openMicrophone(std::string* error) {
    auto capture = std::make_unique<SdlCapture>();
    if (!capture->open(error)) return nullptr;
    return capture;
}

std::unique_ptr<SpeakerStream> SdlAudio::openSpeaker(int sampleRate, int channels,
                                                     std::string* error) {
    auto speaker = std::make_unique<SdlSpeaker>();
    if (!speaker->open(sampleRate, channels, error)) return nullptr;
    return speaker;
}

}  // namespace talvor::desktop
