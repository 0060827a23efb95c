// The whole C ABI under sequences: a game that calls any export in any order (some from a second
// thread), a person who taps, picks, answers prompts and closes pages, and a clock that moves,
// with what the header promises checked after every step (fuzz/abi_game.h keeps the books).
//
// An input is a sequence of steps: a byte chooses the step (modulo their number), the bytes after
// it its arguments, each an index into a small table (texts, numbers, paths). A run attaches as
// an engine does, plays the steps, winds down (closes the browser, lets time pass), checks what
// must have happened, and detaches. TALVOR_ABI_TRACE=1 prints the steps as they run;
// fuzz/abi_seeds.py writes the seed corpus from named steps.
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TalvorIOSVersion.h"
#include "abi_game.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/person/AudioDriver.h"
#include "platform/person/DeviceDriver.h"
#include "platform/person/ManualClock.h"
#include "platform/person/NetworkDriver.h"
#include "platform/person/PictureDriver.h"
#include "platform/person/ScreenDriver.h"
#include "platform/person/TouchDriver.h"
#include "platform/person/UiDriver.h"
#include "platform/person/WebDriver.h"
#include "platform/runtime/Process.h"
#include "platform/system/Reachability.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ImagePickerBackend.h"
#include "platform/ui/PhotoLibrary.h"
#include "plugin/audio/AmrConversion.h"
#include "plugin/include/TalvorIOS.h"
#include "support/ImageFiles.h"
#include "support/TestApp.h"

