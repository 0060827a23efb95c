// The plugin inside an engine that owns its loop, seen through the C exports only: the engine
// attaches, pumps each "frame" with the clock moved by the test, and sees the launch, dialogs,
// playback, permission answers and work from other threads arrive inside its pump, on its thread.
#include <gtest/gtest.h>

#include <malloc.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/person/AudioDriver.h"
#include "platform/person/ManualClock.h"
#include "platform/person/PictureDriver.h"
#include "platform/person/UiDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "plugin/audio/AmrConversion.h"
#include "plugin/audio/ZV_Audio.h"
#include "plugin/include/TalvorIOS.h"
#include "plugin/ui/ZV_SplashWindow.h"
#include "support/ImageFiles.h"
#include "support/ScopedDrivers.h"
#include "support/TestApp.h"

using namespace std::chrono_literals;
using talvor::person::PhotoDriver;
using talvor::person::UiDriver;
using talvor::testing::ManualClock;

namespace {

pid_t threadId() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// What the game's callbacks saw: which ran, on which thread, inside which pump.
struct Heard {
    std::vector<std::string> calls;
    std::vector<pid_t> threads;
    bool inPump = false;
    std::vector<bool> duringPump;
    void note(const std::string& what) {
        calls.push_back(what);
        threads.push_back(threadId());
        duringPump.push_back(inPump);
    }
};
Heard heard;

// The engine's frame: one pump, remembering that callbacks came from inside it.
int frame() {
    heard.inPump = true;
    const int next = TalvorIOS_Host_Pump();
    heard.inPump = false;
    return next;
}

// Frames until nothing more is ready now; the time until the next timer.
int frames() {
    int next = 0;
    for (int i = 0; i < 100 && next == 0; ++i)
        next = frame();
    return next;
}

// Frames until the main loop and the global queue both finished what is due now, as the
// platform's settle() does by turning the loop itself; the time until the next timer.
int settleFrames() {
    int next = 0;
    for (int i = 0; i < 100; ++i) {
        talvor::testing::waitForGlobalQueueIdle();
        next = frames();
        if (next != 0 && talvor::testing::isGlobalQueueIdle()) break;
    }
    return next;
}

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

// Waits for another thread's work to reach the main loop: an event, bounded, not an amount of time.
bool waitReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 10000) == 1;
}

