// Voice messages: records from the microphone into "record.caf" in the app's private temporary
// folder, converts the recording to AMR ("record.arm") when it stops, and plays AMR files back
// with one completion call per playback. One instance per process (getInstence).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/AudioPlayer.h"
#include "platform/audio/AudioRecorder.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/Object.h"

class ZV_Audio : public talvor::Object, public talvor::AudioPlayerDelegate {
  public:
    // Reports a refused start: (false, code, message).
    using RecorderCallback =
        std::function<void(bool success, std::int32_t code, const std::string& message)>;
    using CompletionCallback = std::function<void()>;

    static ZV_Audio* getInstence();

    // Microphone use is granted now; an undetermined permission raises the system prompt.
    bool ZV_IsAuthority();
    // Codes to the callback: -1 no permission, -2 already recording, -3 no audio session.
    bool ZV_StartRecorder(RecorderCallback callback);
    // The AMR file's absolute path, or "" when there is no recording to deliver.
    std::string ZV_StopRecorder();
    void ZV_AudioRecorderCallback_Err_msg(bool success, std::int32_t code,
                                          const std::string& message);
    // `path`: an absolute path or a "file://" URL text of an AMR file. True when a player was
    // made; `complete` is then called exactly once, when the playback ends, is stopped or is cut
    // off by the next one (on the player's thread when it runs out). False: never called.
    bool ZV_StartPlayer_complete(const talvor::Text& path, CompletionCallback complete);
    void ZV_StopPlayer();
    // For a host that detaches: stops the playback and calls its completion, inside which a new
    // playback is refused (false), so that none goes on, and none completes, after the detach.
    void stopPlaybackForGood();

    void audioPlayerDidFinishPlaying_successfully(talvor::AudioPlayer* player, bool flag) override;

    // The folder holding record.caf and record.arm, with a trailing separator.
    static std::string temporaryDirectory();

  private:
    ZV_Audio() = default;
    // Stops the current playback and calls its completion; with `only`, only if that player is
    // still the current one (a stale player's end is ignored).
    void stopPlayer(const talvor::AudioPlayer* only);
    void releaseRecorder();

    // Recording: used from the game's thread only.
    std::shared_ptr<talvor::AudioRecorder> ZV_AVAudioRecorder;
    RecorderCallback ZV_AudioRecorderCallback;
    // Playback: the end of a playback arrives on the player's thread, hence the lock.
    std::mutex playerMutex_;
    std::shared_ptr<talvor::AudioPlayer> ZV_AVAudioPlayer;
    CompletionCallback ZV_AVAudioCallback;
    // Set while stopPlaybackForGood runs the last completion (on that thread).
    std::atomic<bool> refusingPlayback_{false};
};
