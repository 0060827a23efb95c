// The desktop's microphone and speaker through SDL2: capture at 8 kHz mono 16-bit, playback in
// the sound's own format (SDL converts for the device). SDL's `disk` driver
// (SDL_AUDIODRIVER=disk) reads the microphone from SDL_DISKAUDIOFILEIN and writes the speaker to
// SDL_DISKAUDIOFILE, in real time.
#pragma once

#include <string>

#include "platform/audio/AudioBackend.h"

namespace talvor::desktop {

class SdlAudio final : public AudioBackend {
  public:
    // Main thread. Starts SDL's audio; false with *whyNot set when there is no sound system.
    bool start(std::string* whyNot);

    std::unique_ptr<MicrophoneCapture> openMicrophone(std::string* error) override;
    std::unique_ptr<SpeakerStream> openSpeaker(int sampleRate, int channels,
                                               std::string* error) override;
};

}  // namespace talvor::desktop