std::size_t count(const char* folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

class HostTest : public ::testing::Test {
  protected:
    void SetUp() override { heard = {}; }
    bool attach() {
        return TalvorIOS_Host_Attach(app.bundlePath().c_str(), app.homePath().c_str());
    }
    bool splashUp() const {
        for (const auto& w : UiDriver::screen())
            if (w.level == ZV_SplashWindow::kLevel) return true;
        return false;
    }

    talvor::testing::TestApp app;
    ManualClock clock;
};

TEST_F(HostTest, WithoutAttachThePumpRunsNothing) {
    bool ran = false;
    talvor::DispatchQueue::main().async([&] { ran = true; });
    EXPECT_EQ(TalvorIOS_Host_Pump(), -1);
    EXPECT_FALSE(ran);
    TalvorIOS_Host_Detach();  // nothing to end
    // Without a key window the plugin shows no dialog, as before.
    TalvorIOS_DialogManager_ShowMessage("t", "m", "OK", [] { heard.note("ok"); });
    EXPECT_FALSE(UiDriver::topAlert());
}

TEST_F(HostTest, TheSplashGoesByItsTimersThroughThePump) {
    app.writeFile("splash_image.png", talvor::testing::asString(talvor::testing::solidPng(8, 8)));
    ASSERT_TRUE(attach());
    const int fd = TalvorIOS_Host_WakeFd();
    const int step = settleFrames();
    EXPECT_TRUE(splashUp());
    EXPECT_FALSE(readable(fd));
    // The splash's step timer runs on the global queue: the pump names it all the same.
    EXPECT_EQ(step, 1750);
    // It hands its work to the main loop: the engine is woken for it.
    clock.advance(1750ms);
    talvor::testing::waitForGlobalQueueIdle();
    EXPECT_TRUE(readable(fd));
    // Whatever animates the splash away runs on the main loop's timers, which the pump names.
    for (int i = 0; i < 10 && splashUp(); ++i) {
        const int next = settleFrames();
        if (!splashUp()) break;
        ASSERT_GT(next, 0);
        clock.advance(std::chrono::milliseconds(next));
    }
    EXPECT_FALSE(splashUp());
    TalvorIOS_Host_Detach();
}

// An engine that idles sleeps what the pump names and nothing more. The timers whose work comes
// to the main loop are named wherever they run (the main queue, the global queue that hands its
// blocks over, a timer source on it as the splash has), and right after that time the pump says
// the work is due until it has run.
struct NamedTimers {
    const char* name;
    // Sets the timers; what it returns lives until the case ends.
    std::shared_ptr<void> (*set)();
    std::vector<int> steps;  // what the pump names, time after time
    std::vector<std::string> calls;
};

void PrintTo(const NamedTimers& timers, std::ostream* out) {
    *out << timers.name;
}

void handToMain(const char* what) {
    talvor::DispatchQueue::main().async([what] { heard.note(what); });
}

const NamedTimers kNamedTimers[] = {
    {"Nothing", [] { return std::shared_ptr<void>(); }, {}, {}},
    {"MainQueue",
     [] {
         talvor::DispatchQueue::main().after(500ms, [] { heard.note("main"); });
         return std::shared_ptr<void>();
     },
     {500},
     {"main"}},
    {"GlobalQueue",
     [] {
         talvor::DispatchQueue::global().after(300ms, [] { handToMain("global"); });
         return std::shared_ptr<void>();
     },
     {300},
     {"global"}},
    {"BothInDeadlineOrder",
     [] {
         talvor::DispatchQueue::main().after(500ms, [] { heard.note("main"); });
         talvor::DispatchQueue::global().after(300ms, [] { handToMain("global"); });
         return std::shared_ptr<void>();
     },
     {300, 200},
     {"global", "main"}},
    {"GlobalTimerSource",
     [] {
         auto timer = std::make_shared<talvor::DispatchTimer>(talvor::DispatchQueue::global());
         timer->setEventHandler([] { handToMain("tick"); });
         timer->setTimer(talvor::Clock::now() + 1750ms, 1750ms, 0ms);
         timer->resume();
         return std::shared_ptr<void>(timer);
     },
     {1750, 1750, 1750},
     {"tick", "tick", "tick"}},
};

class HostTimers : public HostTest, public ::testing::WithParamInterface<NamedTimers> {};

TEST_P(HostTimers, ThePumpNamesEveryTimerWhoseWorkComesToTheMainLoop) {
    const NamedTimers& timers = GetParam();
    ASSERT_TRUE(attach());
    ASSERT_EQ(settleFrames(), -1) << "the launch leaves no timer";
    const auto keep = timers.set();
    std::vector<int> steps;
    int next = frames();
    while (next > 0 && steps.size() < timers.steps.size()) {
        steps.push_back(next);
        const auto before = heard.calls.size();
        clock.advance(std::chrono::milliseconds(next));
        // The worker may not have run yet: then the work is due, not gone.
        const int right = frame();
        if (heard.calls.size() == before) {
            EXPECT_EQ(right, 0) << "after " << steps.size();
        }
        next = settleFrames();
        EXPECT_GT(heard.calls.size(), before) << "after " << steps.size();
    }
    EXPECT_EQ(steps, timers.steps);
    EXPECT_EQ(heard.calls, timers.calls);
    TalvorIOS_Host_Detach();
}

INSTANTIATE_TEST_SUITE_P(Cases, HostTimers, ::testing::ValuesIn(kNamedTimers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostTest, DialogButtonCallsBackInsideThePumpOnTheAttachingThread) {
    ASSERT_TRUE(attach());
    frames();
    TalvorIOS_DialogManager_ShowConfirm(
        "Sure?", "Really", "Yes", [] { heard.note("confirm"); }, "No",
        [] { heard.note("cancel"); });
    frames();
    ASSERT_TRUE(UiDriver::tapAlertButton("No"));
    frames();
    EXPECT_EQ(heard.calls, std::vector<std::string>{"cancel"});
    EXPECT_EQ(heard.threads, std::vector<pid_t>{threadId()});
    EXPECT_EQ(heard.duringPump, std::vector<bool>{true});
    TalvorIOS_Host_Detach();
}

TEST_F(HostTest, PermissionAnswerArrivesThroughThePump) {
    ASSERT_TRUE(attach());
    frames();
    TalvorIOS_RequestPhotoPurview([](bool ok, const char* message) {
        heard.note(std::string(ok ? "allowed" : "refused") + " \"" + message + "\"");
    });
    ASSERT_TRUE(PhotoDriver::answerPermission(true));
    settleFrames();
    EXPECT_EQ(heard.calls, std::vector<std::string>{"allowed \"\""});
    EXPECT_EQ(heard.duringPump, std::vector<bool>{true});
    TalvorIOS_Host_Detach();
}

TEST_F(HostTest, PlaybackCompletionArrivesThroughThePump) {
    ASSERT_TRUE(attach());
    frames();
    talvor::Data pcm(320 * 10);
    const auto amr = EncodePCMToAMR(pcm.data(), static_cast<std::int32_t>(pcm.size()), 1, 16);
    const std::string path = ZV_Audio::temporaryDirectory() + "a.amr";
    ASSERT_TRUE(talvor::fs::writeFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(amr.data()), amr.size())));
    ASSERT_TRUE(TalvorIOS_AudioPlayer_Play(path.c_str(), [] { heard.note("done"); }));
    const int fd = TalvorIOS_Host_WakeFd();
    frames();
    // Moved from another thread: advance() on this one turns the main loop once more, outside
    // any pump, and took the completion there whenever the player's thread was quick to post it.
    std::thread([this] { clock.advance(1s); }).join();
    // The player's thread runs out and hands the completion to the main loop. Moving the clock
    // wakes the loop as well, so the completion may come a pump after the first wake.
    ASSERT_TRUE(waitReadable(fd));
    EXPECT_TRUE(heard.calls.empty());
    while (heard.calls.empty() && waitReadable(fd))
        frames();
    EXPECT_EQ(heard.calls, std::vector<std::string>{"done"});
    EXPECT_EQ(heard.threads, std::vector<pid_t>{threadId()});
    EXPECT_EQ(heard.duringPump, std::vector<bool>{true});
    TalvorIOS_Host_Detach();
}

