/*
 * Lets a test or the console game stand in for the user and the audio hardware by forwarding each
 * setting to a headless microphone, speaker, session or recorder control. Each microphone feed
 * installs a source function that maps a sample index to a 16-bit sample, and returns zero once a
 * clip runs out. reset() clears the microphone source, resets the session and recorder controls,
 * and clears the speaker and marks it present.
 */
#include "platform/person/AudioDriver.h"

#include <memory>

#include "platform/audio/AudioPlayer.h"
#include "platform/audio/AudioRecorder.h"
#include "platform/audio/WavImage.h"
#include "platform/foundation/FileSystem.h"

namespace talvor::person {

void AudioDriver::feedMicrophoneSilence() {
    // An empty source function is what the header calls silence.
    HeadlessMicrophone::setSource({});
}

bool AudioDriver::feedMicrophoneWav(const std::string& path) {
    const auto bytes = fs::readFile(path);
    if (!bytes) return false;
    auto sound = readWavImage(Data(bytes->begin(), bytes->end()), nullptr);
    // A file that parses but holds no samples also returns false, so the caller is not told a clip
    // was fed when it was not.
    if (!sound || sound->samples.empty()) return false;
    // The lambda captures a shared pointer, so every copy of the source function reads the same
    // clip.
    auto clip = std::make_shared<const PcmSound>(std::move(*sound));
    HeadlessMicrophone::setSource([clip](std::uint64_t i) -> std::int16_t {
        // Nearest sample of the first channel at the microphone's rate.
        const std::uint64_t frame = i * clip->sampleRate / HeadlessMicrophone::kSampleRate;
        // With a 16 kHz stereo clip and the 8 kHz microphone, index 3 gives frame 3 * 16000 / 8000
        // = 6 and then at = 12, the first channel of frame 6.
        const std::uint64_t at = frame * clip->channels;
        return at < clip->samples.size() ? clip->samples[at] : 0;
    });
    return true;
}

bool AudioDriver::waitForPlayers(std::chrono::milliseconds realTimeout) {
    return AudioPlayer::waitForThreadsToCatchUp(realTimeout);
}

bool AudioDriver::feedMicrophoneRaw(const std::string& path) {
    const auto bytes = fs::readFile(path);
    if (!bytes) return false;
    // Halving the byte count drops a trailing odd byte.
    auto samples = std::make_shared<std::vector<std::int16_t>>(bytes->size() / 2);
    // The low byte comes first, so bytes 0x34 0x12 give 0x1234. Going through uint16 before int16
    // makes words with the top bit set negative: 0xFF 0xFF gives -1.
    for (std::size_t i = 0; i < samples->size(); ++i) {
        const auto low = static_cast<std::uint8_t>((*bytes)[2 * i]);
        const auto high = static_cast<std::uint8_t>((*bytes)[2 * i + 1]);
        (*samples)[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
    }
    HeadlessMicrophone::setSource([samples](std::uint64_t i) -> std::int16_t {
        return i < samples->size() ? (*samples)[i] : 0;
    });
    return true;
}

void AudioDriver::feedMicrophoneGenerator(MicrophoneSource generator) {
    HeadlessMicrophone::setSource(std::move(generator));
}

void AudioDriver::setRecordPermission(AudioSessionRecordPermission permission) {
    AudioSessionControl::setRecordPermission(permission);
}

void AudioDriver::setCaptureAuthorization(CaptureAuthorizationStatus status) {
    AudioSessionControl::setCaptureAuthorization(status);
}

void AudioDriver::setSessionAnswersRecordPermission(bool answers) {
    AudioSessionControl::setRespondsToRecordPermission(answers);
}

bool AudioDriver::permissionPromptShowing() {
    return AudioSessionControl::promptShowing();
}
int AudioDriver::permissionPromptsRaised() {
    return AudioSessionControl::promptsRaised();
}
bool AudioDriver::answerPermissionPrompt(bool granted) {
    return AudioSessionControl::answerPrompt(granted);
}

void AudioDriver::makeSessionUnavailable(bool unavailable) {
    // The control takes availability, so the flag is inverted.
    AudioSessionControl::setAvailable(!unavailable);
}

void AudioDriver::failSessionCategory(const std::string& description) {
    AudioSessionControl::failCategoryChanges(
        Error{"NSOSStatusErrorDomain", 560557684, description});
}

void AudioDriver::failNextRecorderCreation() {
    AudioRecorderControl::failNextCreation();
}
void AudioDriver::failNextRecord() {
    AudioRecorderControl::failNextRecord();
}

SpeakerOutput AudioDriver::speakerOutput() {
    return HeadlessSpeaker::played();
}
void AudioDriver::clearSpeaker() {
    HeadlessSpeaker::clear();
    // Clearing also brings back a removed speaker.
    HeadlessSpeaker::setPresent(true);
}
void AudioDriver::removeSpeaker(bool removed) {
    HeadlessSpeaker::setPresent(!removed);
}

void AudioDriver::reset() {
    HeadlessMicrophone::setSource({});
    AudioSessionControl::reset();
    AudioRecorderControl::reset();
    HeadlessSpeaker::clear();
    HeadlessSpeaker::setPresent(true);
}

}  // namespace talvor::person
