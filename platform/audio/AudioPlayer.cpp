#include "platform/audio/AudioPlayer.h"

#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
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

// Where each player's thread stands against the clock: the time it waits for, or none while it
// works. From play() until the thread ends, so that a test in virtual time can wait for the work
// that its move of the clock set off (waitForThreadsToCatchUp).
struct Threads {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t last = 0;
    std::map<std::uint64_t, std::optional<Clock::time_point>> waiting;
};

Threads& threads() {
    static auto* t = new Threads;  // player threads may outlive static destruction
    return *t;
}

std::uint64_t enter() {
    auto& t = threads();
    std::lock_guard lock(t.mutex);
    t.waiting.emplace(++t.last, std::nullopt);
    return t.last;
}

void stand(std::uint64_t thread, std::optional<Clock::time_point> until) {
    auto& t = threads();
    {
        std::lock_guard lock(t.mutex);
        t.waiting[thread] = until;
    }
    t.changed.notify_all();
}

void leave(std::uint64_t thread) {
    auto& t = threads();
    {
        std::lock_guard lock(t.mutex);
        t.waiting.erase(thread);
    }
    t.changed.notify_all();
}

// Waits on the clock as the player's thread, standing at `deadline` meanwhile.
bool waitAs(std::uint64_t thread, Clock::time_point deadline, std::stop_token stop) {
    stand(thread, deadline);
    const bool reached = Clock::waitUntil(deadline, std::move(stop));
    stand(thread, std::nullopt);
    return reached;
}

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
    const std::uint64_t thread = enter();
    try {
        thread_ =
            std::jthread([self = shared_from_this(), start = Clock::now(),
                          speaker = std::move(speaker), thread](std::stop_token stop) mutable {
                run(std::move(self), start, std::move(speaker), stop, thread);
            });
    } catch (...) {
        leave(thread);
        playing_ = false;
        throw;
    }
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

bool AudioPlayer::waitForThreadsToCatchUp(std::chrono::milliseconds realTimeout) {
    auto& t = threads();
    std::unique_lock lock(t.mutex);
    return t.changed.wait_for(lock, realTimeout, [&] {
        const auto now = Clock::now();
        for (const auto& [thread, until] : t.waiting)
            if (!until || *until <= now) return false;
        return true;
    });
}

void AudioPlayer::run(std::shared_ptr<AudioPlayer> self, Clock::time_point start,
                      std::unique_ptr<SpeakerStream> speaker, std::stop_token stop,
                      std::uint64_t thread) {
    // Leaves after everything below, the delegate's call included.
    struct Leave {
        std::uint64_t thread;
        ~Leave() { leave(thread); }
    } leaving{thread};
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
        if (!waitAs(thread, timeOf(at) - lead, stop)) {
            self->position_ = at;
            return;
        }
        self->position_ = at;
    }
    // The end is when the last sample has been heard, not when it was handed over.
    if (!waitAs(thread, timeOf(frames), stop)) return;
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