namespace {

using namespace std::chrono_literals;
using abigame::book;
using abigame::check;
using talvor::person::AudioDriver;
using talvor::person::DeviceDriver;
using talvor::person::NetworkDriver;
using talvor::person::PhotoDriver;
using talvor::person::PickerDriver;
using talvor::person::UiDriver;
using talvor::person::WebDriver;

// The steps, in the order their byte picks them (fuzz/abi_seeds.py reads this list).
// clang-format off
#define ABI_STEPS(X) \
    /* the game: every export */ \
    X(StringCopy) X(SetChannelCallback) X(SetExitCallback) X(Init) X(Login) X(Logout) X(Pay) \
    X(Reserve) X(GameCommunity) X(ReportRole) X(FacebookActive) X(ChannelParameter) X(Outlog) \
    X(DeleteSplash) X(UpdateIpa) X(RecorderStart) X(RecorderStop) X(Play) X(StopPlayback) \
    X(Gvoice) X(Version) X(DeviceId) X(CopyToClipboard) X(ClipboardText) X(SafeArea) \
    X(HomeHeight) X(NetworkAccessibility) X(NetworkReceiver) X(ShowMessage) X(ShowConfirm) \
    X(OpenBrowser) X(OpenSystem) X(SetPageCallback) X(Answer) X(Evaluate) X(CloseBrowser) \
    X(PickFromCamera) X(PickFromPhoto) X(PhotoPurview) X(RequestPhotoPurview) X(AddToPhoto) \
    X(Attach) X(Pump) X(WakeFd) X(SetNativeWindow) X(Detach) \
    /* the person */ \
    X(TapAlert) X(TapBack) X(ChoosePicture) X(CancelPicker) X(AnswerPhotoPrompt) \
    X(AnswerMicrophonePrompt) X(PageStarted) X(PageProgress) X(PageFinished) X(PageFailed) \
    X(PageTitle) X(ClickLink) X(Swipe) X(PagePost) X(PageRequest) X(PageEvaluationResult) \
    X(CloseSystemBrowser) X(Rotate) X(DeviceProfile) \
    /* the system */ \
    X(NetworkFlags) X(NetworkChange) X(KeyStore) X(Tracking) X(Speaker) X(AudioSession) \
    X(Sources) X(PhotoStatus) X(AlbumFailure) X(Pasteboard) \
    /* time and threads */ \
    X(Clock) X(Frames) X(OtherThread) X(OtherThreadWait) \
    /* the game, later exports (last, so that the seeds' steps keep their bytes) */ \
    X(PageOrigin)
// clang-format on

enum class Step : std::uint8_t {
// Each step name becomes an enumerator, so a step's position in ABI_STEPS is its number. Count
// ends up equal to the number of steps, 80, and the step byte is reduced modulo it.
#define ABI_ENUM(name) name,
    ABI_STEPS(ABI_ENUM)
#undef ABI_ENUM
        Count
};

// Built from the same list, so names[i] spells enumerator i. The run loop only passes steps
// already reduced below Count.
const char* stepName(Step step) {
    static const char* const names[] = {
#define ABI_NAME(name) #name,
        ABI_STEPS(ABI_NAME)
#undef ABI_NAME
    };
    return names[static_cast<std::size_t>(step)];
}

// ---------------------------------------------------------------------------------------------
// The fixtures: a bundle and home, pictures, a voice message, files that are none of these.

struct Fixture {
    talvor::testing::TestApp* app = nullptr;
    std::string png, jpeg, amr, amrUrl, text, missing, directory;
    std::string otherBundle;  // a second bundle folder: attaching with it is refused
};
// One fixture for the whole process. LLVMFuzzerInitialize makes it, and atexit removes it.
Fixture fixture;

// A failed write is reported through check rather than stopping setup here.
void writeFixture(const std::string& path, const std::string& bytes) {
    if (!talvor::fs::writeFileAtomically(path, bytes)) {
        check(false, "cannot write the fixture " + path);
    }
}

// Builds the bundle from the default info plus channel settings, three splash images, and a files
// folder. The folder holds a PNG (the same bytes as the splash), a JPEG carrying a Right
// orientation, an encoded voice file, a text file, and the names of a missing file and of the
// folder itself.
void makeFixture() {
    talvor::Dictionary info = talvor::testing::TestApp::defaultInfo();
    fixture.app = new talvor::testing::TestApp(info);
    auto& app = *fixture.app;
    // The host's own agent (its publisher SDK answers on a thread of its own), and every
    // configuration key the channel reads.
    app.writeChannelInfo(talvor::Dictionary{{"Talvor_ChannelAgent", "MainAgent"},
                                            {"AgentID", "agent-7"},
                                            {"ChannelID", "channel-3"},
                                            {"Talvor_InitUrl", "https://a.example/init,http://b"},
                                            {"aliasPathMap", "{\"a\":\"b\"}"},
                                            {"encryptKey", "k3y"},
                                            {"outlog", "Yes"}});
    // A first-launch image and two more: the splash has steps to go through.
    const auto png = talvor::testing::asString(talvor::testing::solidPng(12, 20));
    app.writeFile("splash_image.png", png);
    app.writeFile("splash_image_0.png", png);
    app.writeFile("splash_image_1.jpg",
                  talvor::testing::asString(talvor::testing::solidJpeg(20, 12)));

    const std::string files = app.root() + "/files";
    talvor::fs::makeDirectories(files);
    fixture.png = files + "/picture.png";
    writeFixture(fixture.png, png);
    fixture.jpeg = files + "/turned.jpg";
    writeFixture(fixture.jpeg, talvor::testing::asString(talvor::testing::jpegOf(
                                   talvor::testing::quadrantBitmap(30, 18), 90,
                                   talvor::graphics::Orientation::Right)));
    // A quarter of a second of silence: a playback that runs out when the clock moves.
    std::vector<std::uint8_t> pcm(8000 / 4 * 2);
    const auto amr = EncodePCMToAMR(pcm.data(), static_cast<std::int32_t>(pcm.size()), 1, 16);
    fixture.amr = files + "/voice.amr";
    writeFixture(fixture.amr, std::string(reinterpret_cast<const char*>(amr.data()), amr.size()));
    fixture.amrUrl = "file://" + fixture.amr;
    fixture.text = files + "/notes.txt";
    // The text starts with the same six bytes the voice bench writes ahead of AMR frames, yet it
    // is neither a voice message nor a picture.
    writeFixture(fixture.text, "#!AMR\nnot a voice message, not a picture\n");
    // This path is never written. directory names a folder where a file is expected.
    fixture.missing = files + "/missing.jpg";
    fixture.directory = files;
    fixture.otherBundle = app.root() + "/Other.app";
    talvor::fs::makeDirectories(fixture.otherBundle);
}

// Registered with atexit, so it runs once at process exit.
void removeFixture() {
    delete fixture.app;  // removes the bundle, the home and the files
    fixture.app = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The tables the arguments come from.

using Text = std::optional<std::string>;

std::vector<Text> texts;  // filled at start: some name fixture paths

// Texts that change as a run goes: the last recording's path and the last avatar.
std::string lastRecording, lastAvatar;

// Must run after makeFixture: the table copies the fixture paths at the moment it is filled.
// longText repeats its piece 6000 times, and nested is 600 '[' followed by 600 ']'.
void makeTexts() {
    std::string longText;
    for (int i = 0; i < 6000; ++i)
        longText += "long 長い ";
    std::string nested;
    for (int i = 0; i < 600; ++i)
        nested += '[';
    for (int i = 0; i < 600; ++i)
        nested += ']';
    // Entry 0, nullopt, is how a step passes NULL. The remaining 47 entries cover invalid UTF-8,
    // very long and deeply nested text, JSON both well-formed and broken, addresses in many
    // schemes, scripts, and paths to the fixtures.
    texts = {
        std::nullopt,
        "",
        std::string("\xff\xfe\xc3(", 4),
        std::string("ok\xed\xa0\x80", 5),  // a lone surrogate in UTF-8 form
        longText,
        "hello",
        "你好，世界",
        R"({"RoleID":1001,"RoleName":"Aria","RoleLevel":12,"ZoneID":3,"ZoneName":"East"})",
        R"({"ZoneID":"s1","RoleID":"r1","RoleName":"名前","ProductDesc":"60 gems","RoleLevel":"5"})",
        R"({"RoleID":null,"RoleLevel":1e400,"ZoneID":[1],"RoleName":{"a":1}})",
        "[1,2,3]",
        R"({"a":)",
        nested,
        R"({"y_type":"y_isBindPhone"})",
        R"({"y_type":"y_onBindPhone","data":{"x":1}})",
        R"({"type":"showUserCenter"})",
        R"({"type":"eventReport","data":"x"})",
        R"({"ApkUrl":"https://dl.example.com/2.0.ipa","forceUpdate":false,)"
        R"("Msg":"{\"title\":\"Update\",\"desc\":\"2.0 is out\",\"determine\":\"Get\",\"cancel\":\"Later\"}"})",
        R"({"ApkUrl":"itms-services://?action=download-manifest&url=x","forceUpdate":"true"})",
        R"({"ApkUrl":"https://x.example/%zz","forceUpdate":0,"Msg":"not json"})",
        R"({"ApkUrl":7,"forceUpdate":false})",
        "https://example.com/page?q=1#top",
        "http://127.0.0.1:1/",
        "https://例え.jp/パス?名=値",
        "https://x.example/a b",
        "mailto:someone@example.com",
        "tel:+100",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "about:blank",
        "data:text/html,<b>x</b>",
        "https://x.example/%25%zz%",
        "document.title",
        "new Promise(r => r(1))",
        "-1",
        "1e309",
        "login",
        "purchase",
        fixture.png,
        fixture.jpeg,
        fixture.amr,
        fixture.amrUrl,
        fixture.text,
        fixture.missing,
        fixture.directory,
        "/dev/null",
        "relative/path.jpg",
        "file://" + fixture.missing,
    };
}

// Index past the fixed table: the texts that change during a run.
std::optional<std::string> text(std::uint8_t index) {
    // The two slots past the fixed table are read at call time, so a step sees paths made earlier
    // in the same run. With 48 entries n is 50: index 48 gives lastRecording, 49 gives lastAvatar,
    // and 200 wraps to 0, which is NULL. An empty lastRecording is an empty string, not NULL.
    const std::size_t n = texts.size() + 2;
    const std::size_t i = index % n;
    if (i < texts.size()) return texts[i];
    return i == texts.size() ? lastRecording : lastAvatar;
}

// 14 doubles: signed zeros, the largest finite values, both infinities, NaN, the smallest
// denormal, and a few ordinary values.
constexpr double kNumbers[] = {0,
                               -0.0,
                               1,
                               -1,
                               6,
                               0.01,
                               99999999.995,
                               std::numeric_limits<double>::max(),
                               -std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::denorm_min(),
                               9007199254740993.0};

// 11 integers: small counts, a few powers of two, and both 32-bit extremes.
constexpr std::int32_t kIntegers[] = {0,
                                      1,
                                      -1,
                                      2,
                                      3,
                                      4,
                                      5,
                                      256,
                                      1 << 24,
                                      std::numeric_limits<std::int32_t>::max(),
                                      std::numeric_limits<std::int32_t>::min()};

// The modulo maps every byte into the table. For example, byte 20 picks 20 % 11 = 9 from
// kIntegers, the 32-bit maximum.
template <class T, std::size_t N>
const T& pick(const T (&table)[N], std::uint8_t index) {
    return table[index % N];
}

// ---------------------------------------------------------------------------------------------
// The input, read as it goes: past its end every byte reads as 0.

class Input {
  public:
    // Bytes are consumed in order. Past the end each byte reads as 0, so a step cut short still
    // runs, with its missing arguments taking entry 0 of each table: NULL text, 0.0, or 0.
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // The returned pointer points into keep, so it stays valid only while keep lives and is not
    // reused. That is why runStep gives each text argument of a step its own k1 to k4.
    const char* textArg(std::string& keep) {
        auto t = text(byte());
        if (!t) return nullptr;
        keep = std::move(*t);
        return keep.c_str();
    }
    double number() { return pick(kNumbers, byte()); }
    std::int32_t integer() { return pick(kIntegers, byte()); }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The second thread: takes the calls the header allows from any thread (and some it refuses
// there), either while the main thread waits or while it goes on.

class SecondThread {
  public:
    // thread_ is declared last, so the lock, the condition variables and the queue are all
    // constructed before the thread starts looping on them. The object is created once with new
    // and never destroyed.
    SecondThread() : thread_([this] { loop(); }) {}
    void post(std::function<void()> work) {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
        wake_.notify_all();
    }
    // busy_ covers the gap after an item is popped but before it finishes. Without it, waitIdle
    // could return while that item is still running on an empty queue.
    void waitIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return work_.empty() && !busy_; });
    }

