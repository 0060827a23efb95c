#include "platform/audio/AudioPlayer.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "platform/audio/WavImage.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/runtime/Backend.h"

namespace talvor {

namespace {

// Frames handed to the speaker at a time: 20 ms at 8 kHz.
constexpr std::size_t kBlockFrames = 160;

}  // namespace

std::shared_ptr<AudioPlayer> AudioPlayer::initWithData_error(const Data& data, Error* error) {
    auto sound = readWavImage(data, error);
    if (!sound) return nullptr;
    std::shared_ptr<AudioPlayer> player(new AudioPlayer);
    player->sampleRate_ = sound->sampleRate;
    player->channels_ = sound->channels;
    player->samples_ = std::move(sound->samples);
    return player;
}

AudioPlayer::~AudioPlayer() {
    std::lock_guard lock(threadMutex_);
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        // The last owner let go inside the delegate call: the thread ends right after, touching
        // nothing of this object.
        thread_.detach();
    } else {
        thread_.request_stop();
        thread_.join();
    }
}

void AudioPlayer::setDelegate(AudioPlayerDelegate* delegate) {
    delegate_ = delegate;
}

bool AudioPlayer::prepareToPlay() {
    return true;
}

bool AudioPlayer::play() {
    std::unique_lock lock(threadMutex_);
    if (playing_) return true;
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
    std::string error;
    auto speaker = Backend::get<AudioBackend>().openSpeaker(sampleRate_, channels_, &error);
    if (!speaker) {
        logLine("AudioPlayer: no speaker: " + error);
        return false;
    }
    if (position_ >= samples_.size() / channels_) position_ = 0;
    playing_ = true;
    // Playback starts now, not whenever the thread gets going: the clock may move meanwhile.
    thread_ = std::jthread([self = shared_from_this(), start = Clock::now(),
                            speaker = std::move(speaker)](std::stop_token stop) mutable {
        run(std::move(self), start, std::move(speaker), stop);
    });
    return true;
}

void AudioPlayer::stop() {
    std::unique_lock lock(threadMutex_);
    playing_ = false;
    if (!thread_.joinable()) return;
    thread_.request_stop();
    if (thread_.get_id() == std::this_thread::get_id()) return;
    // The thread may be in the delegate call, which may stop this very player: do not hold the
    // lock while waiting for it.
    std::jthread finishing = std::move(thread_);
    lock.unlock();
    finishing.join();
}

bool AudioPlayer::isPlaying() const {
    return playing_;
}

double AudioPlayer::duration() const {
    return static_cast<double>(samples_.size() / channels_) / sampleRate_;
}

void AudioPlayer::run(std::shared_ptr<AudioPlayer> self, Clock::time_point start,
                      std::unique_ptr<SpeakerStream> speaker, std::stop_token stop) {
    const std::size_t frames = self->samples_.size() / self->channels_;
    const std::size_t first = self->position_;
    const Clock::duration lead = speaker->lead();
    auto timeOf = [&](std::size_t frame) {
        return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                           double(frame - first) / self->sampleRate_));
    };
    for (std::size_t at = first; at < frames;) {
        const std::size_t n = std::min(kBlockFrames, frames - at);
        speaker->write(self->samples_.data() + at * self->channels_, n * self->channels_);
        at += n;
        // The block has been handed over; it takes its own length to sound. A speaker with a
        // device buffer gets the next block that much earlier.
        if (!Clock::waitUntil(timeOf(at) - lead, stop)) {
            self->position_ = at;
            return;
        }
        self->position_ = at;
    }
    // The end is when the last sample has been heard, not when it was handed over.
    if (!Clock::waitUntil(timeOf(frames), stop)) return;
    speaker->drain(stop);
    if (stop.stop_requested()) return;
    speaker.reset();
    self->playing_ = false;
    self->position_ = 0;
    if (AudioPlayerDelegate* delegate = self->delegate_.load()) {
        delegate->audioPlayerDidFinishPlaying_successfully(self.get(), true);
    }
    // `self` may be the last reference: the destructor then runs here and detaches this thread.
}

}  // namespace talvor