TEST_F(HostTest, WakeDescriptorIsReadableWhileWorkWaits) {
    ASSERT_TRUE(attach());
    const int fd = TalvorIOS_Host_WakeFd();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(TalvorIOS_Host_WakeFd(), fd);
    frames();
    EXPECT_FALSE(readable(fd));
    std::thread([] { talvor::DispatchQueue::main().async([] { heard.note("posted"); }); }).join();
    EXPECT_TRUE(readable(fd));
    EXPECT_TRUE(heard.calls.empty());
    frame();
    EXPECT_EQ(heard.calls, std::vector<std::string>{"posted"});
    EXPECT_FALSE(readable(fd));
    TalvorIOS_Host_Detach();
}

TEST_F(HostTest, PumpInsideACallbackReturnsAtOnce) {
    ASSERT_TRUE(attach());
    frames();
    static int nested = -2;
    TalvorIOS_DialogManager_ShowMessage("t", "m", "OK", [] {
        // Work queued meanwhile must wait for the outer pump's next turn.
        talvor::DispatchQueue::main().async([] { heard.note("later"); });
        nested = TalvorIOS_Host_Pump();
        heard.note("ok");
    });
    frames();
    ASSERT_TRUE(UiDriver::tapAlertButton("OK"));
    frame();
    EXPECT_EQ(nested, 0);
    // The nested pump ran nothing: the work queued before it came after the callback.
    EXPECT_EQ(heard.calls, (std::vector<std::string>{"ok", "later"}));
    TalvorIOS_Host_Detach();
}

TEST_F(HostTest, AttachTwiceOrOffTheAttachingThreadIsRefused) {
    talvor::LogCapture log;
    ASSERT_TRUE(attach());
    EXPECT_FALSE(attach());
    bool ran = false;
    talvor::DispatchQueue::main().async([&] { ran = true; });
    std::thread([&] {
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(TalvorIOS_Host_Pump(), -1);
            TalvorIOS_Host_Detach();
        }
        EXPECT_FALSE(TalvorIOS_Host_Attach(nullptr, nullptr));
    }).join();
    EXPECT_FALSE(ran);
    // Still attached: the engine's thread pumps on.
    frames();
    EXPECT_TRUE(ran);
    int offThread = 0, refused = 0;
    for (const auto& line : log.lines()) {
        offThread += line.find("off the thread that attached does nothing") != std::string::npos;
        refused += line.find("attach refused") != std::string::npos;
    }
    EXPECT_EQ(offThread, 2);  // once for the pump, once for the detach
    EXPECT_EQ(refused, 2);
    TalvorIOS_Host_Detach();
    std::thread([] { EXPECT_FALSE(TalvorIOS_Host_Attach(nullptr, nullptr)); }).join();
    EXPECT_TRUE(attach());
    TalvorIOS_Host_Detach();
}

