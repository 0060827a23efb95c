// The audio recorder: records what the microphone (the backend's, AudioBackend.h) hears into a
// CAF file of 16-bit linear PCM. The file has the chunks desc, free and data; while recording, the
// data chunk's length is -1 (still growing), and stop writes its final length.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/AudioBackend.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/Object.h"

namespace talvor {

// Keys of the recording settings dictionary.
inline constexpr const char* AVSampleRateKey = "AVSampleRateKey";
inline constexpr const char* AVFormatIDKey = "AVFormatIDKey";
inline constexpr const char* AVLinearPCMBitDepthKey = "AVLinearPCMBitDepthKey";
inline constexpr const char* AVNumberOfChannelsKey = "AVNumberOfChannelsKey";
inline constexpr const char* AVLinearPCMIsBigEndianKey = "AVLinearPCMIsBigEndianKey";
inline constexpr const char* AVLinearPCMIsFloatKey = "AVLinearPCMIsFloatKey";
inline constexpr const char* AVLinearPCMIsNonInterleaved = "AVLinearPCMIsNonInterleaved";
inline constexpr std::int64_t kAudioFormatLinearPCM = 0x6C70636D;  // lpcm

class AudioRecorder : public Object {
  public:
    // `url`: a file URL text (or absolute path). The microphone delivers 8 kHz mono 16-bit
    // little-endian integer samples: other settings are refused with an error.
    static std::shared_ptr<AudioRecorder> initWithURL_settings_error(const std::string& url,
                                                                     const Dictionary& settings,
                                                                     Error* error);
    ~AudioRecorder() override;

    // Creates (or truncates) the file and writes its header. False when the file cannot be made.
    bool prepareToRecord();
    // Starts recording at the platform clock's present time; false when the microphone cannot
    // be opened.
    bool record();
    bool isRecording() const;
    // Ends the recording: takes what the microphone heard up to now and finalises the file.
    void stop();
    const std::string& url() const { return url_; }
    // Seconds recorded so far.
    double currentTime() const;

    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

  private:
    AudioRecorder(std::string url, std::string path)
        : url_(std::move(url)), path_(std::move(path)) {}
    void captureLocked();
    void closeLocked();

    const std::string url_;
    const std::string path_;
    mutable std::mutex mutex_;
    int fd_ = -1;
    bool recording_ = false;
    Clock::time_point start_{};
    std::unique_ptr<MicrophoneCapture> capture_;  // while recording
    std::uint64_t samplesWritten_ = 0;
};

// Failures the driver can inject, as a device would show them.
class AudioRecorderControl {
  public:
    static void failNextCreation();
    static void failNextRecord();
    static void reset();
};

}  // namespace talvor