  private:
    // Work runs outside the lock, so the main thread can post, or wait in waitIdle, while it runs.
    // idle_ is signalled only when nothing further is queued.
    void loop() {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !work_.empty(); });
                work = std::move(work_.front());
                work_.pop_front();
                busy_ = true;
            }
            work();
            std::lock_guard lock(mutex_);
            busy_ = false;
            if (work_.empty()) idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> work_;
    bool busy_ = false;
    std::thread thread_;
};

// Created in LLVMFuzzerInitialize and kept for the life of the process. trace comes from
// TALVOR_ABI_TRACE.
SecondThread* second = nullptr;
talvor::testing::ManualClock* manualClock = nullptr;
bool trace = false;

// ---------------------------------------------------------------------------------------------
// The engine's frames, as the host tests pump them.

int frames() {
    // Pumps at most 100 times while Pump returns 0, meaning more is due now. Each pump is booked
    // under the Pump context. Returns the last result: milliseconds to the next timer, -1 for
    // none, or 0 if work was still due after 100 pumps.
    int next = 0;
    for (int i = 0; i < 100 && next == 0; ++i) {
        abigame::Scope pumping(abigame::Context::Pump);
        next = TalvorIOS_Host_Pump();
    }
    return next;
}

// Frames until the main loop and the global queue both finished what is due now.
void settleFrames() {
    // Work on either side can queue work on the other. The loop therefore stops only when a pump
    // reports nothing due and the global queue is still idle after that pump, and it gives up
    // after 100 rounds.
    for (int i = 0; i < 100; ++i) {
        talvor::testing::waitForGlobalQueueIdle();
        const int next = frames();
        if (next != 0 && talvor::testing::isGlobalQueueIdle()) break;
    }
}

// The clock moves under the same Pump context that frames() books. The wait below polls for at
// most 200 × 10 ms of real time.
void advance(talvor::Clock::duration by) {
    {
        abigame::Scope pumping(abigame::Context::Pump);
        manualClock->advance(by);
    }
    // A playback that ran out ends on the player's thread, which hands its end to the main loop:
    // a bounded wait for it, so that runs replay alike.
    for (int i = 0; i < 200 && book().playbackDue(manualClock->now()); ++i) {
        pollfd wake{TalvorIOS_Host_WakeFd(), POLLIN, 0};
        ::poll(&wake, 1, 10);
        frames();
    }
    settleFrames();
}

// ---------------------------------------------------------------------------------------------
// The steps.

