// Acts as the user and the hardware for the audio services: what the microphone hears, the answer
// to the microphone permission prompt, failures of the session and the recorder, and what the
// speaker played. Used by tests and the console game.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/AudioSession.h"
#include "platform/audio/HeadlessAudio.h"

namespace talvor::person {

class AudioDriver {
  public:
    // What each recording hears from its start.
    static void feedMicrophoneSilence();
    // A WAV file (integer PCM; the first channel is heard, resampled to 8 kHz if need be),
    // followed by silence. False when the file cannot be read as such.
    static bool feedMicrophoneWav(const std::string& path);
    // Raw 8 kHz mono signed 16-bit little-endian samples, followed by silence. False when the
    // file cannot be read.
    static bool feedMicrophoneRaw(const std::string& path);
    static void feedMicrophoneGenerator(MicrophoneSource generator);

    // Microphone permission as the user left it, and the capture authorisation.
    static void setRecordPermission(AudioSessionRecordPermission permission);
    static void setCaptureAuthorization(CaptureAuthorizationStatus status);
    // An older system without the record-permission query: the capture authorisation decides.
    static void setSessionAnswersRecordPermission(bool answers);
    static bool permissionPromptShowing();
    static int permissionPromptsRaised();
    // Answers the open prompt as the user; the requests' handlers run on this thread.
    static bool answerPermissionPrompt(bool granted);

    static void makeSessionUnavailable(bool unavailable = true);
    static void failSessionCategory(const std::string& description);
    static void failNextRecorderCreation();
    static void failNextRecord();

    // Blocks until the players' threads have done what the clock's last move made due (a
    // playback's end handed to the main loop, say); false after `realTimeout` without that.
    static bool waitForPlayers(std::chrono::milliseconds realTimeout);

    // What the speaker played so far (interleaved), and its format.
    static SpeakerOutput speakerOutput();
    static void clearSpeaker();
    // No sound output device: players cannot open the speaker until it is back.
    static void removeSpeaker(bool removed = true);

    // Back to the defaults: silence, permission undetermined, session working, speaker present and
    // cleared.
    static void reset();
};

}  // namespace talvor::person
