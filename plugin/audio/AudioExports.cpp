// The C exports of the voice family.
#include "plugin/audio/ZV_Audio.h"
#include "plugin/channel/CBridge.h"
#include "plugin/include/TalvorIOS.h"

using talvor::bridge::guard;

extern "C" {

// The recorder callback is a no-op, so a refusal (no permission, already recording, no session)
// reaches the caller only as false, which is also the fallback result handed to guard.
TALVOR_EXPORT bool TalvorIOS_AudioRecorder_Start(void) {
    return guard(__func__, false, [] {
        return ZV_Audio::getInstence()->ZV_StartRecorder(
            [](bool, std::int32_t, const std::string&) {});
    });
}

// If the guarded call throws, path stays empty and an empty string is copied out, as when no
// recording is delivered.
TALVOR_EXPORT char* TalvorIOS_AudioRecorder_Stop(void) {
    std::string path;
    guard(__func__, [&] { path = ZV_Audio::getInstence()->ZV_StopRecorder(); });
    return AutonomousStringCopy(path.c_str());
}

TALVOR_EXPORT bool TalvorIOS_AudioPlayer_Play(const char* path, AudioPlayerCompletion onComplete) {
    return guard(__func__, false, [&] {
        ZV_Audio::CompletionCallback completion;
        // A null onComplete leaves completion empty, and ZV_StartPlayer_complete then stores a
        // no-op in its place; otherwise the C callback may run on the player's thread.
        if (onComplete != nullptr) completion = [onComplete] { onComplete(); };
        return ZV_Audio::getInstence()->ZV_StartPlayer_complete(talvor::bridge::textArg(path),
                                                                std::move(completion));
    });
}

TALVOR_EXPORT void TalvorIOS_AudioPlayer_Stop(void) {
    guard(__func__, [] { ZV_Audio::getInstence()->ZV_StopPlayer(); });
}

// Entry points named after an outside voice service this system does not contain.
TALVOR_EXPORT void TalvorIOS_AudioGvoice_initGvoice(void) {}
TALVOR_EXPORT void TalvorIOS_AudioGvoice_setListener(void) {}
TALVOR_EXPORT void TalvorIOS_AudioGvoice_startRecorder(void) {}
TALVOR_EXPORT int TalvorIOS_AudioGvoice_startRecorder2(void) {
    return 0;
}
TALVOR_EXPORT void TalvorIOS_AudioGvoice_stopRecorder(void) {}
TALVOR_EXPORT void TalvorIOS_AudioGvoice_startPlay(void) {}
TALVOR_EXPORT void TalvorIOS_AudioGvoice_stopPlay(void) {}
TALVOR_EXPORT void TalvorIOS_AudioGvoice_voiceToText(void) {}

}  // extern "C"