bool attachPaths(const char* bundle, const char* home) {
    // The book is told only when the attach succeeded, so its idea of attached follows the
    // plugin's.
    const bool attached = TalvorIOS_Host_Attach(bundle, home);
    if (attached) book().attached();
    return attached;
}

// Always reads three bytes (the choice, a, b) on this thread before posting, so each step uses a
// fixed number of input bytes whatever case is chosen. Input is never touched from the second
// thread: the lambdas capture copies. wait decides whether the main thread blocks until the work
// is done or carries on alongside it.
void runOnOtherThread(Input& in, bool wait) {
    const std::uint8_t what = in.byte() % 10;
    const std::uint8_t a = in.byte(), b = in.byte();
    std::function<void()> work;
    switch (what) {
        case 0:
            work = [] { TalvorIOS_ChannelAgent_DeleteSplash(); };
            break;
        case 1: {
            // The low bit of the same byte a decides whether the answer reports success.
            const std::int64_t id = book().requestIdFor(a);
            auto json = text(b);
            const bool success = a & 1;
            work = [id, json, success] {
                const bool answered =
                    TalvorIOS_WebView_Answer(id, success, json ? json->c_str() : nullptr);
                book().answered(id, answered);
            };
            break;
        }
        case 2:
            work = [] {
                // Off the attaching thread, Pump must refuse and return -1.
                check(TalvorIOS_Host_Pump() == -1, "a pump off the attaching thread ran");
            };
            break;
        case 3:
            work = [] { TalvorIOS_Host_Detach(); };
            break;
        case 4:
            work = [] {
                // Attach must be refused on any thread other than the one that attached.
                check(!TalvorIOS_Host_Attach(nullptr, nullptr),
                      "an attach off the attaching thread was taken");
            };
            break;
        case 5:
            work = [] { book().wakeFd(TalvorIOS_Host_WakeFd()); };
            break;
        case 6:
            work = [] { TalvorIOS_Host_SetNativeWindow(0x1234); };
            break;
        case 7: {
            auto t = text(a);
            work = [t] {
                char* copy = AutonomousStringCopy(t ? t->c_str() : nullptr);
                check((copy == nullptr) == !t, "AutonomousStringCopy on another thread");
                if (copy) check(*t == copy, "AutonomousStringCopy changed the text");
                std::free(copy);
            };
            break;
        }
        case 8:
            // A worker that registers for network changes and ends.
            work = [] {
                // The registering thread is joined before the work returns, so the receiver was
                // registered by a thread that no longer exists.
                std::thread([] {
                    book().networkRegistrant();
                    TalvorIOS_SetNetWorkStateReceiver(abigame::networkState);
                }).join();
            };
            break;
        default:
            // Work handed to the main loop from elsewhere, as the SDK and the players do.
            work = [] { talvor::DispatchQueue::main().async([] {}); };
            break;
    }
    second->post(std::move(work));
    if (wait) second->waitIdle();
}