// Only an attach that took place fixes the engine's thread: one that failed elsewhere (a helper
// thread naming a missing bundle) leaves the real main thread free to attach.
TEST_F(HostTest, AFailedAttachOnAnotherThreadLeavesTheThreadUnchosen) {
    talvor::LogCapture log;
    std::thread([&] {
        EXPECT_FALSE(TalvorIOS_Host_Attach((app.bundlePath() + "/missing").c_str(), nullptr));
    }).join();
    EXPECT_TRUE(log.contains("TalvorIOS_Host: attach refused: the bundle folder " +
                             app.bundlePath() + "/missing does not exist"));
    ASSERT_TRUE(attach());
    TalvorIOS_Host_Detach();
}

struct RefusedBundle {
    const char* name;
    // Makes the bundle path under `root`; empty: this case cannot be shown here.
    std::function<std::string(const std::string& root)> make;
    const char* reason;  // the end of the logged line, after the path
};

const RefusedBundle kRefusedBundles[] = {
    {"Root", [](const std::string&) { return std::string("/"); }, " has no readable Info.plist"},
    {"NoInfoPlist",
     [](const std::string& root) {
         talvor::fs::makeDirectories(root + "/Empty.app");
         return root + "/Empty.app";
     },
     " has no readable Info.plist"},
    {"Unreadable",
     [](const std::string& root) {
         // The superuser reads every folder: nothing to show then.
         if (::geteuid() == 0) return std::string();
         talvor::fs::makeDirectories(root + "/Locked.app");
         talvor::fs::writeFileAtomically(root + "/Locked.app/Info.plist", "<plist/>");
         ::chmod((root + "/Locked.app").c_str(), 0);
         return root + "/Locked.app";
     },
     " cannot be read"},
    {"NotUtf8", [](const std::string& root) { return root + "/\xff.app"; }, ""},
};

class HostRefusedBundles : public HostTest, public ::testing::WithParamInterface<RefusedBundle> {};

TEST_P(HostRefusedBundles, AreRefusedWithTheReasonAndTheRightOneIsTakenAfter) {
    const RefusedBundle& bundle = GetParam();
    const std::string root = std::filesystem::path(app.bundlePath()).parent_path().string();
    const std::string path = bundle.make(root);
    if (path.empty()) GTEST_SKIP() << "the superuser reads every folder";
    talvor::LogCapture log;
    EXPECT_FALSE(TalvorIOS_Host_Attach(path.c_str(), nullptr));
    const std::string expected =
        std::string(bundle.name) == "NotUtf8"
            ? std::string("TalvorIOS_Host: attach refused: the bundle path is not UTF-8 text")
            : "TalvorIOS_Host: attach refused: the bundle folder " + path + bundle.reason;
    EXPECT_TRUE(log.contains(expected)) << ::testing::PrintToString(log.lines());
    ::chmod((root + "/Locked.app").c_str(), 0700);
    ASSERT_TRUE(attach());
    TalvorIOS_Host_Detach();
}

INSTANTIATE_TEST_SUITE_P(Cases, HostRefusedBundles, ::testing::ValuesIn(kRefusedBundles),
                         [](const auto& info) { return std::string(info.param.name); });

// An engine checking what it loaded before it attaches leaves the folders to its attach.
TEST_F(HostTest, AVersionAskedBeforeAttachLeavesTheFoldersToTheAttach) {
    talvor::testing::TestApp other(
        talvor::Dictionary{{"CFBundleIdentifier", "com.talvor.other"}, {"CFBundleVersion", "7"}});
    char* before = TalvorIOS_GetVersion();
    ASSERT_NE(before, nullptr);
    // The usual choice as it stands: the other fixture's environment is the latest.
    EXPECT_STREQ(before, "7");
    std::free(before);
    ASSERT_TRUE(attach());
    char* after = TalvorIOS_GetVersion();
    ASSERT_NE(after, nullptr);
    EXPECT_STREQ(after, "42");
    std::free(after);
    TalvorIOS_Host_Detach();
    // Fixed by the attach from now on.
    EXPECT_FALSE(TalvorIOS_Host_Attach(other.bundlePath().c_str(), nullptr));
    EXPECT_TRUE(attach());
    TalvorIOS_Host_Detach();
}

