// Reads WAV images: integer PCM, 8 or 16 bits, 1 or 2 channels, a format chunk of 16 octets or
// more (voice messages carry a 20-octet one). The player and the microphone driver share it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace talvor {

struct PcmSound {
    int sampleRate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;  // interleaved, 16-bit
};

// Nothing, with `error` filled, for anything else.
std::optional<PcmSound> readWavImage(const Data& data, Error* error);

}  // namespace talvor