// Each case reads its bytes in a fixed order. Reordering the reads changes what every seed in the
// corpus means.
void runStep(Step step, Input& in) {
    std::string k1, k2, k3, k4;
    switch (step) {
        case Step::StringCopy: {
            const char* t = in.textArg(k1);
            char* copy = AutonomousStringCopy(t);
            check((copy == nullptr) == (t == nullptr), "AutonomousStringCopy of NULL");
            if (copy) check(std::strcmp(copy, t) == 0, "AutonomousStringCopy changed the text");
            std::free(copy);
            break;
        }
        case Step::SetChannelCallback: {
            // which % 5 picks the slot. The low bit of the next byte sets it to the game's
            // callback or clears it.
            const std::uint8_t which = in.byte(), on = in.byte() & 1;
            switch (which % 5) {
                case 0:
                    TalvorIOS_ChannelAgent_SetInitCallback(on ? abigame::initialised : nullptr);
                    break;
                case 1:
                    TalvorIOS_ChannelAgent_SetLoginCallback(on ? abigame::loggedIn : nullptr);
                    break;
                case 2:
                    TalvorIOS_ChannelAgent_SetLogoutCallback(on ? abigame::loggedOut : nullptr);
                    break;
                case 3:
                    TalvorIOS_ChannelAgent_SetPayCallback(on ? abigame::paid : nullptr);
                    break;
                default:
                    TalvorIOS_ChannelAgent_SetReserveCallback(on ? abigame::reserved : nullptr);
                    break;
            }
            break;
        }
        case Step::SetExitCallback: {
            static int notAFunction;
            // Passes either NULL or the address of an int that is not a function.
            TalvorIOS_ChannelAgent_SetExitCallback(in.byte() & 1 ? &notAFunction : nullptr);
            break;
        }
        case Step::Init: {
            // Inside the Init scope, whatever Init calls back is booked as coming from Init.
            abigame::Scope inside(abigame::Context::Init);
            TalvorIOS_ChannelAgent_Init();
            break;
        }
        case Step::Login:
            TalvorIOS_ChannelAgent_Login(in.textArg(k1));
            break;
        case Step::Logout:
            TalvorIOS_ChannelAgent_Logout(in.textArg(k1));
            break;
        case Step::Pay: {
            // The texts are read into named locals first. C++ leaves the order of evaluating
            // function arguments unspecified, and this fixes which byte feeds which argument. The
            // number is the last argument read.
            const char* info = in.textArg(k1);
            const char* order = in.textArg(k2);
            const char* product = in.textArg(k3);
            TalvorIOS_ChannelAgent_Pay(info, order, product, in.number());
            break;
        }
        case Step::Reserve:
            TalvorIOS_ChannelAgent_Reserve(in.textArg(k1));
            break;
        case Step::GameCommunity:
            TalvorIOS_ChannelAgent_GameCommunity(in.textArg(k1));
            break;
        case Step::ReportRole: {
            const std::uint8_t which = in.byte();
            const char* json = in.textArg(k1);
            switch (which % 5) {
                case 0:
                    TalvorIOS_ChannelAgent_ReportEnterZone(json);
                    break;
                case 1:
                    TalvorIOS_ChannelAgent_ReportCreateRole(json);
                    break;
                case 2:
                    TalvorIOS_ChannelAgent_ReportLoginRole(json);
                    break;
                case 3:
                    TalvorIOS_ChannelAgent_ReportLogoutRole(json);
                    break;
                default:
                    TalvorIOS_ChannelAgent_ReportLevelUp(json);
                    break;
            }
            break;
        }
        case Step::FacebookActive:
            TalvorIOS_ChannelAgent_FacebookActive(in.textArg(k1));
            break;
        case Step::ChannelParameter:
            book().channelParameter(in.byte());
            break;
        case Step::Outlog:
            // The channel settings in makeFixture set outlog to "Yes".
            check(TalvorIOS_ChannelAgent_Outlog(), "outlog is configured as Yes");
            break;
        case Step::DeleteSplash:
            TalvorIOS_ChannelAgent_DeleteSplash();
            break;
        case Step::UpdateIpa:
            book().updatePrompt(in.textArg(k1));
            break;
        case Step::RecorderStart:
            TalvorIOS_AudioRecorder_Start();
            break;
        case Step::RecorderStop: {
            // Stop must never give NULL. An empty result books nothing. A non-empty path is kept
            // as lastRecording, where text()'s extra slot offers it to later steps.
            char* path = TalvorIOS_AudioRecorder_Stop();
            check(path != nullptr, "the recorder's stop gave NULL");
            if (path && *path) {
                check(std::string_view(path).ends_with("record.arm"), "a recording's name");
                lastRecording = path;
            }
            std::free(path);
            break;
        }
        case Step::Play: {
            const char* path = in.textArg(k1);
            // The fixture's length is known: its end is awaited when the clock passes it.
            const bool fixed = path && (fixture.amr == path || fixture.amrUrl == path);
            book().play(path, in.byte(), manualClock->now(),
                        fixed ? std::optional<talvor::Clock::duration>(250ms) : std::nullopt);
            break;
        }
        case Step::StopPlayback: {
            abigame::Scope inside(abigame::Context::Export);
            TalvorIOS_AudioPlayer_Stop();
            break;
        }
        case Step::Gvoice:
            switch (in.byte() % 8) {
                case 0:
                    TalvorIOS_AudioGvoice_initGvoice();
                    break;
                case 1:
                    TalvorIOS_AudioGvoice_setListener();
                    break;
                case 2:
                    TalvorIOS_AudioGvoice_startRecorder();
                    break;
                case 3:
                    check(TalvorIOS_AudioGvoice_startRecorder2() == 0, "startRecorder2 is 0");
                    break;
                case 4:
                    TalvorIOS_AudioGvoice_stopRecorder();
                    break;
                case 5:
                    TalvorIOS_AudioGvoice_startPlay();
                    break;
                case 6:
                    TalvorIOS_AudioGvoice_stopPlay();
                    break;
                default:
                    TalvorIOS_AudioGvoice_voiceToText();
                    break;
            }
            break;
        case Step::Version: {
            char* version = TalvorIOS_GetVersion();
            // Expects the bundle's version to read "42" and the library's version to match the
            // header macro it was built against.
            check(version && std::string_view(version) == "42", "the bundle's version");
            std::free(version);
            check(std::string_view(TalvorIOS_GetLibraryVersion()) == TALVOR_IOS_VERSION_STRING,
                  "the library's version");
            break;
        }
        case Step::DeviceId:
            book().deviceId();
            break;
        case Step::CopyToClipboard:
            book().copyToClipboard(in.textArg(k1));
            break;
        case Step::ClipboardText:
            book().clipboardText();
            break;
        case Step::SafeArea:
            book().safeArea(in.byte());
            break;
        case Step::HomeHeight: {
            const float h = TalvorIOS_GetHomeSafeHeight();
            // The height must be finite and not negative.
            check(std::isfinite(h) && h >= 0, "the home indicator's height");
            break;
        }
        case Step::NetworkAccessibility:
            TalvorIOS_GetNetworkAccessibility();
            // The exported notification name must read exactly as its own identifier.
            check(std::string_view(ZV_kReachabilityChangedNotification) ==
                      "ZV_kReachabilityChangedNotification",
                  "the notification's name");
            break;
        case Step::NetworkReceiver:
            if (in.byte() & 1) {
                book().networkRegistrant();
                TalvorIOS_SetNetWorkStateReceiver(abigame::networkState);
            } else {
                TalvorIOS_SetNetWorkStateReceiver(nullptr);
            }
            break;
        case Step::ShowMessage: {
            const char* title = in.textArg(k1);
            const char* message = in.textArg(k2);
            const char* button = in.textArg(k3);
            book().showMessage(title, message, button, in.byte());
            break;
        }
        case Step::ShowConfirm: {
            const char* title = in.textArg(k1);
            const char* message = in.textArg(k2);
            const char* confirm = in.textArg(k3);
            const char* cancel = in.textArg(k4);
            book().showConfirm(title, message, confirm, cancel, in.byte());
            break;
        }
        case Step::OpenBrowser:
            TalvorIOS_WebView_Open(in.textArg(k1));
            break;
        case Step::OpenSystem: {
            const char* url = in.textArg(k1);
            TalvorIOS_WebView_Open2(url, in.integer());
            break;
        }
        case Step::SetPageCallback: {
            const std::uint8_t which = in.byte();
            // Bit 0 picks the request slot or the message slot, and bit 1 sets or clears it. For
            // example, 3 sets the request callback, 2 sets the message callback, and 1 clears the
            // request callback.
            const bool on = which & 2;
            if (which & 1)
                TalvorIOS_WebView_SetRequestCallback(on ? abigame::pageRequested : nullptr);
            else
                TalvorIOS_WebView_SetMessageCallback(on ? abigame::pageMessage : nullptr);
            break;
        }
        case Step::Answer: {
            const std::uint8_t which = in.byte();
            // The same byte picks the id through the book and, through its low bit, success or
            // failure.
            const std::int64_t id = book().requestIdFor(which);
            const char* json = in.textArg(k1);
            book().answered(id, TalvorIOS_WebView_Answer(id, which & 1, json));
            break;
        }
        case Step::Evaluate: {
            const char* script = in.textArg(k1);
            book().evaluate(script, in.byte() & 1);
            break;
        }
        case Step::CloseBrowser:
            TalvorIOS_WebView_Close();
            break;
        case Step::PageOrigin: {
            char* origin = TalvorIOS_WebView_PageOrigin(in.textArg(k1));
            if (origin != nullptr) {
                const std::string text(origin);
                check(text.starts_with("http://") || text.starts_with("https://"),
                      "an origin that is not http or https");
                check(text.find_first_of("/?#", text.find("//") + 2) == std::string::npos,
                      "an origin with a path");
            }
            std::free(origin);
            break;
        }
        case Step::PickFromCamera:
        case Step::PickFromPhoto: {
            // Two declarators in one declaration are initialised in order, so w reads its byte
            // before h.
            const std::int32_t w = in.integer(), h = in.integer();
            book().pick(step == Step::PickFromCamera, w, h, in.byte());
            break;
        }
        case Step::PhotoPurview:
            // The answer must match the photo library's authorization status at this moment.
            check(TalvorIOS_IsPhotoPurview() == (talvor::PhotoLibrary::authorizationStatus() ==
                                                 talvor::PHAuthorizationStatus::Authorized),
                  "photo access reads as the permission stands");
            break;
        case Step::RequestPhotoPurview:
            book().requestPhotoPurview(in.byte());
            break;
        case Step::AddToPhoto: {
            const char* path = in.textArg(k1);
            book().addToPhoto(path, in.byte() & 1);
            break;
        }
        case Step::Attach: {
            const std::uint8_t which = in.byte();
            // which % 5 picks the bundle and (which / 5) % 3 the home, 15 pairs in all. For
            // example, which = 7 gives the second bundle folder with the real home. The choices
            // include NULL, an empty string, and a file where a folder is expected.
            const char* bundles[] = {nullptr, fixture.app->bundlePath().c_str(),
                                     fixture.otherBundle.c_str(), fixture.text.c_str(), ""};
            const char* homes[] = {nullptr, fixture.app->homePath().c_str(), fixture.text.c_str()};
            attachPaths(bundles[which % 5], homes[(which / 5) % 3]);
            break;
        }
        case Step::Pump:
            frames();
            break;
        case Step::WakeFd:
            book().wakeFd(TalvorIOS_Host_WakeFd());
            break;
        case Step::SetNativeWindow: {
            // Handles of 0, 1, an ordinary value, and the 64-bit maximum.
            const std::uint64_t windows[] = {0, 1, 0x2a00007,
                                             std::numeric_limits<std::uint64_t>::max()};
            TalvorIOS_Host_SetNativeWindow(windows[in.byte() % 4]);
            break;
        }
        case Step::Detach: {
            abigame::Scope inside(abigame::Context::Export);
            TalvorIOS_Host_Detach();
            book().detached();
            break;
        }

        case Step::TapAlert:
            book().tapAlert(in.byte());
            // Settling makes sure any callback the tap queued for the main loop has run before the
            // next step.
            settleFrames();
            break;
        case Step::TapBack:
            talvor::person::TouchDriver::tapButton("back");
            break;
        case Step::ChoosePicture: {
            const std::uint8_t which = in.byte();
            // which % 6 picks the file and (which / 6) % 8 the crop, 48 pairs in all. For example,
            // which = 13 gives the JPEG with the 1 × 1 crop at the origin. The crops include none,
            // negative origins, zero and negative sizes, a huge size, and NaN.
            const std::string files[] = {fixture.png,     fixture.jpeg,      fixture.text,
                                         fixture.missing, fixture.directory, fixture.amr};
            const std::optional<talvor::Rect> crops[] = {
                std::nullopt,
                talvor::Rect{{2, 2}, {8, 8}},
                talvor::Rect{{0, 0}, {1, 1}},
                talvor::Rect{{-5, -5}, {4, 4}},
                talvor::Rect{{20, 20}, {0, 0}},
                talvor::Rect{{0, 0}, {1e9, 1e9}},
                talvor::Rect{{1, 1}, {-3, 7}},
                talvor::Rect{{std::nan(""), 0}, {5, 5}},
            };
            book().choose(files[which % 6], crops[(which / 6) % 8]);
            break;
        }
        case Step::CancelPicker:
            PickerDriver::cancel();
            break;
        case Step::AnswerPhotoPrompt:
            PhotoDriver::answerPermission(in.byte() & 1);
            break;
        case Step::AnswerMicrophonePrompt:
            AudioDriver::answerPermissionPrompt(in.byte() & 1);
            break;
        case Step::PageStarted:
            WebDriver::started();
            break;
        case Step::PageProgress:
            // Divided by 4, so 1 reports 0.25. Infinities, NaN and the extremes pass through.
            WebDriver::progress(pick(kNumbers, in.byte()) / 4);
            break;
        case Step::PageFinished:
            WebDriver::finished(text(in.byte()));
            break;
        case Step::PageFailed:
            WebDriver::failed();
            break;
        case Step::PageTitle:
            WebDriver::titleChanged(text(in.byte()).value_or(""));
            break;
        case Step::ClickLink: {
            const std::uint8_t which = in.byte();
            const talvor::WebView::LinkTarget targets[] = {talvor::WebView::LinkTarget::SameFrame,
                                                           talvor::WebView::LinkTarget::NewWindow,
                                                           talvor::WebView::LinkTarget::SubFrame};
            WebDriver::clickLink(text(in.byte()).value_or(""), targets[which % 3]);
            break;
        }
        case Step::Swipe:
            WebDriver::swipe();
            break;
        case Step::PagePost: {
            const std::uint8_t which = in.byte();
            // Now and then a message over the limit.
            WebDriver::post(which == 255 ? std::string((1 << 20) + 1, 'x')
                                         : text(which).value_or(""));
            break;
        }
        case Step::PageRequest: {
            const std::string name = text(in.byte()).value_or("");
            // A NULL text gives an empty name, or "[]" for the arguments.
            const std::string args = text(in.byte()).value_or("[]");
            book().pageRequest(WebDriver::request(name, args));
            break;
        }
        case Step::PageEvaluationResult: {
            const std::uint8_t which = in.byte();
            // The low bit chooses between a failure message (defaulting to "boom") and a result,
            // whose text may be NULL.
            if (which & 1)
                WebDriver::evaluationResult(std::nullopt, text(in.byte()).value_or("boom"));
            else
                WebDriver::evaluationResult(text(in.byte()), std::nullopt);
            break;
        }
        case Step::CloseSystemBrowser:
            UiDriver::closeSystemBrowser();
            break;
        case Step::Rotate:
            talvor::person::ScreenDriver::rotate(
                static_cast<talvor::InterfaceOrientation>(in.byte() % 5));
            break;
        case Step::DeviceProfile: {
            const char* names[] = {"iPhone 14", "iPhone SE", "iPad Air",
                                   "iPhone X",  "iPhone 4",  "no such phone"};
            // The last name matches no profile.
            talvor::person::ScreenDriver::selectProfile(names[in.byte() % 6]);
            break;
        }

        case Step::NetworkFlags: {
            using namespace talvor;
            const std::uint32_t flags[] = {
                0,
                kReachabilityFlagsReachable,
                kReachabilityFlagsReachable | kReachabilityFlagsIsWWAN,
                kReachabilityFlagsReachable | kReachabilityFlagsConnectionRequired,
                kReachabilityFlagsReachable | kReachabilityFlagsIsDirect |
                    kReachabilityFlagsIsLocalAddress,
                0xffffffffu};
            const std::uint8_t which = in.byte();
            // Remainders 0 to 5 pick a flag set, and 6 makes the flags unreadable. For example, 13
            // gives unreadable flags, and 9 gives reachable over WWAN.
            if (which % 7 == 6)
                NetworkDriver::setFlagsUnreadable();
            else
                NetworkDriver::setFlags(flags[which % 7]);
            break;
        }
        case Step::NetworkChange:
            // Three values in four signal a change. Value 3 makes targets refused until
            // resetTheWorld undoes it at the next run.
            if (in.byte() % 4 == 3)
                NetworkDriver::refuseTargets(true);
            else
                NetworkDriver::signalChange();
            break;
        case Step::KeyStore:
            if (in.byte() & 1)
                DeviceDriver::failKeyStore();
            else
                DeviceDriver::restoreKeyStore();
            break;
        case Step::Tracking: {
            const std::uint8_t which = in.byte();
            // Bit 0 sets whether tracking is authorized, and bit 1 also sets an advertising
            // identifier.
            DeviceDriver::setTrackingAuthorized(which & 1);
            if (which & 2)
                DeviceDriver::setAdvertisingIdentifier("6D92078A-8246-4BA4-AE5B-76104861E7DC");
            break;
        }
        case Step::Speaker:
            AudioDriver::removeSpeaker(in.byte() & 1);
            break;
        case Step::AudioSession:
            switch (in.byte() % 6) {
                case 0:
                    AudioDriver::makeSessionUnavailable(true);
                    break;
                case 1:
                    AudioDriver::makeSessionUnavailable(false);
                    break;
                case 2:
                    AudioDriver::failNextRecord();
                    break;
                case 3:
                    AudioDriver::failNextRecorderCreation();
                    break;
                case 4:
                    AudioDriver::setRecordPermission(talvor::AudioSessionRecordPermission::Granted);
                    break;
                default:
                    AudioDriver::setRecordPermission(talvor::AudioSessionRecordPermission::Denied);
                    break;
            }
            break;
        case Step::Sources: {
            const std::uint8_t which = in.byte();
            // Bit 2 chooses between a camera device and a source type, bit 0 picks which one, and
            // bit 1 whether it is available.
            if (which & 4)
                PickerDriver::setCameraDeviceAvailable(
                    which & 1 ? talvor::ImagePickerControllerCameraDevice::Front
                              : talvor::ImagePickerControllerCameraDevice::Rear,
                    which & 2);
            else
                PickerDriver::setSourceTypeAvailable(
                    which & 1 ? talvor::ImagePickerControllerSourceType::Camera
                              : talvor::ImagePickerControllerSourceType::PhotoLibrary,
                    which & 2);
            break;
        }
        case Step::PhotoStatus:
            // The byte's remainder by 4 is cast to the status enum.
            PhotoDriver::setAuthorizationStatus(
                static_cast<talvor::PHAuthorizationStatus>(in.byte() % 4));
            break;
        case Step::AlbumFailure:
            if (in.byte() & 1)
                PhotoDriver::failAlbumWrites(talvor::PhotoAlbumError{
                    "ALAssetsLibraryErrorDomain", -3310,
                    talvor::Dictionary{{"NSLocalizedDescription", "The disk is full."}}});
            else
                PhotoDriver::failAlbumWrites(std::nullopt);
            break;
        case Step::Pasteboard: {
            const std::uint8_t which = in.byte();
            // If the low bit is set, the remaining seven bits pick the text to put on the
            // pasteboard; otherwise nothing is put there.
            book().pasteboard(which & 1 ? text(which >> 1) : std::nullopt);
            break;
        }

        case Step::Clock: {
            // Eight steps of time, from none to a minute. 0ms still settles the frames.
            const talvor::Clock::duration by[] = {0ms, 1ms, 16ms, 250ms, 600ms, 1750ms, 5s, 60s};
            advance(by[in.byte() % 8]);
            break;
        }
        case Step::Frames:
            settleFrames();
            break;
        case Step::OtherThread:
        // The two steps differ only in whether the main thread waits for the posted work.
        case Step::OtherThreadWait:
            runOnOtherThread(in, step == Step::OtherThreadWait);
            break;
        // Never reached: the step byte is reduced modulo Count.
        case Step::Count:
            break;
    }
}

