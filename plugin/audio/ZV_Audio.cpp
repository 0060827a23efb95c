#include "plugin/audio/ZV_Audio.h"

#include <utility>

#include "platform/audio/AudioSession.h"
#include "platform/audio/FileURL.h"
#include "platform/bundle/AppHome.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "plugin/audio/AmrConversion.h"

using namespace talvor;

namespace {

constexpr const char* kRecordingName = "record.caf";
constexpr const char* kVoiceMessageName = "record.arm";

Dictionary recordingSettings() {
    return Dictionary{
        {AVSampleRateKey, Value(8000.0)},
        {AVFormatIDKey, Value(kAudioFormatLinearPCM)},
        {AVLinearPCMBitDepthKey, Value(16)},
        {AVNumberOfChannelsKey, Value(1)},
        {AVLinearPCMIsBigEndianKey, Value(false)},
        {AVLinearPCMIsFloatKey, Value(false)},
        {AVLinearPCMIsNonInterleaved, Value(false)},
    };
}

Data readWholeFile(const std::string& path) {
    auto bytes = fs::readFile(path);
    return bytes ? Data(bytes->begin(), bytes->end()) : Data{};
}

}  // namespace

ZV_Audio* ZV_Audio::getInstence() {
    // Lives until the process ends: a player thread may still report to it at exit.
    static ZV_Audio* instance = new ZV_Audio;
    return instance;
}

std::string ZV_Audio::temporaryDirectory() {
    return appTemporaryDirectory() + "/";
}

bool ZV_Audio::ZV_IsAuthority() {
    AudioSession* session = AudioSession::sharedInstance();
    if (session != nullptr && session->respondsToRecordPermission()) {
        switch (session->recordPermission()) {
            case AudioSessionRecordPermission::Granted:
                return true;
            case AudioSessionRecordPermission::Undetermined:
                session->requestRecordPermission([](bool) {});
                return false;
            default:
                return false;
        }
    }
    switch (CaptureDevice::authorizationStatusForMediaType(AVMediaTypeAudio)) {
        case CaptureAuthorizationStatus::Authorized:
            return true;
        case CaptureAuthorizationStatus::NotDetermined:
            if (session != nullptr) session->requestRecordPermission([](bool) {});
            return false;
        default:
            return false;
    }
}

bool ZV_Audio::ZV_StartRecorder(RecorderCallback callback) {
    ZV_AudioRecorderCallback = std::move(callback);
    if (!ZV_IsAuthority()) {
        ZV_AudioRecorderCallback_Err_msg(false, -1, "无麦克风权限");
        return false;
    }
    if (ZV_AVAudioRecorder) {
        ZV_AudioRecorderCallback_Err_msg(false, -2, "录音在进行中");
        return false;
    }
    AudioSession* session = AudioSession::sharedInstance();
    std::optional<Error> categoryError;
    if (session != nullptr) {
        Error error;
        // A session that refuses the category still records; the failure only matters below.
        if (!session->setCategory(AVAudioSessionCategoryPlayAndRecord, &error)) {
            categoryError = error;
        }
    }
    if (session == nullptr) {
        ZV_AudioRecorderCallback_Err_msg(
            false, -3,
            std::string("未知错误:") + (categoryError ? categoryError->description : ""));
        return false;
    }
    session->setActive(true, nullptr);
    const std::string url = fileURLText(temporaryDirectory() + kRecordingName);
    ZV_AVAudioRecorder =
        AudioRecorder::initWithURL_settings_error(url, recordingSettings(), nullptr);
    if (!ZV_AVAudioRecorder) return false;
    ZV_AVAudioRecorder->prepareToRecord();
    ZV_AVAudioRecorder->record();
    return true;
}

// Ends an open recording whether or not it could be delivered: a failed conversion or write must
// not leave a stopped recorder behind that refuses every later start with -2.
void ZV_Audio::releaseRecorder() {
    ZV_AVAudioRecorder.reset();
    if (AudioSession* session = AudioSession::sharedInstance()) {
        session->setCategory(AVAudioSessionCategoryAmbient, nullptr);
        session->setActive(true, nullptr);
    }
}

