// Voice files from outside: CAF recordings and PCM into AMR, AMR into WAV, WAV images into the
// player, and the file URL texts that name them. The first octet picks the reader, the rest is
// the file. Besides not crashing, each result must have the shape its format promises.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/audio/FileURL.h"
#include "platform/audio/WavImage.h"
#include "plugin/audio/AmrConversion.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}

void cafToAmr(std::span<const std::uint8_t> file) {
    const auto length = static_cast<std::int32_t>(file.size());
    const std::int32_t head = CalcCaffHeadSize(file.data(), length);
    check(head >= 0 && head <= length);
    const auto amr = CafToAmr(file);
    if (!amr) {
        check(file.empty() || head >= length);
        return;
    }
    const std::size_t frames = (file.size() - static_cast<std::size_t>(head)) / 320;
    check(amr->size() == 6 + 32 * frames);
    check(std::memcmp(amr->data(), talvor::audio::kAmrMagic, 6) == 0);
    for (std::size_t i = 6; i < amr->size(); i += 32)
        check((*amr)[i] == talvor::audio::kAmrFrameHeader122);
}

void amrToWave(std::span<const std::uint8_t> file) {
    const auto wav = AmrToWave(file);
    if (!wav) return;
    check(wav->size() >= 48 + 320 && (wav->size() - 48) % 320 == 0);
    const std::uint32_t data = static_cast<std::uint32_t>(wav->size() - 48);
    check(le32(wav->data() + 4) == 40 + data);
    check(le32(wav->data() + 44) == data);
    // The player must take every image the conversion gives.
    const auto sound = talvor::readWavImage(*wav, nullptr);
    check(sound && sound->channels == 1 && sound->sampleRate == 8000 &&
          sound->samples.size() == data / 2);
}

void wavImage(std::span<const std::uint8_t> file) {
    talvor::Error error;
    const auto sound = talvor::readWavImage(talvor::Data(file.begin(), file.end()), &error);
    if (!sound) {
        check(!error.description.empty());
        return;
    }
    check(sound->channels == 1 || sound->channels == 2);
    check(sound->samples.size() % static_cast<std::size_t>(sound->channels) == 0);
    check(sound->samples.size() <= file.size());
}

void urlText(std::span<const std::uint8_t> file) {
    const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
    const auto path = talvor::filePathFromURLText(text);
    if (!path) return;
    check(!path->empty() && path->front() == '/');
    check(path->find('\0') == std::string::npos);
    check(talvor::filePathFromURLText(talvor::fileURLText(*path)) == path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    switch (data[0] % 4) {
        case 0:
            // Encoding costs the codec's time per 320 octets: keep the runs quick.
            if (file.size() <= 16 * 1024) cafToAmr(file);
            break;
        case 1:
            amrToWave(file);
            break;
        case 2:
            wavImage(file);
            break;
        default:
            urlText(file);
            break;
    }
    return 0;
}