// The end of a run: what was asked must have been answered once the browser closed and time
// passed; then the engine detaches and what it held ends.
void windDown() {
    // Finishes the second thread's work first, so nothing it posted can arrive during the checks
    // or the detach.
    second->waitIdle();
    // What waited for the main loop while detached runs once attached again.
    if (!book().isAttached())
        attachPaths(fixture.app->bundlePath().c_str(), fixture.app->homePath().c_str());
    // Skipped only when the reattach failed. checkEnded still runs either way.
    if (book().isAttached()) {
        TalvorIOS_WebView_Close();
        settleFrames();
        // Four single seconds rather than one jump of four, each followed by its own playback wait
        // and settling.
        for (int i = 0; i < 4; ++i)
            advance(1s);
        book().checkSettled();
        abigame::Scope inside(abigame::Context::Export);
        TalvorIOS_Host_Detach();
        book().detached();
    }
    book().checkEnded();
}

// Puts every driver, the pasteboard, the network flags and the run-made texts back to one starting
// state. A run therefore does not depend on the run before it.
void resetTheWorld() {
    AudioDriver::reset();
    DeviceDriver::reset();
    DeviceDriver::clearPasteboard();
    talvor::HeadlessImagePicker::reset();
    talvor::HeadlessPhotoLibrary::reset();
    talvor::person::ScreenDriver::reset();
    NetworkDriver::refuseTargets(false);
    NetworkDriver::setFlags(talvor::kReachabilityFlagsReachable);
    UiDriver::clearOpenedAddresses();
    lastRecording.clear();
    lastAvatar.clear();
}

}  // namespace

