// The process's audio session: category, activation and the microphone permission, plus the
// capture authorisation that older systems answer instead. Headless: the permission prompt is
// answered by the AudioDriver (platform/person), as a user would.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"

namespace talvor {

enum class AudioSessionCategory { Ambient, SoloAmbient, Playback, Record, PlayAndRecord };
inline constexpr AudioSessionCategory AVAudioSessionCategoryAmbient = AudioSessionCategory::Ambient;
inline constexpr AudioSessionCategory AVAudioSessionCategoryPlayAndRecord =
    AudioSessionCategory::PlayAndRecord;

// Four-character codes, as the system gives them.
enum class AudioSessionRecordPermission : std::uint32_t {
    Undetermined = 0x756E6474,  // undt
    Denied = 0x64656E79,        // deny
    Granted = 0x67726E74,       // grnt
};

class AudioSession {
  public:
    // The shared session, or nullptr while the audio system is unavailable.
    static AudioSession* sharedInstance();

    // False with `error` filled when the driver makes category changes fail.
    bool setCategory(AudioSessionCategory category, Error* error);
    AudioSessionCategory category() const;
    bool setActive(bool active, Error* error);
    bool isActive() const;

    // Whether this system answers recordPermission at all (older ones do not: the capture
    // authorisation decides there).
    bool respondsToRecordPermission() const;
    AudioSessionRecordPermission recordPermission() const;
    // Raises the system prompt while undetermined; `handler` gets the answer later, on the thread
    // that answers the prompt. Granted or denied already: called at once with that answer.
    void requestRecordPermission(std::function<void(bool granted)> handler);
    // Drops the requests waiting for the prompt's answer, unanswered, and takes the prompt down
    // (a host ended the application). The permission stays undetermined. Also while the audio
    // system is unavailable: requests made before it went still wait. Main thread.
    static void withdrawRecordPermissionRequests();

  private:
    friend class AudioSessionControl;
    AudioSession() = default;
    static AudioSession& instance();
    mutable std::mutex mutex_;
    AudioSessionCategory category_ = AudioSessionCategory::SoloAmbient;
    bool active_ = false;
    std::vector<std::function<void(bool)>> pendingRequests_;
};

// Capture-device authorisation for audio (AVAuthorizationStatus values).
enum class CaptureAuthorizationStatus : int {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    Authorized = 3
};
enum class MediaType { Audio, Video };
inline constexpr MediaType AVMediaTypeAudio = MediaType::Audio;

class CaptureDevice {
  public:
    static CaptureAuthorizationStatus authorizationStatusForMediaType(MediaType type);
};

// State behind the session that only the platform and its driver touch.
class AudioSessionControl {
  public:
    static void setAvailable(bool available);
    static void setRespondsToRecordPermission(bool responds);
    static void setRecordPermission(AudioSessionRecordPermission permission);
    static void setCaptureAuthorization(CaptureAuthorizationStatus status);
    // Every setCategory fails with this error from now on (nullopt-like: empty domain restores).
    static void failCategoryChanges(Error error);
    // Answers the open prompt: stores the answer and runs the pending handlers on this thread.
    // Gives whether a prompt was open.
    static bool answerPrompt(bool granted);
    static bool promptShowing();
    static int promptsRaised();
    static void reset();
};

}  // namespace talvor
