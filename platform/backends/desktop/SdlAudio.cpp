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

class SdlSpeaker final : public SpeakerStream {
  public:
    bool open(int sampleRate, int channels, std::string* error) {
        SDL_AudioSpec want{};
        want.freq = sampleRate;
        want.format = AUDIO_S16SYS;
        want.channels = static_cast<Uint8>(channels);
        want.samples = kDeviceFrames;
        want.callback = nullptr;  // queued with SDL_QueueAudio
        SDL_AudioSpec have{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            if (error) *error = sdlError("SDL_OpenAudioDevice (playback)");
            return false;
        }
        bytesPerSecond_ = static_cast<std::size_t>(sampleRate) * channels * sizeof(std::int16_t);
        bufferTime_ = std::chrono::milliseconds(1000 * have.samples / std::max(have.freq, 1));
        return true;
    }

    ~SdlSpeaker() override {
        if (device_ != 0) SDL_CloseAudioDevice(device_);
    }

    void write(const std::int16_t* samples, std::size_t count) override {
        if (SDL_QueueAudio(device_, samples, static_cast<Uint32>(count * sizeof(std::int16_t))) !=
            0)
            return;
        // The device starts once it has the lead in hand, so it does not begin by running dry.
        if (!started_ && SDL_GetQueuedAudioSize(device_) >= leadBytes()) start();
    }

    Clock::duration lead() const override { return kSpeakerLead; }

    void drain(std::stop_token stop) override {
        if (!started_) start();
        // Bounded by what is queued, with room for a slow device.
        const auto queued = SDL_GetQueuedAudioSize(device_);
        const auto limit =
            Clock::now() +
            std::chrono::milliseconds(1000 * queued / std::max<std::size_t>(bytesPerSecond_, 1)) +
            1s;
        while (SDL_GetQueuedAudioSize(device_) > 0 && Clock::now() < limit) {
            if (!Clock::waitFor(5ms, stop)) return;
        }
        // The device's own buffer still sounds after the queue emptied.
        Clock::waitFor(bufferTime_, stop);
    }

  private:
    Uint32 leadBytes() const {
        return static_cast<Uint32>(bytesPerSecond_ *
                                   std::chrono::duration<double>(kSpeakerLead).count());
    }
    void start() {
        started_ = true;
        SDL_PauseAudioDevice(device_, 0);
    }

    SDL_AudioDeviceID device_ = 0;
    std::size_t bytesPerSecond_ = 0;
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