// The X server takes the low 32 bits of a window id: a wider one would name another window.
TEST_F(HostTest, AWindowIdWiderThan32BitsIsRefused) {
    talvor::LogCapture log;
    ASSERT_TRUE(attach());
    TalvorIOS_Host_SetNativeWindow(0x3a00007ull | (1ull << 32));
    EXPECT_TRUE(
        log.contains("TalvorIOS_Host: window 4355784711 not used: an X11 window id has "
                     "32 bits; the plugin's own screen window stays"))
        << ::testing::PrintToString(log.lines());
    TalvorIOS_Host_Detach();
}

// Under GameHost the framework's application runs its own loop: attach changes nothing there.
TEST_F(HostTest, InsideARunningApplicationAttachIsRefused) {
    struct Launch : talvor::ApplicationDelegate {
        bool attached = true;
        int pumped = 0;
        bool application_didFinishLaunchingWithOptions(talvor::Application* app,
                                                       const talvor::Dictionary&) override {
            attached = TalvorIOS_Host_Attach(nullptr, nullptr);
            pumped = TalvorIOS_Host_Pump();
            app->terminate(0);
            return true;
        }
    };
    auto launch = std::make_shared<Launch>();
    auto& app = talvor::Application::shared();
    app.setDelegate(launch);
    EXPECT_EQ(app.run(), 0);
    EXPECT_FALSE(launch->attached);
    EXPECT_EQ(launch->pumped, -1);
    EXPECT_FALSE(talvor::Application::isHosted());
}

TEST_F(HostTest, DetachEndsEverythingAndNoCallbackRunsAfter) {
    ASSERT_TRUE(attach());
    frames();
    TalvorIOS_DialogManager_ShowConfirm(
        "t", "m", "Yes", [] { heard.note("confirm"); }, "No", [] { heard.note("cancel"); });
    TalvorIOS_RequestPhotoPurview([](bool, const char*) { heard.note("photos"); });
    talvor::DispatchQueue::main().after(1s, [] { heard.note("timer"); });
    frames();
    ASSERT_TRUE(UiDriver::topAlert());
    TalvorIOS_Host_Detach();
    EXPECT_FALSE(UiDriver::topAlert());
    EXPECT_TRUE(talvor::Window::allWindows().empty());
    PhotoDriver::answerPermission(true);
    clock.advance(2s);
    EXPECT_EQ(TalvorIOS_Host_Pump(), -1);
    ASSERT_TRUE(attach());
    frames();
    EXPECT_EQ(heard.calls, std::vector<std::string>{});
    TalvorIOS_Host_Detach();
}

// A detach from inside a callback ends the turn it runs in: the callbacks queued with it do not
// run after it returned, nor at the next attach.
TEST_F(HostTest, DetachInsideACallbackStopsTheCallbacksQueuedWithIt) {
    ASSERT_TRUE(attach());
    frames();
    for (int i = 1; i <= 3; ++i)
        talvor::DispatchQueue::main().async([i] {
            heard.note(std::to_string(i));
            if (i == 1) TalvorIOS_Host_Detach();
        });
    frame();
    EXPECT_EQ(heard.calls, std::vector<std::string>{"1"});
    ASSERT_TRUE(attach());
    frames();
    EXPECT_EQ(heard.calls, std::vector<std::string>{"1"});
    TalvorIOS_Host_Detach();
}

// A completion may start the next playback; the one that detach runs as it stops playback cannot,
// or a playback would go on, and complete, after the detach.
TEST_F(HostTest, ACompletionRunByDetachStartsNoPlayback) {
    ASSERT_TRUE(attach());
    frames();
    talvor::Data pcm(320 * 10);
    const auto amr = EncodePCMToAMR(pcm.data(), static_cast<std::int32_t>(pcm.size()), 1, 16);
    static std::string path;
    path = ZV_Audio::temporaryDirectory() + "a.amr";
    ASSERT_TRUE(talvor::fs::writeFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(amr.data()), amr.size())));
    static bool restarted;
    restarted = true;
    auto next = [] {
        heard.note("done");
        restarted = TalvorIOS_AudioPlayer_Play(path.c_str(), [] { heard.note("next done"); });
    };
    ASSERT_TRUE(TalvorIOS_AudioPlayer_Play(path.c_str(), next));
    TalvorIOS_Host_Detach();
    EXPECT_FALSE(restarted);
    TalvorIOS_AudioPlayer_Stop();  // nothing is playing
    EXPECT_EQ(heard.calls, std::vector<std::string>{"done"});
    // Only while detaching: attached again, a completion starts the next playback as before.
    ASSERT_TRUE(attach());
    ASSERT_TRUE(TalvorIOS_AudioPlayer_Play(path.c_str(), next));
    TalvorIOS_AudioPlayer_Stop();
    EXPECT_TRUE(restarted);
    TalvorIOS_AudioPlayer_Stop();
    EXPECT_EQ(heard.calls, (std::vector<std::string>{"done", "done", "next done"}));
    TalvorIOS_Host_Detach();
}

