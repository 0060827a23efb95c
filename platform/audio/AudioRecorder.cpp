/*
 * Writes microphone samples into a CAF file with a fixed layout: a 4100-octet header whose data
 * chunk body begins at octet 4096, followed by 16-bit little-endian samples. prepareToRecord opens
 * the file and writes the header with the data length still unknown, and record opens the
 * backend's microphone and notes the start time. Samples reach the file only when stop or the
 * destructor calls captureLocked, after which closeLocked writes the data chunk's real length and
 * closes the file. One mutex guards the descriptor, the capture and the sample count, and
 * process-wide flags let the driver make the next creation or the next record fail once.
 */
#include "platform/audio/AudioRecorder.h"

#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/audio/FileURL.h"
#include "platform/foundation/Log.h"
#include "platform/runtime/Backend.h"

namespace talvor {

namespace {

// One-shot: the check in initWithURL_settings_error or record exchanges the flag back to false, so
// only the next call that reaches it fails.
std::atomic<bool> failCreation{false};
std::atomic<bool> failRecord{false};

// A double, so its bit pattern can go into the desc chunk and currentTime can divide by it.
constexpr double kSampleRate = MicrophoneCapture::kSampleRate;
// The data chunk's body starts on a 4 KiB boundary, with a free chunk filling the gap.
constexpr std::size_t kDataBodyOffset = 4096;
// Where the data chunk's tag starts: 4 octets of tag and 8 of length come before the body, so the
// length field sits at 4088.
constexpr std::size_t kDataHeaderOffset = kDataBodyOffset - 12;
// The data body opens with an edit count of this size, so samples start at octet 4100.
constexpr std::size_t kEditCountOctets = 4;

// Most significant octet first, as CAF header fields are: 32 in 8 octets gives seven zero octets
// and then 0x20.
void putBE(std::vector<std::uint8_t>& out, std::uint64_t v, int octets) {
    for (int i = octets - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void putText(std::vector<std::uint8_t>& out, const char* code) {
    out.insert(out.end(), code, code + 4);
}

// Sizes as built: 8 for the file header, 52 after the desc tag, length and 32-octet body, 64 after
// free's tag and length, 4084 after its zero fill, 4096 after the data tag and length, and 4100
// with the edit count.
std::vector<std::uint8_t> cafHeader() {
    std::vector<std::uint8_t> h;
    h.reserve(kDataBodyOffset + kEditCountOctets);  // its final size: one allocation
    putText(h, "caff");
    putBE(h, 1, 2);  // version
    putBE(h, 0, 2);  // flags
    putText(h, "desc");
    putBE(h, 32, 8);
    std::uint64_t rateBits;
    static_assert(sizeof rateBits == sizeof kSampleRate);
    // The rate goes in as its raw IEEE double bits, copied rather than cast so that it is not
    // converted to an integer.
    std::memcpy(&rateBits, &kSampleRate, sizeof rateBits);
    putBE(h, rateBits, 8);
    putText(h, "lpcm");
    putBE(h, 2, 4);   // little-endian integer samples
    putBE(h, 2, 4);   // octets per packet
    putBE(h, 1, 4);   // frames per packet
    putBE(h, 1, 4);   // channels
    putBE(h, 16, 4);  // bits per channel
    putText(h, "free");
    // Here h holds 56 octets, so the fill is 4084 - 56 - 8 = 4020 octets.
    const std::size_t freeBody = kDataHeaderOffset - h.size() - 8;  // after its length field
    putBE(h, freeBody, 8);
    h.resize(h.size() + freeBody, 0);
    putText(h, "data");
    putBE(h, ~std::uint64_t{0}, 8);  // -1: length not known until the recording stops
    putBE(h, 0, 4);                  // edit count
    return h;
}

// pwrite may write less than asked, so the loop continues from where it stopped, retries on EINTR,
// and gives up on an error or a zero-length write.
bool writeAllAt(int fd, const void* bytes, std::size_t count, off_t at) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    while (count > 0) {
        const ssize_t n = ::pwrite(fd, p, count, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        at += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// A boolean is compared as 0 or 1 and a number by its real value; a value with no numeric reading
// refuses the settings.
bool settingIs(const Dictionary& settings, const char* key, std::int64_t expected) {
    const Value* v = settings.find(key);
    if (v == nullptr) return true;  // the default is what the microphone gives
    if (v->isBoolean()) return std::int64_t{*v->boolean()} == expected;
    const auto real = v->real();
    return real && *real == static_cast<double>(expected);
}

}  // namespace

std::shared_ptr<AudioRecorder> AudioRecorder::initWithURL_settings_error(const std::string& url,
                                                                         const Dictionary& settings,
                                                                         Error* error) {
    auto fail = [&](std::int64_t code, const char* description) {
        if (error) *error = Error{"NSOSStatusErrorDomain", code, description};
        return nullptr;
    };
    // Checked before the URL, so an injected failure wins over every other outcome.
    if (failCreation.exchange(false)) return fail(-50, "the audio device could not be opened");
    const auto path = filePathFromURLText(url);
    if (!path) return fail(-43, "not a file URL");
    const bool supported = settingIs(settings, AVFormatIDKey, kAudioFormatLinearPCM) &&
                           settingIs(settings, AVSampleRateKey, MicrophoneCapture::kSampleRate) &&
                           settingIs(settings, AVLinearPCMBitDepthKey, 16) &&
                           settingIs(settings, AVNumberOfChannelsKey, 1) &&
                           settingIs(settings, AVLinearPCMIsBigEndianKey, 0) &&
                           settingIs(settings, AVLinearPCMIsFloatKey, 0) &&
                           settingIs(settings, AVLinearPCMIsNonInterleaved, 0);
    if (!supported) return fail(1718449215, "unsupported recording settings");  // 'fmt?'
    return std::shared_ptr<AudioRecorder>(new AudioRecorder(url, *path));
}

// A recorder dropped while recording still takes its last samples and writes the final length.
AudioRecorder::~AudioRecorder() {
    std::lock_guard lock(mutex_);
    if (recording_) captureLocked();
    closeLocked();
}

bool AudioRecorder::prepareToRecord() {
    std::lock_guard lock(mutex_);
    // Already open: the header and any samples are kept, so a second call before record does not
    // truncate the file.
    if (fd_ >= 0) return true;
    // O_TRUNC: preparing again after stop starts a fresh file in place of the previous recording.
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0) return false;
    const auto header = cafHeader();
    if (!writeAllAt(fd_, header.data(), header.size(), 0)) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    samplesWritten_ = 0;
    return true;
}

bool AudioRecorder::record() {
    // Called before taking mutex_, because prepareToRecord locks the same non-recursive mutex
    // itself.
    if (!prepareToRecord()) return false;
    std::lock_guard lock(mutex_);
    if (recording_) return true;
    // Only a call that gets this far consumes the injection; the file stays open and prepared when
    // it fails.
    if (failRecord.exchange(false)) return false;
    std::string error;
    capture_ = Backend::get<AudioBackend>().openMicrophone(&error);
    if (!capture_) {
        logLine("AudioRecorder: no microphone: " + error);
        return false;
    }
    start_ = Clock::now();
    recording_ = true;
    return true;
}

bool AudioRecorder::isRecording() const {
    std::lock_guard lock(mutex_);
    return recording_;
}

void AudioRecorder::stop() {
    std::lock_guard lock(mutex_);
    if (recording_) captureLocked();
    recording_ = false;
    capture_.reset();
    closeLocked();
}

double AudioRecorder::currentTime() const {
    std::lock_guard lock(mutex_);
    // After stop, the time comes from the samples that reached the file.
    if (!recording_) return static_cast<double>(samplesWritten_) / kSampleRate;
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count();
    // A clock that has not moved since record gives 0; otherwise 1,000,187,500 ns gives 8001 whole
    // samples, which is 1.000125 s.
    if (ns <= 0) return 0;
    // Whole samples, as the microphone counts them.
    return static_cast<double>(static_cast<std::uint64_t>(ns) * MicrophoneCapture::kSampleRate /
                               1'000'000'000ull) /
           kSampleRate;
}

// Appends what the microphone heard since the last capture.
void AudioRecorder::captureLocked() {
    // Nothing to do before prepareToRecord, or without an open microphone.
    if (fd_ < 0 || !capture_) return;
    std::vector<std::int16_t> heard;
    capture_->take(heard);
    std::vector<std::uint8_t> octets(2 * heard.size());
    for (std::size_t i = 0; i < heard.size(); ++i) {
        const auto v = static_cast<std::uint16_t>(heard[i]);
        octets[2 * i] = static_cast<std::uint8_t>(v);
        octets[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    // Each sample takes 2 octets after the edit count: once 8000 samples are written, the next
    // write starts at 4100 + 16000 = 20100.
    const off_t at = static_cast<off_t>(kDataBodyOffset + kEditCountOctets + 2 * samplesWritten_);
    // On a failed write the count does not advance, so the closing length leaves those samples
    // out.
    if (writeAllAt(fd_, octets.data(), octets.size(), at)) samplesWritten_ += heard.size();
}

// Writes the data chunk's final length and closes the file.
void AudioRecorder::closeLocked() {
    if (fd_ < 0) return;
    std::vector<std::uint8_t> size;
    // The body length includes the edit count: 8000 samples give 4 + 16000 = 16004, replacing the
    // -1 that cafHeader wrote.
    putBE(size, kEditCountOctets + 2 * samplesWritten_, 8);
    writeAllAt(fd_, size.data(), size.size(), kDataHeaderOffset + 4);
    ::close(fd_);
    fd_ = -1;
}

void AudioRecorderControl::failNextCreation() {
    failCreation = true;
}
void AudioRecorderControl::failNextRecord() {
    failRecord = true;
}
// Clears both injections without any call consuming them.
void AudioRecorderControl::reset() {
    failCreation = false;
    failRecord = false;
}

}  // namespace talvor
