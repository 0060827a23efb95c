// Recording and playback through the voice exports and ZV_Audio, on the headless microphone and
// speaker. Time only moves when a test advances the manual clock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/AudioSession.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/person/AudioDriver.h"
#include "platform/person/ManualClock.h"
#include "plugin/audio/AmrConversion.h"
#include "plugin/audio/ZV_Audio.h"
#include "plugin/include/TalvorIOS.h"
#include "support/ScopedDrivers.h"
#include "support/TestApp.h"

using namespace std::chrono_literals;
using talvor::AudioSessionRecordPermission;
using talvor::CaptureAuthorizationStatus;
using talvor::Data;
using talvor::person::AudioDriver;

namespace {

// The export returns text on the heap that the caller releases with free. A null becomes "<null>"
// so that comparisons fail readably, and the EXPECT_NE flags it too.
std::string stopRecording() {
    char* path = TalvorIOS_AudioRecorder_Stop();
    EXPECT_NE(path, nullptr);
    std::string text = path ? path : "<null>";
    std::free(path);
    return text;
}

// A missing file reads as size 0, the same as an empty one.
std::size_t fileSize(const std::string& path) {
    auto bytes = talvor::fs::readFile(path);
    return bytes ? bytes->size() : 0;
}

// Each test gets a fresh app folder, a manual clock and a scoped driver, built in this order.
class VoiceTest : public ::testing::Test {
  protected:
    talvor::testing::TestApp app;
    talvor::testing::ManualClock clock;
    talvor::testing::ScopedAudioDriver driver;
};

// --- Recording ------------------------------------------------------------------------------

struct Refusal {
    // The code and message come from the latest refusal; `calls` counts how many times the
    // callback ran.
    std::int32_t code = 0;
    std::string message;
    int calls = 0;
};

class VoiceRecorderTest : public VoiceTest {
  protected:
    // Permission is granted before each test, so a start succeeds unless the test changes the
    // driver.
    void SetUp() override {
        AudioDriver::setRecordPermission(AudioSessionRecordPermission::Granted);
    }
    // The callback here expects only failures; a success reported through it fails the test.
    bool start() {
        return ZV_Audio::getInstence()->ZV_StartRecorder(
            [this](bool success, std::int32_t code, const std::string& message) {
                EXPECT_FALSE(success);
                refusal.code = code;
                refusal.message = message;
                ++refusal.calls;
            });
    }
    Refusal refusal;
};

TEST_F(VoiceRecorderTest, RecordsSpeechIntoAPrivateAmrFile) {
    // The microphone's samples are a function of the sample index.
    AudioDriver::feedMicrophoneGenerator(
        [](std::uint64_t i) { return std::int16_t(i * 37 % 4000); });
    ASSERT_TRUE(TalvorIOS_AudioRecorder_Start());
    EXPECT_EQ(talvor::AudioSession::sharedInstance()->category(),
              talvor::AVAudioSessionCategoryPlayAndRecord);
    // One second at 8000 Hz is 8000 samples.
    clock.advance(1s);
    const std::string path = stopRecording();
    EXPECT_EQ(path, app.homePath() + "/tmp/record.arm");
    // 8000 samples plus the edit count's two: 50 whole frames.
    EXPECT_EQ(fileSize(path), 6u + 32u * 50);
    // Stopping hands the session back to the ambient category.
    EXPECT_EQ(talvor::AudioSession::sharedInstance()->category(),
              talvor::AVAudioSessionCategoryAmbient);
    struct stat st {};
    ASSERT_EQ(::stat((app.homePath() + "/tmp").c_str(), &st), 0);
    // The temporary folder is readable only by its owner.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The CAF file is final: its data chunk's length covers the edit count and every sample.
    const auto caf = talvor::fs::readFile(app.homePath() + "/tmp/record.caf");
    ASSERT_TRUE(caf);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(caf->data());
    // The body offset is where the audio data begins. The eight octets just before it hold the
    // data chunk's length: 4 + 8000 × 2 = 16004.
    const std::int32_t body = CalcCaffHeadSize(bytes, std::int32_t(caf->size()));
    ASSERT_GT(body, 0);
    EXPECT_EQ(readSint64(bytes + body - 8), 4 + 16000);
    EXPECT_EQ(caf->size(), std::size_t(body) + 4 + 16000);

    // The next recording overwrites the same file.
    ASSERT_TRUE(TalvorIOS_AudioRecorder_Start());
    // 200 ms is 1600 samples, plus the two of the edit count, which makes 10 whole frames of 160
    // and a file of 6 + 32 × 10 = 326 octets.
    clock.advance(200ms);
    EXPECT_EQ(stopRecording(), path);
    EXPECT_EQ(fileSize(path), 6u + 32u * 10);
}

// The microphone hears the speech fixture; the delivered AMR file decodes to that speech again.
TEST_F(VoiceRecorderTest, RecordedSpeechSurvivesTheRoundTrip) {
    const auto raw =
        talvor::fs::readFile(std::string(TALVOR_TEST_DATA) + "/voice/hello_8k_s16le.raw");
    ASSERT_TRUE(raw);
    // Only whole blocks of 320 octets are used; any tail of the fixture is dropped.
    const std::int32_t frames = std::int32_t(raw->size() / 320);
    Data clip;
    // The header is written for `frames` blocks, and exactly 320 × frames octets follow it.
    WriteWAVEHeader(clip, frames);
    clip.insert(clip.end(), raw->begin(), raw->begin() + 320 * frames);
    const std::string clipPath = app.root() + "/clip.wav";
    ASSERT_TRUE(talvor::fs::writeFileAtomically(
        clipPath, std::string_view(reinterpret_cast<const char*>(clip.data()), clip.size())));
    ASSERT_TRUE(AudioDriver::feedMicrophoneWav(clipPath));

    ASSERT_TRUE(TalvorIOS_AudioRecorder_Start());
    // 20 ms per block, so the clock covers the whole clip.
    clock.advance(std::chrono::milliseconds(20 * frames));
    const auto amr = talvor::fs::readFile(stopRecording());
    ASSERT_TRUE(amr);
    const auto wav = AmrToWave(Data(amr->begin(), amr->end()));
    ASSERT_TRUE(wav);
    // The decoded WAV is a 48-octet head plus 320 octets per frame.
    ASSERT_EQ(wav->size(), 48u + 320u * frames);

    // Reads the i-th sample as a little-endian signed 16-bit value.
    auto sample = [](const auto& bytes, std::size_t i) {
        return double(
            std::int16_t(std::uint8_t(bytes[2 * i]) | (std::uint8_t(bytes[2 * i + 1]) << 8)));
    };
    double best = 0;
    // 160 samples per frame, less 100 at the end. The lag search goes up to 80 samples, 10 ms at
    // 8000 Hz, to allow for the codec's delay.
    const std::size_t n = 160 * std::size_t(frames) - 100;
    for (std::size_t lag = 0; lag <= 80; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (std::size_t i = 0; i + lag < n; ++i) {
            const double x = sample(*raw, i), y = sample(wav->data() + 48, i + lag);
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        // The correlation is normalised, and lags where either side has no energy are skipped so
        // nothing divides by zero.
        if (xx > 0 && yy > 0) best = std::max(best, xy / std::sqrt(xx * yy));
    }
    EXPECT_GT(best, 0.8);
}

TEST_F(VoiceRecorderTest, EmptyRecordingGivesTheMagicAloneAndCannotBePlayed) {
    // Stopped at once with no clock advance, so no samples are taken.
    ASSERT_TRUE(TalvorIOS_AudioRecorder_Start());
    const std::string path = stopRecording();
    ASSERT_FALSE(path.empty());
    const auto amr = talvor::fs::readFile(path);
    ASSERT_TRUE(amr);
    EXPECT_EQ(*amr, "#!AMR\n");
    talvor::LogCapture log;
    // The play is refused and logs exactly one line, whose prefix `rfind(..., 0) == 0` checks.
    EXPECT_FALSE(TalvorIOS_AudioPlayer_Play(path.c_str(), nullptr));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("AudioPlayer play ", 0), 0u);
}

TEST_F(VoiceRecorderTest, SecondStartIsRefusedAndTheFirstRecordingGoesOn) {
    ASSERT_TRUE(start());
    clock.advance(100ms);
    // The second start is refused while the first keeps recording.
    EXPECT_FALSE(start());
    EXPECT_EQ(refusal.code, -2);
    EXPECT_EQ(refusal.message, "录音在进行中");
    clock.advance(100ms);
    // 100 ms + 100 ms = 1600 samples, so 10 frames: the refusal neither stopped nor restarted the
    // first recording.
    EXPECT_EQ(fileSize(stopRecording()), 6u + 32u * 10);
}

TEST_F(VoiceRecorderTest, StopWithoutRecordingGivesEmptyText) {
    // Stop without a recording gives an empty text, not null.
    EXPECT_EQ(stopRecording(), "");
    ASSERT_TRUE(start());
    EXPECT_NE(stopRecording(), "");
    EXPECT_EQ(stopRecording(), "");
}

TEST_F(VoiceRecorderTest, RefusalsByPermissionAndSession) {
    const struct {
        const char* name;
        void (*setup)();
        std::int32_t code;
        const char* message;
    } cases[] = {
        {"denied", [] { AudioDriver::setRecordPermission(AudioSessionRecordPermission::Denied); },
         -1, "无麦克风权限"},
        {"undetermined",
         [] { AudioDriver::setRecordPermission(AudioSessionRecordPermission::Undetermined); }, -1,
         "无麦克风权限"},
        {"older system, restricted",
         [] {
             // The session cannot answer the permission query, so the capture authorization
             // decides.
             AudioDriver::setSessionAnswersRecordPermission(false);
             AudioDriver::setCaptureAuthorization(CaptureAuthorizationStatus::Restricted);
         },
         -1, "无麦克风权限"},
        {"no audio session",
         [] {
             AudioDriver::makeSessionUnavailable();
             AudioDriver::setCaptureAuthorization(CaptureAuthorizationStatus::Authorized);
         },
         -3, "未知错误:"},
    };
    for (const auto& c : cases) {
        // Each case starts from a reset driver with permission granted, and the setup then changes
        // only what the case needs.
        AudioDriver::reset();
        AudioDriver::setRecordPermission(AudioSessionRecordPermission::Granted);
        c.setup();
        refusal = {};
        // `calls == 1` demands exactly one callback per refusal.
        EXPECT_FALSE(start()) << c.name;
        EXPECT_EQ(refusal.calls, 1) << c.name;
        EXPECT_EQ(refusal.code, c.code) << c.name;
        EXPECT_EQ(refusal.message, c.message) << c.name;
    }
}

TEST_F(VoiceRecorderTest, FailingCategoryStillRecords) {
    // A category that fails to set is not a refusal: recording goes ahead with no callback.
    AudioDriver::failSessionCategory("busy");
    EXPECT_TRUE(start());
    EXPECT_EQ(refusal.calls, 0);
    EXPECT_NE(stopRecording(), "");
}

TEST_F(VoiceRecorderTest, UndeterminedPermissionPromptsAndTheNextStartSucceeds) {
    // Both permission query paths: an undetermined start fails and shows the prompt, and once the
    // prompt is answered yes the next start succeeds.
    for (bool answersQuery : {true, false}) {
        AudioDriver::reset();
        AudioDriver::setSessionAnswersRecordPermission(answersQuery);
        EXPECT_FALSE(TalvorIOS_AudioRecorder_Start()) << answersQuery;
        EXPECT_TRUE(AudioDriver::permissionPromptShowing()) << answersQuery;
        EXPECT_TRUE(AudioDriver::answerPermissionPrompt(true));
        EXPECT_TRUE(TalvorIOS_AudioRecorder_Start()) << answersQuery;
        EXPECT_NE(stopRecording(), "");
    }
}

TEST_F(VoiceRecorderTest, RefusedStartStillReplacesTheCallback) {
    int first = 0;
    ASSERT_TRUE(ZV_Audio::getInstence()->ZV_StartRecorder(
        [&](bool, std::int32_t, const std::string&) { ++first; }));
    // The refused start still stores its callback, so the report below reaches `refusal`. That is
    // two calls, the -2 refusal and code 7, and the first callback is never run.
    EXPECT_FALSE(start());
    ZV_Audio::getInstence()->ZV_AudioRecorderCallback_Err_msg(false, 7, "x");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(refusal.calls, 2);
    EXPECT_EQ(refusal.code, 7);
}

TEST_F(VoiceRecorderTest, RecorderThatCannotBeMadeOrStartedLeavesNoLock) {
    // A creation failure calls no callback and leaves nothing that blocks the next start.
    AudioDriver::failNextRecorderCreation();
    EXPECT_FALSE(start());
    EXPECT_EQ(refusal.calls, 0);
    EXPECT_TRUE(start()) << "nothing stored by the failed creation";
    EXPECT_NE(stopRecording(), "");

    // Its record() failed: refused with -2 until a stop clears it.
    AudioDriver::failNextRecord();
    // Start reports success even though record() failed, and the next start is refused until a
    // stop, which returns "".
    EXPECT_TRUE(start());
    EXPECT_FALSE(start());
    EXPECT_EQ(refusal.code, -2);
    EXPECT_EQ(stopRecording(), "");
    EXPECT_TRUE(start());
    EXPECT_NE(stopRecording(), "");
}

TEST_F(VoiceRecorderTest, FailedWriteReleasesTheRecorder) {
    // record.arm cannot be replaced: a non-empty folder stands in its place.
    ASSERT_TRUE(talvor::fs::makeDirectories(app.homePath() + "/tmp/record.arm/x"));
    ASSERT_TRUE(start());
    clock.advance(100ms);
    EXPECT_EQ(stopRecording(), "");
    EXPECT_EQ(talvor::AudioSession::sharedInstance()->category(),
              talvor::AVAudioSessionCategoryAmbient);
    EXPECT_TRUE(start()) << "not refused with -2";
    EXPECT_EQ(refusal.calls, 0);
}

// --- Playback -------------------------------------------------------------------------------

// Never destroyed: a player's thread may still be leaving the completion when the test ends.
std::mutex& completionMutex = *new std::mutex;
std::condition_variable& completionChanged = *new std::condition_variable;
std::vector<int> completions;  // which completion ran, in order
std::string nextPath;          // what the chaining completion plays next
// Atomic because a completion may set it on the player's thread while the test reads it.
std::atomic<bool> chainedStarted{false};

// Appends under the lock and notifies after releasing it.
void record(int which) {
    {
        std::lock_guard lock(completionMutex);
        completions.push_back(which);
    }
    completionChanged.notify_all();
}
void completeFirst() {
    record(1);
}
void completeSecond() {
    record(2);
}
// The nested Play runs before 3 is recorded, so 3 is written only once that Play has returned.
void completeAndPlayNext() {
    chainedStarted = TalvorIOS_AudioPlayer_Play(nextPath.c_str(), completeSecond);
    record(3);
}

// A completion that holds its thread until the test lets it go on, then starts the next playback.
bool gateEntered = false;
// Both gate flags are guarded by completionMutex.
bool gateOpen = false;
void completeAtGateAndPlayNext() {
    std::unique_lock lock(completionMutex);
    gateEntered = true;
    completionChanged.notify_all();
    completionChanged.wait(lock, [] { return gateOpen; });
    // The lock is released before chaining, because record() and any completion the nested Play
    // triggers take the same non-recursive mutex.
    lock.unlock();
    completeAndPlayNext();
}

class VoicePlayerTest : public VoiceTest {
  protected:
    void SetUp() override {
        // Reset under the lock, because these globals are shared with player threads.
        std::lock_guard lock(completionMutex);
        completions.clear();
        chainedStarted = false;
        gateEntered = gateOpen = false;
    }
    // An AMR file of `seconds` of tone in the private temporary folder.
    std::string amrFile(const std::string& name, int frames) {
        // `frames` blocks of 320 octets, 20 ms each at 8000 Hz: 50 make one second. Only the high
        // octet of each sample is set, to i % 64.
        Data pcm(320 * frames);
        for (std::size_t i = 0; i < pcm.size(); i += 2)
            pcm[i + 1] = std::uint8_t(i % 64);
        const Data amr = EncodePCMToAMR(pcm.data(), std::int32_t(pcm.size()), 1, 16);
        const std::string path = ZV_Audio::temporaryDirectory() + name;
        EXPECT_TRUE(talvor::fs::writeFileAtomically(
            path, std::string_view(reinterpret_cast<const char*>(amr.data()), amr.size())));
        return path;
    }
    // Waits for the player's thread to report (an event, not an amount of time).
    std::vector<int> waitForCompletions(std::size_t count) {
        std::unique_lock lock(completionMutex);
        // Waits at most 10 s, then returns whatever is there, so a missing completion fails the
        // comparison instead of hanging the test.
        completionChanged.wait_for(lock, 10s, [&] { return completions.size() >= count; });
        return completions;
    }
    std::vector<int> completionsNow() {
        std::lock_guard lock(completionMutex);
        return completions;
    }
};

TEST_F(VoicePlayerTest, PlaybackThatRunsOutCompletesOnce) {
    // 50 frames make one second. After 500 ms nothing has completed; at 1 s exactly one completion
    // runs, and the speaker received 8000 samples.
    const std::string path = amrFile("a.amr", 50);
    ASSERT_TRUE(TalvorIOS_AudioPlayer_Play(path.c_str(), completeFirst));
    clock.advance(500ms);
    EXPECT_TRUE(completionsNow().empty());
    clock.advance(500ms);
    EXPECT_EQ(waitForCompletions(1), std::vector<int>{1});
    const auto played = AudioDriver::speakerOutput();
    EXPECT_EQ(played.sampleRate, 8000);
    EXPECT_EQ(played.samples.size(), 8000u);
    // A stop after the end adds no second completion.
    TalvorIOS_AudioPlayer_Stop();
    EXPECT_EQ(completionsNow(), std::vector<int>{1});
}

TEST_F(VoicePlayerTest, StoppedPlaybackCompletesOnce) {
    const std::string path = amrFile("a.amr", 50);
    ASSERT_TRUE(TalvorIOS_AudioPlayer_Play(path.c_str(), completeFirst));
    clock.advance(100ms);
    // Stop runs the completion before it returns. A second stop and more time add nothing, and
    // fewer than a second's samples reach the speaker.
    TalvorIOS_AudioPlayer_Stop();
    EXPECT_EQ(completionsNow(), std::vector<int>{1});
    TalvorIOS_AudioPlayer_Stop();
    clock.advance(2s);
    EXPECT_EQ(completionsNow(), std::vector<int>{1});
    EXPECT_LT(AudioDriver::speakerOutput().samples.size(), 8000u);
}

TEST_F(VoicePlayerTest, NewPlaybackCutsOffTheEarlierOne) {
    const std::string a = amrFile("a.amr", 50);
    const std::string b = amrFile("b.amr", 10);
    ASSERT_TRUE(TalvorIOS_AudioPlayer_Play(a.c_str(), completeFirst));
    // Starting b cuts off a and runs a's completion at once. b is 10 frames, so 200 ms ends it.
    ASSERT_TRUE(TalvorIOS_AudioPlayer_Play(b.c_str(), completeSecond));
    EXPECT_EQ(completionsNow(), std::vector<int>{1});
    clock.advance(200ms);
    EXPECT_EQ(waitForCompletions(2), (std::vector<int>{1, 2}));
    clock.advance(2s);
    EXPECT_EQ(completionsNow(), (std::vector<int>{1, 2}));
}

TEST_F(VoicePlayerTest, CompletionMayStartTheNextPlayback) {
    nextPath = amrFile("b.amr", 10);
    const std::string a = amrFile("a.amr", 10);
    // Cut off by a stop: the chained playback starts on this thread.
    ASSERT_TRUE(TalvorIOS_AudioPlayer_Play(a.c_str(), completeAndPlayNext));
    TalvorIOS_AudioPlayer_Stop();
    EXPECT_TRUE(chainedStarted);
    EXPECT_EQ(completionsNow(), std::vector<int>{3});
    clock.advance(200ms);
    EXPECT_EQ(waitForCompletions(2), (std::vector<int>{3, 2}));

    // Ran out: the chained playback starts on the player's thread, and stays pending until its
    // own end.
    chainedStarted = false;
    ASSERT_TRUE(TalvorIOS_AudioPlayer_Play(a.c_str(), completeAndPlayNext));
    clock.advance(200ms);
    EXPECT_EQ(waitForCompletions(3), (std::vector<int>{3, 2, 3}));
    EXPECT_TRUE(chainedStarted);
    clock.advance(200ms);
    EXPECT_EQ(waitForCompletions(4), (std::vector<int>{3, 2, 3, 2}));

    // Cut off by a new playback: the chained playback is cut off in turn by that new one, and
    // its completion is called then, not lost.
    chainedStarted = false;
    // The chained playback from the first Play (3 then 2) is cut off by the second Play, and its
    // completion still runs, before the 1 of the last playback.
    ASSERT_TRUE(TalvorIOS_AudioPlayer_Play(a.c_str(), completeAndPlayNext));
    ASSERT_TRUE(TalvorIOS_AudioPlayer_Play(a.c_str(), completeFirst));
    EXPECT_TRUE(chainedStarted);
    EXPECT_EQ(completionsNow(), (std::vector<int>{3, 2, 3, 2, 3, 2}));
    clock.advance(200ms);
    EXPECT_EQ(waitForCompletions(7), (std::vector<int>{3, 2, 3, 2, 3, 2, 1}));
    clock.advance(2s);
    EXPECT_EQ(completionsNow(), (std::vector<int>{3, 2, 3, 2, 3, 2, 1}));
}

// The game's thread starts a playback while a completion on the player's thread starts another:
// whichever is installed last cuts the other off, and both completions are still called once.
TEST_F(VoicePlayerTest, PlaybackStartedMeanwhileFromACompletionIsCutOffNotLost) {
    // Three files: a ends, its completion plays c, and the test's own playback reads b through a
    // pipe.
    const std::string a = amrFile("a.amr", 10);
    nextPath = amrFile("c.amr", 10);
    const auto b = talvor::fs::readFile(amrFile("b.amr", 10));
    ASSERT_TRUE(b);
    // The game's playback reads from a pipe, so that the test decides when its read ends: after
    // the completion's playback has started.
    const std::string pipe = ZV_Audio::temporaryDirectory() + "b.pipe";
    ::unlink(pipe.c_str());
    // Any leftover pipe is removed first so mkfifo can create a fresh one.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    ASSERT_TRUE(TalvorIOS_AudioPlayer_Play(a.c_str(), completeAtGateAndPlayNext));
    // Running a out brings its completion to the gate on the player's thread. The test waits until
    // it is there.
    clock.advance(200ms);
    {
        std::unique_lock lock(completionMutex);
        completionChanged.wait(lock, [] { return gateEntered; });
    }
    std::thread writer([&] {
        // Opening blocks until the game's playback opens the pipe: it is past its pending check.
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
        {
            // Opening the gate lets the completion start c. The writer then waits for the first
            // recorded completion before feeding b.
            std::unique_lock lock(completionMutex);
            gateOpen = true;
            completionChanged.notify_all();
            completionChanged.wait(lock, [] { return !completions.empty(); });
        }
        if (fd >= 0) {
            EXPECT_EQ(::write(fd, b->data(), b->size()), ssize_t(b->size()));
            ::close(fd);
        }
    });
    // Called on the test thread; its read from the pipe blocks until the writer supplies b.
    EXPECT_TRUE(TalvorIOS_AudioPlayer_Play(pipe.c_str(), completeFirst));
    // Should the playback never have opened the pipe, this lets the writer go.
    const int unblock = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    if (unblock >= 0) ::close(unblock);

    EXPECT_TRUE(chainedStarted);
    // c was cut off by the game's playback, so its completion 2 follows the 3, and 1 comes only
    // when b ends.
    EXPECT_EQ(completionsNow(), (std::vector<int>{3, 2}));
    clock.advance(200ms);
    EXPECT_EQ(waitForCompletions(3), (std::vector<int>{3, 2, 1}));
    clock.advance(2s);
    EXPECT_EQ(completionsNow(), (std::vector<int>{3, 2, 1}));
}

TEST_F(VoicePlayerTest, FailedPlayDropsItsCompletion) {
    const std::string a = amrFile("a.amr", 10);
    talvor::LogCapture log;
    // A missing file logs one line. Like the null path below, it keeps no completion, so the stop
    // calls nothing.
    EXPECT_FALSE(TalvorIOS_AudioPlayer_Play((a + ".missing").c_str(), completeFirst));
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_FALSE(TalvorIOS_AudioPlayer_Play(nullptr, completeFirst));
    TalvorIOS_AudioPlayer_Stop();
    ASSERT_TRUE(TalvorIOS_AudioPlayer_Play(a.c_str(), completeSecond));
    TalvorIOS_AudioPlayer_Stop();
    // Only the completion of the playback that actually began is recorded.
    EXPECT_EQ(completionsNow(), std::vector<int>{2});
}

// No sound output device: the game is told nothing began, no completion ever follows, and the
// next playback once the device is back completes as usual.
TEST_F(VoicePlayerTest, NoSoundDeviceFailsThePlayWithoutCompletion) {
    const std::string a = amrFile("a.amr", 10);
    // With no speaker the play fails, and neither time nor stop produces a completion or any
    // output.
    AudioDriver::removeSpeaker();
    EXPECT_FALSE(TalvorIOS_AudioPlayer_Play(a.c_str(), completeFirst));
    clock.advance(2s);
    TalvorIOS_AudioPlayer_Stop();
    EXPECT_TRUE(completionsNow().empty());
    EXPECT_TRUE(AudioDriver::speakerOutput().samples.empty());

    // Passing false brings the speaker back.
    AudioDriver::removeSpeaker(false);
    ASSERT_TRUE(TalvorIOS_AudioPlayer_Play(a.c_str(), completeSecond));
    clock.advance(200ms);
    EXPECT_EQ(waitForCompletions(1), std::vector<int>{2});
}

TEST_F(VoicePlayerTest, PlainPathAndFileUrlAndNullCompletion) {
    const std::string a = amrFile("a b.amr", 5);
    // The file URL with %20 and the plain path name the same file.
    const std::string url = "file://" + ZV_Audio::temporaryDirectory() + "a%20b.amr";
    ASSERT_TRUE(TalvorIOS_AudioPlayer_Play(url.c_str(), completeFirst));
    // Playing the plain path cuts off the URL playback, which records 1. A null completion is
    // accepted, and the stop then calls nothing.
    ASSERT_TRUE(TalvorIOS_AudioPlayer_Play(a.c_str(), nullptr));
    clock.advance(100ms);
    TalvorIOS_AudioPlayer_Stop();
    EXPECT_EQ(completionsNow(), std::vector<int>{1});
    EXPECT_FALSE(TalvorIOS_AudioPlayer_Play("relative/a.amr", completeFirst));
    EXPECT_FALSE(TalvorIOS_AudioPlayer_Play("http://example.com/a.amr", completeFirst));
}

TEST(VoiceServiceEntryPoints, DoNothing) {
    TalvorIOS_AudioGvoice_initGvoice();
    TalvorIOS_AudioGvoice_setListener();
    TalvorIOS_AudioGvoice_startRecorder();
    // These entry points have no effect; startRecorder2 returns 0.
    EXPECT_EQ(TalvorIOS_AudioGvoice_startRecorder2(), 0);
    TalvorIOS_AudioGvoice_stopRecorder();
    TalvorIOS_AudioGvoice_startPlay();
    TalvorIOS_AudioGvoice_stopPlay();
    TalvorIOS_AudioGvoice_voiceToText();
}

}  // namespace
