// libTalvorDesktopSound.so's start: SDL's sound, loaded by libTalvorDesktop.so when the first
// recording or playback opens a device (DesktopModules.h).
#include <exception>
#include <string>
#include <type_traits>

#include "platform/backends/desktop/DesktopModules.h"
#include "platform/backends/desktop/SdlAudio.h"

extern "C" __attribute__((visibility("default"))) talvor::AudioBackend* TalvorDesktopSound_Start(
    std::string* whyNot) {
    try {
        // Lives as long as the process: recordings and playback may still run at its end.
        auto* audio = new talvor::desktop::SdlAudio;
        if (audio->start(whyNot)) return audio;
        delete audio;
    } catch (const std::exception& e) {
        if (whyNot) *whyNot = e.what();
    }
    return nullptr;
}

static_assert(std::is_same_v<decltype(&TalvorDesktopSound_Start),
                             talvor::desktop::DesktopSoundStartFunction>);