std::string ZV_Audio::ZV_StopRecorder() {
    if (!ZV_AVAudioRecorder) return "";
    if (!ZV_AVAudioRecorder->isRecording()) {
        ZV_AVAudioRecorder.reset();
        return "";
    }
    ZV_AVAudioRecorder->stop();
    const auto recordingPath = filePathFromURLText(ZV_AVAudioRecorder->url());
    const auto amr = CafToAmr(recordingPath ? readWholeFile(*recordingPath) : Data{});
    if (!amr) {
        releaseRecorder();
        return "";
    }
    const std::string path = temporaryDirectory() + kVoiceMessageName;
    const bool written = fs::writeFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(amr->data()), amr->size()), 0600);
    releaseRecorder();
    return written ? path : "";
}

void ZV_Audio::ZV_AudioRecorderCallback_Err_msg(bool success, std::int32_t code,
                                                const std::string& message) {
    if (ZV_AudioRecorderCallback) ZV_AudioRecorderCallback(success, code, message);
}

bool ZV_Audio::ZV_StartPlayer_complete(const Text& path, CompletionCallback complete) {
    if (refusingPlayback_.load()) {
        logLine("AudioPlayer play refused: the host is detaching");
        return false;
    }
    bool pending;
    {
        std::lock_guard lock(playerMutex_);
        pending = static_cast<bool>(ZV_AVAudioCallback);
    }
    if (pending) ZV_StopPlayer();

    const auto filePath = path ? filePathFromURLText(*path) : std::nullopt;
    const auto wav = AmrToWave(filePath ? readWholeFile(*filePath) : Data{});
    Error error;
    auto player = AudioPlayer::initWithData_error(wav ? *wav : Data{}, &error);
    if (!player) {
        // The new completion is dropped with the failed start: it must not fire later at an
        // unrelated stop.
        logLine("AudioPlayer play " + error.description);
        return false;
    }
    // A completion running on a player's thread may have started a playback since the check
    // above: cut that one off like any earlier playback, or its completion would never be called.
    std::shared_ptr<AudioPlayer> displaced;
    CompletionCallback displacedCompletion;
    {
        std::lock_guard lock(playerMutex_);
        player->setDelegate(this);
        player->prepareToPlay();
        // No sound device: nothing began, so the completion is dropped as for a file that cannot
        // be played, and a playback started meanwhile goes on.
        if (!player->play()) return false;
        displaced = std::exchange(ZV_AVAudioPlayer, player);
        displacedCompletion = std::exchange(
            ZV_AVAudioCallback, complete ? std::move(complete) : CompletionCallback([] {}));
    }
    // Outside the lock, as in stopPlayer.
    if (displaced) displaced->stop();
    if (displacedCompletion) displacedCompletion();
    return true;
}

void ZV_Audio::ZV_StopPlayer() {
    stopPlayer(nullptr);
}

void ZV_Audio::stopPlaybackForGood() {
    refusingPlayback_ = true;
    stopPlayer(nullptr);
    refusingPlayback_ = false;
}

void ZV_Audio::stopPlayer(const AudioPlayer* only) {
    std::shared_ptr<AudioPlayer> player;
    CompletionCallback completion;
    {
        std::lock_guard lock(playerMutex_);
        if (only != nullptr && ZV_AVAudioPlayer.get() != only) return;
        player = std::move(ZV_AVAudioPlayer);
        ZV_AVAudioPlayer.reset();
        completion = std::move(ZV_AVAudioCallback);
        ZV_AVAudioCallback = nullptr;
    }
    // Outside the lock: stop waits for the player's thread, which may be reporting its end, and
    // the completion may start the next playback.
    if (player) player->stop();
    if (completion) completion();
}

void ZV_Audio::audioPlayerDidFinishPlaying_successfully(AudioPlayer* player, bool) {
    // An engine that pumps the main loop hears the end inside its pump, on its own thread: its
    // scripts are not safe to enter from the player's thread.
    if (talvor::Application::isHosted() && !talvor::RunLoop::isMainThread()) {
        talvor::DispatchQueue::main().async([this, player] { stopPlayer(player); });
        return;
    }
    stopPlayer(player);
}