// The photo answers come from worker threads through the main loop. One still on a worker when the
// engine detaches belongs to the run that ended: it reaches nobody, not the next attach.
TEST_F(HostTest, PhotoAnswersOnTheirWayAtDetachAreNotDeliveredLater) {
    const std::string picture = app.root() + "/p.png";
    ASSERT_TRUE(talvor::fs::writeFileAtomically(
        picture, talvor::testing::asString(talvor::testing::solidPng(4, 4))));
    const std::vector<std::function<void()>> requests = {
        [] {
            TalvorIOS_RequestPhotoPurview([](bool, const char*) { heard.note("permission"); });
            ASSERT_TRUE(PhotoDriver::answerPermission(true));
        },
        [&] {
            PhotoDriver::setAuthorizationStatus(talvor::PHAuthorizationStatus::Authorized);
            TalvorIOS_AddToPhoto(picture.c_str(), [](bool, const char*) { heard.note("saved"); });
            frames();  // the save goes to a worker
        },
    };
    for (const auto& request : requests) {
        talvor::HeadlessPhotoLibrary::reset();
        ASSERT_TRUE(attach());
        frames();
        // Every worker busy: what the request hands them waits until after the detach.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        for (int i = 0; i < 4; ++i)
            talvor::DispatchQueue::global().async([released] { released.wait(); });
        request();
        TalvorIOS_Host_Detach();
        release.set_value();
        talvor::testing::waitForGlobalQueueIdle();
        ASSERT_TRUE(attach());
        settleFrames();
        TalvorIOS_Host_Detach();
    }
    EXPECT_EQ(heard.calls, std::vector<std::string>{});
}

// A microphone prompt raised before the audio system went away still goes with the detach.
TEST_F(HostTest, DetachWithdrawsTheMicrophonePromptWhileTheAudioSystemIsGone) {
    using talvor::person::AudioDriver;
    talvor::testing::ScopedAudioDriver audio;
    ASSERT_TRUE(attach());
    frames();
    EXPECT_FALSE(TalvorIOS_AudioRecorder_Start());  // undetermined: the prompt comes up
    ASSERT_TRUE(AudioDriver::permissionPromptShowing());
    AudioDriver::makeSessionUnavailable();
    TalvorIOS_Host_Detach();
    EXPECT_FALSE(AudioDriver::permissionPromptShowing());
}

// An editor reloads its scripts many times in one session.
TEST_F(HostTest, HundredDetachAttachCyclesLeaveNothingBehind) {
    std::size_t fds = 0, threads = 0, heap = 0;
    for (int cycle = 0; cycle < 100; ++cycle) {
        ASSERT_TRUE(attach()) << cycle;
        TalvorIOS_Host_WakeFd();
        frames();
        TalvorIOS_DialogManager_ShowConfirm(
            "t", "m", "Yes", [] {}, "No", [] {});
        frames();
        ASSERT_TRUE(UiDriver::topAlert()) << cycle;
        TalvorIOS_Host_Detach();
        ASSERT_TRUE(talvor::Window::allWindows().empty()) << cycle;
        if (cycle == 9) {
            fds = count("/proc/self/fd");
            threads = count("/proc/self/task");
            heap = mallinfo2().uordblks;
        }
    }
    EXPECT_EQ(count("/proc/self/fd"), fds);
    EXPECT_EQ(count("/proc/self/task"), threads);
    // A leak of one alert or window per cycle would be kilobytes each time.
    EXPECT_LT(mallinfo2().uordblks, heap + 64 * 1024);
}

}  // namespace