// The order matters here. The backend is chosen before anything reads it, and makeFixture runs
// before makeTexts, which copies the fixture paths. The manual clock is in place before the second
// thread starts.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The person is played through the headless drivers, whatever the environment asks for.
    ::setenv("TALVOR_BACKEND", "headless", 1);
    abigame::setReportDescriptor(::dup(2));
    trace = std::getenv("TALVOR_ABI_TRACE") != nullptr;
    abigame::setTrace(trace);
    makeFixture();
    std::atexit(removeFixture);
    makeTexts();
    // Time moves only when a step says so; the clock is switched before any thread waits on it.
    manualClock = new talvor::testing::ManualClock;
    second = new SecondThread;
    // Keeps the last big avatar path in the slot that text() offers after lastRecording.
    abigame::Book::setAvatarObserver([](const std::string& big) { lastAvatar = big; });
    resetTheWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Each run resets the world, opens a new chapter of the book, empties every game slot, and
    // must attach before any step runs.
    Input in(data, size);
    resetTheWorld();
    book().begin();
    // The game's slots start empty, as after a fresh start.
    TalvorIOS_ChannelAgent_SetInitCallback(nullptr);
    TalvorIOS_ChannelAgent_SetLoginCallback(nullptr);
    TalvorIOS_ChannelAgent_SetLogoutCallback(nullptr);
    TalvorIOS_ChannelAgent_SetPayCallback(nullptr);
    TalvorIOS_ChannelAgent_SetReserveCallback(nullptr);
    TalvorIOS_WebView_SetMessageCallback(nullptr);
    TalvorIOS_WebView_SetRequestCallback(nullptr);
    TalvorIOS_SetNetWorkStateReceiver(nullptr);
    check(attachPaths(fixture.app->bundlePath().c_str(), fixture.app->homePath().c_str()),
          "a run could not attach: the one before did not end");
    settleFrames();
    book().checkScreen();
    for (int steps = 0; !in.done() && steps < 400; ++steps) {
        // With 80 steps, byte 79 is PageOrigin and byte 255 wraps to 15, RecorderStart. The loop
        // stops after 400 steps even if bytes remain.
        const auto step = static_cast<Step>(in.byte() % static_cast<std::uint8_t>(Step::Count));
        if (trace) abigame::report(std::string("step ") + stepName(step));
        book().stepStarts(stepName(step));
        const auto started = std::chrono::steady_clock::now();
        runStep(step, in);
        if (trace)
            abigame::report("  " +
                            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - started)
                                               .count()) +
                            " ms");
        // The screen is checked after every step, not only at the end.
        book().checkScreen();
    }
    // Runs even when the loop stopped early, so every run ends detached before checkProcess looks
    // at the process.
    windDown();
    book().checkProcess();
    return 0;
}
