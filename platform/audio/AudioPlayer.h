// The audio player: plays a WAV image (integer PCM, 8 or 16 bits, 1 or 2 channels; any format
// chunk of 16 octets or more, such as the 20-octet one voice messages carry) to the backend's
// speaker (AudioBackend.h) on a thread of its own, paced by the platform clock, and tells its
// delegate on that thread when the sound has played to its end. stop() ends playback without
// telling the delegate.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/AudioBackend.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/Object.h"

namespace talvor {

class AudioPlayer;

class AudioPlayerDelegate {
  public:
    virtual ~AudioPlayerDelegate() = default;
    // On the player's thread, once the last sample has played.
    virtual void audioPlayerDidFinishPlaying_successfully(AudioPlayer* player, bool flag) = 0;
};

class AudioPlayer : public Object, public std::enable_shared_from_this<AudioPlayer> {
  public:
    // nullptr with `error` filled when `data` is not a WAV image this player can play.
    static std::shared_ptr<AudioPlayer> initWithData_error(const Data& data, Error* error);
    ~AudioPlayer() override;

    // The delegate must outlive the playback or be cleared first; it is not owned.
    void setDelegate(AudioPlayerDelegate* delegate);
    bool prepareToPlay();
    // Starts playing from the current position on the player's thread; false when no speaker
    // can be opened.
    bool play();
    // Stops. From another thread, returns once the player's thread is done: no delegate call
    // follows. From the delegate call itself, simply ends that thread's work.
    void stop();
    bool isPlaying() const;
    double duration() const;
    int sampleRate() const { return sampleRate_; }
    int numberOfChannels() const { return channels_; }

    // For tests in virtual time: blocks until every player's thread whose time came has done its
    // work up to its next wait on the clock, or ended (its completion handed over). True; false
    // when that took longer than `realTimeout`.
    static bool waitForThreadsToCatchUp(std::chrono::milliseconds realTimeout);

    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

  private:
    AudioPlayer() = default;
    static void run(std::shared_ptr<AudioPlayer> self, Clock::time_point start,
                    std::unique_ptr<SpeakerStream> speaker, std::stop_token stop,
                    std::uint64_t thread);

    int sampleRate_ = 0;
    int channels_ = 0;
    std::vector<std::int16_t> samples_;  // interleaved
    std::atomic<AudioPlayerDelegate*> delegate_{nullptr};
    std::atomic<bool> playing_{false};
    std::atomic<std::size_t> position_{0};  // in frames
    std::mutex threadMutex_;
    std::jthread thread_;
};

}  // namespace talvor
