/*
 * Checks, one step at a time, the promises a plugin's C interface makes, and aborts on the first
 * that is broken. Each Book method snapshots what it needs under the shared mutex and releases the
 * mutex. It then calls one TalvorIOS_ export inside a Scope, locks again and compares the result
 * with what the inputs allow. Callbacks handed to the exports are per-slot functions that record
 * each call in the single State and check it when it arrives. Book::begin must run first, attached
 * and detached bracket a host's life, and checkSettled, checkEnded and checkProcess audit what is
 * left afterwards.
 */
#include "abi_game.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Value.h"
#include "platform/person/DeviceDriver.h"
#include "platform/person/PictureDriver.h"
#include "platform/person/UiDriver.h"
#include "platform/person/WebDriver.h"
#include "platform/runtime/Process.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/PhotoLibrary.h"
#include "platform/ui/Window.h"
#include "plugin/include/TalvorIOS.h"

namespace abigame {

namespace {

// Descriptor that report writes to; setReportDescriptor turns any negative value back into 2,
// standard error.
int reportFd = 2;
// Off by default, so only failures reach the report and traceLine lines are dropped.
bool tracing = false;

// Kernel thread id from the raw gettid syscall, used to match network callbacks against the
// threads that registered.
pid_t threadId() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

bool onMain() {
    return talvor::RunLoop::isMainThread();
}

// A null pointer counts as invalid, so a null text predicts that the export must ignore the call.
bool validText(const char* text) {
    return text && talvor::isValidUtf8(text);
}

// The main thread's contexts, innermost last.
thread_local std::vector<Context> contexts;

// Searches the whole stack, so an enclosing scope counts as well as the innermost one.
bool inside(Context context) {
    for (Context c : contexts)
        if (c == context) return true;
    return false;
}

// Step name printed with every failure; stepStarts sets it and begin resets it, and it is a plain
// global shared by all threads.
const char* currentStep = "start";

// Counts the names that do not start with '.', so "." and ".." never count; a folder that cannot
// be opened gives 0.
std::size_t entries(const char* folder) {
    std::size_t n = 0;
    if (DIR* dir = ::opendir(folder)) {
        while (const dirent* e = ::readdir(dir))
            n += e->d_name[0] != '.';
        ::closedir(dir);
    }
    return n;
}

// One game function per request, so that a callback says which request it answers: the slots of
// a family are used in turn, and a slot remembers the request it stands for.
constexpr std::size_t kSlots = 32;

// Count is not a family: it sizes the per-family arrays, and each real family has its own ring of
// slots and its own callback table.
enum class Family { Dialog, Pick, Play, Permission, Count };

// The record of one slot; heard requires calls to reach exactly 1, and takeSlot wipes the record
// when the slot is reused.
struct Request {
    std::uint64_t id = 0;  // 0: none
    bool live = false;     // it took effect (shown, presented, playing, asked)
    bool ended = false;    // detached or withdrawn: nothing may answer it any more
    int calls = 0;
    bool chain = false;   // a completion that starts the next playback
    bool hosted = false;  // a playback begun while attached (detach ends it)
};

// Dialog books: both listeners of one alert and which one a tap chose.
struct Dialog {
    // Held weakly so the books never keep a closed alert alive; dialogOf matches entries through
    // lock().
    std::weak_ptr<talvor::AlertController> alert;
    std::array<int, 2> slots{-1, -1};  // message: [button, -1]; confirm: [cancel, confirm]
    int expected = -1;                 // the slot a tap chose
    bool ended = false;
};

// A picker that came up, the pick slot its callback uses (-1 when it has none), and whether choose
// put a picture in it.
struct Picker {
    std::weak_ptr<talvor::ImagePickerController> picker;
    int slot = -1;
    bool chosen = false;
};

// Every field is read and written under mutex, including from callbacks on other threads.
struct State {
    std::recursive_mutex mutex;
    // Starts at 1 so that an id of 0 keeps meaning "no request".
    std::uint64_t nextRequest = 1;
    std::array<std::array<Request, kSlots>, static_cast<std::size_t>(Family::Count)> slots;
    // Running counter per family; takeSlot reduces it modulo kSlots, so the 33rd request of a
    // family lands in slot 0 again.
    std::array<std::size_t, static_cast<std::size_t>(Family::Count)> nextSlot{};

    // Decides whether a new playback is hosted and whether windows may exist at all.
    bool attached = false;
    // checkScreen's record that a splash picture appeared and then went; attached clears both so
    // each attach may show one splash.
    bool splashSeen = false, splashEnded = false;
    std::vector<Dialog> dialogs;
    std::weak_ptr<talvor::AlertController> updateAlert;
    std::vector<Picker> pickers;
    // A playback whose length is known, with the time by which its completion is due.
    struct Playback {
        int slot;
        talvor::Clock::time_point endsBy;
    };
    std::vector<Playback> timedPlaybacks;

    std::map<std::int64_t, int> evaluations;  // id -> calls; erased when detached
    std::set<std::int64_t> endedEvaluations;
    // One set for evaluation ids and page request ids alike, so an id may never appear in both;
    // begin does not clear it.
    std::set<std::int64_t> usedIds;            // request and evaluation ids handed out
    // Created with 0 by pageRequest; the settled listener installed in begin raises the count and
    // insists it stays at 1.
    std::map<std::int64_t, int> pageRequests;  // id -> settlements seen
    std::set<std::int64_t> requestsHeard;      // by the game's request callback
    // Ids in the order the game heard them; requestIdFor picks recent ones from it.
    std::vector<std::int64_t> requestOrder;
    std::map<std::int64_t, int> answers;  // accepted answers per id

    // saves counts only calls with valid paths, and saved checks that results never outnumber
    // saves.
    std::uint64_t saves = 0, saveResults = 0;  // for the life of the process
    // Threads allowed to deliver a network state; begin narrows it to its own thread and
    // networkRegistrant adds more.
    std::set<pid_t> networkThreads;
    std::optional<std::string> deviceId;  // for the life of the process
    std::string clipboard;
    // -2 means no descriptor seen yet; the first one reported is kept and every later one must
    // equal it.
    int wakeFd = -2;
    // Counts from the first checkProcess, the baseline that later runs are held to.
    std::size_t baseThreads = 0, baseFds = 0;
    int runs = 0;
    // Created once by begin and never deleted; tapAlert and checkEnded read it, so begin must run
    // before either.
    talvor::testing::ExitTrap* exitTrap = nullptr;
    // Raised each time the update alert's first button is tapped, the only tap allowed to end the
    // process.
    int exitsExpected = 0;
    // Called by picked with the big avatar's path, outside the mutex.
    std::function<void(const std::string&)> avatarObserver;
};

// Allocated once and never deleted, so no static destructor runs for it while late callbacks may
// still reach it.
State& state() {
    static auto* s = new State;
    return *s;
}

// No bounds check: slot must be below kSlots, which every caller gets from takeSlot, a loop index
// or a record.
Request& slotOf(Family family, std::size_t slot) {
    return state().slots[static_cast<std::size_t>(family)][slot];
}

// A fresh request in the family's next slot; -1 when its slot is still in use (the request then
// goes without a callback of its own).
int takeSlot(Family family) {
    auto& s = state();
    const auto f = static_cast<std::size_t>(family);
    // The counter itself advances only when the slot is actually taken.
    const std::size_t slot = s.nextSlot[f] % kSlots;
    Request& r = s.slots[f][slot];
    // The slot is still in use when its request took effect, has not ended and has not been
    // answered; the counter then stays, so the next request tries the same slot. Example: 32
    // messages shown and none tapped, the 33rd finds slot 0 busy, gets -1 and is shown without a
    // listener.
    if (r.id != 0 && r.live && !r.ended && r.calls == 0) return -1;
    s.nextSlot[f]++;
    // Wipes the earlier request's flags so that none of them carries over to the new one.
    r = Request{};
    r.id = s.nextRequest++;
    return static_cast<int>(slot);
}

// A callback of slot `slot` arrived: the request it stands for must be live and not ended.
Request& heard(Family family, std::size_t slot, const char* what) {
    // Traced before the checks, so a trace ends with the callback that broke a promise.
    traceLine(std::string("  <- ") + what + " of request slot " + std::to_string(slot));
    Request& r = slotOf(family, slot);
    check(r.id != 0, std::string(what) + " for no request");
    check(!r.ended, std::string(what) + " after its request ended (detach or withdrawal)");
    // The count rises before the comparison, so the first call passes and any second call aborts.
    check(++r.calls == 1, std::string(what) + " more than once");
    return r;
}

// ----- dialogs

void dialogListener(std::size_t slot) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    check(onMain(), "a dialog listener off the main thread");
    // The Show scope is on this thread's stack only while the export runs, so this rejects a
    // listener called synchronously from it.
    check(!inside(Context::Show), "a dialog listener inside the call that showed it");
    Request& r = heard(Family::Dialog, slot, "a dialog listener");
    check(r.live, "a listener of a dialog that was not shown");
    // Finds the dialog that owns this slot; its listener must be the one tapAlert chose before
    // tapping, and a slot owned by no dialog is not checked further.
    for (const auto& d : s.dialogs) {
        if (d.slots[0] != static_cast<int>(slot) && d.slots[1] != static_cast<int>(slot)) continue;
        check(d.expected == static_cast<int>(slot), "a dialog listener the tap did not choose");
        return;
    }
}

// One distinct function per slot index, because the C callback carries no context: the pointer
// alone tells which slot fired.
template <std::size_t N>
void dialogSlot() {
    dialogListener(N);
}

// ----- picks

void picked(std::size_t slot, const char* big, const char* small) {
    auto& s = state();
    // Copied out under the lock and called after the lock is released, so the observer runs
    // without holding the mutex.
    std::function<void(const std::string&)> observer;
    {
        std::lock_guard lock(s.mutex);
        check(onMain(), "a pick callback off the main thread");
        heard(Family::Pick, slot, "a pick callback");
        // The callback is accepted only for a picker in which choose put a picture.
        bool chosen = false;
        for (const auto& p : s.pickers)
            chosen = chosen || (p.slot == static_cast<int>(slot) && p.chosen);
        check(chosen, "a pick callback without a picture chosen in its picker");
        check(big && small, "a pick callback with NULL paths");
        // Both paths must end in the fixed avatar names, and the loop below requires each to be a
        // non-empty regular file.
        check(std::string_view(big).ends_with("/avatar_big.jpg") &&
                  std::string_view(small).ends_with("/avatar_small.jpg"),
              "the avatars' names");
        for (const char* path : {big, small}) {
            struct stat st;
            check(::stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0,
                  std::string("an avatar that is not there: ") + path);
        }
        observer = s.avatarObserver;
    }
    if (observer) observer(big);
}

template <std::size_t N>
void pickSlot(const char* big, const char* small) {
    picked(N, big, small);
}

// ----- playback

void playbackEnded(std::size_t slot);

template <std::size_t N>
void playSlot() {
    playbackEnded(N);
}

// ----- photo permission

void photoAnswer(std::size_t slot, bool, const char* message) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    check(onMain(), "a photo permission answer off the main thread");
    Request& r = heard(Family::Permission, slot, "a photo permission answer");
    check(r.live, "a photo permission answer to a request that asks nothing");
    // The answer must carry a non-null message whose first byte is the terminator.
    check(message && *message == '\0', "a permission answer's message is empty");
}

template <std::size_t N>
void permissionSlot(bool ok, const char* message) {
    photoAnswer(N, ok, message);
}

// Expands 0..N-1 into an array of Maker<I>::fn; with make_index_sequence<32>, kDialogSlots[5] is
// &dialogSlot<5>.
template <class F, template <std::size_t> class Maker, std::size_t... I>
constexpr std::array<F, sizeof...(I)> table(std::index_sequence<I...>) {
    return {Maker<I>::fn...};
}
// Each Maker wraps its function pointer in a class template, the form table's template template
// parameter takes.
template <std::size_t N>
struct DialogMaker {
    static constexpr DialogCallback fn = &dialogSlot<N>;
};
template <std::size_t N>
struct PickMaker {
    static constexpr ImagePickCallback fn = &pickSlot<N>;
};
template <std::size_t N>
struct PlayMaker {
    static constexpr AudioPlayerCompletion fn = &playSlot<N>;
};
template <std::size_t N>
struct PermissionMaker {
    static constexpr PhotoResultCallback fn = &permissionSlot<N>;
};
// Built at compile time, so the tables hold fixed addresses before any export can receive one.
constexpr auto kDialogSlots =
    table<DialogCallback, DialogMaker>(std::make_index_sequence<kSlots>());
constexpr auto kPickSlots = table<ImagePickCallback, PickMaker>(std::make_index_sequence<kSlots>());
constexpr auto kPlaySlots =
    table<AudioPlayerCompletion, PlayMaker>(std::make_index_sequence<kSlots>());
constexpr auto kPermissionSlots =
    table<PhotoResultCallback, PermissionMaker>(std::make_index_sequence<kSlots>());

// The fixture played again from a completion.
std::string chainedPath;

// Reads the chain flag under the lock, then starts the next playback after releasing it, since
// play takes the lock itself.
void playbackEnded(std::size_t slot) {
    auto& s = state();
    bool chain = false;
    {
        std::lock_guard lock(s.mutex);
        // Only while attached must the end come on the main thread; one begun while detached ends
        // on the player's thread.
        if (s.attached) check(onMain(), "a playback's end off the engine's thread while attached");
        Request& r = heard(Family::Play, slot, "a playback's completion");
        // A completion that arrives inside TalvorIOS_AudioPlayer_Play passes here, because play
        // marks the record live only after the export returns, and until then the record is not
        // ended.
        check(r.live || !r.ended, "a completion of a playback that never began");
        chain = r.chain;
    }
    // The contract lets a completion start the next playback.
    if (chain && !chainedPath.empty()) {
        // Completion 1 takes a slot (1 % 4 != 0) but leaves bit 0x80 clear, so the chained
        // playback does not chain again; with no length it is not timed.
        book().play(chainedPath.c_str(), 1, talvor::Clock::now(), std::nullopt);
    }
}

void saved(bool ok, const char* message) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    traceLine(std::string("  <- album result ") + (ok ? "saved" : "failed"));
    check(onMain(), "an album result off the main thread");
    check(message != nullptr, "an album result without a message");
    // The count rises on every result; a result beyond the valid saves made aborts.
    check(++s.saveResults <= s.saves, "more album results than saves");
    // Only a successful save must have an empty message; a failure may carry text.
    if (ok) check(*message == '\0', "a saved picture's message is empty");
}

void evaluated(std::int64_t id, const char* result, const char* error) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    traceLine("  <- evaluation " + std::to_string(id) + (result ? " result" : " error"));
    check(onMain(), "an evaluation result off the main thread");
    // A result must come later, never inside the call that started the evaluation.
    check(!inside(Context::Evaluate), "an evaluation result inside TalvorIOS_WebView_Evaluate");
    // Exactly one of result and error is non-null.
    check((result == nullptr) != (error == nullptr), "an evaluation gives a result or an error");
    // Evaluations still unanswered at detach are in this set and may never answer after it.
    check(!s.endedEvaluations.count(id), "an evaluation result after detach");
    auto it = s.evaluations.find(id);
    check(it != s.evaluations.end(), "a result of an evaluation that was not asked for");
    check(++it->second == 1, "an evaluation answered more than once");
}

// Matches by the identity of the alert object; entries whose alert is gone never match.
Dialog* dialogOf(const std::shared_ptr<talvor::AlertController>& alert) {
    if (!alert) return nullptr;
    for (auto& d : state().dialogs)
        if (d.alert.lock() == alert) return &d;
    return nullptr;
}

// Whether the key window's root controller presents something (then nothing else is shown).
bool rootPresenting() {
    // No key window or no root counts as nothing presented.
    talvor::Window* key = talvor::Application::shared().keyWindow();
    auto root = key ? key->rootViewController() : nullptr;
    return root && root->presentedViewController();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void setReportDescriptor(int fd) {
    reportFd = fd >= 0 ? fd : 2;
}

// Appends the newline and writes everything in one call; the write's result is not inspected.
void report(const std::string& line) {
    const std::string out = line + "\n";
    [[maybe_unused]] auto n = ::write(reportFd, out.data(), out.size());
}

void setTrace(bool on) {
    tracing = on;
}

void traceLine(const std::string& line) {
    if (tracing) report(line);
}

// Every failure reports the current step and aborts, so nothing after a failed check ever runs.
void check(bool ok, const std::string& what) {
    if (ok) return;
    report(std::string("abi_fuzz: broken promise at step ") + currentStep + ": " + what);
    std::abort();
}

// Builds the string only when the check fails, so passing checks cost no allocation.
void check(bool ok, const char* what) {
    if (!ok) check(false, std::string(what));
}

// Pushes onto this thread's stack and the destructor pops the last entry, so scopes must nest, as
// block-scoped objects do.
Scope::Scope(Context context) : context_(context) {
    contexts.push_back(context);
}
Scope::~Scope() {
    contexts.pop_back();
}

// Must run on the main thread and synchronously inside the init export.
void initialised(bool) {
    traceLine("  <- init");
    check(onMain(), "the init callback off the main thread");
    check(inside(Context::Init), "the init callback outside TalvorIOS_ChannelAgent_Init");
}

// The JSON must parse to a dictionary with uid, name and token members; their values are not
// checked.
void loggedIn(const char* json) {
    traceLine("  <- login");
    check(json != nullptr, "a login without its JSON");
    auto value = talvor::json::parse(json);
    check(value && value->isDictionary() && value->member("uid") && value->member("name") &&
              value->member("token"),
          std::string("a login's JSON: ") + json);
}

void loggedOut() {
    traceLine("  <- logout");
}

// Any call at all aborts.
void paid(bool, const char*) {
    check(false, "the pay slot was called: no agent reports through it");
}

// y_status must be a boolean and y_type one of the two accepted texts.
void reserved(const char* json) {
    traceLine("  <- reserve");
    check(json != nullptr, "a reserve event without its JSON");
    auto value = talvor::json::parse(json);
    const talvor::Value* status = value ? value->member("y_status") : nullptr;
    const talvor::Value* type = value ? value->member("y_type") : nullptr;
    check(status && status->isBoolean() && type && type->text() &&
              (*type->text() == "y_isBindPhone" || *type->text() == "y_onBindPhone"),
          std::string("a reserve event: ") + json);
}

// The parameter named state hides the helper, hence the qualified abigame::state() below.
void networkState(std::int32_t state, const char* name) {
    traceLine("  <- network state " + std::to_string(state));
    {
        auto& s = abigame::state();
        std::lock_guard lock(s.mutex);
        check(s.networkThreads.count(threadId()) == 1,
              "a network change on a thread that never registered");
    }
    check(name != nullptr, "a network state without a name");
    const std::string_view n(name);
    // Only three pairs pass: 0 with an empty name, 1 with MOBILE and 2 with WIFI.
    check((state == 0 && n.empty()) || (state == 1 && n == "MOBILE") || (state == 2 && n == "WIFI"),
          "a network state and its name");
}

void pageMessage(const char* text, const char* pageUrl) {
    traceLine("  <- page message");
    check(onMain(), "a page message off the main thread");
    check(text && pageUrl, "a page message with NULL texts");
    // The limit is (1 << 20) + 3 = 1048579 bytes.
    check(std::strlen(text) <= (1u << 20) + 3, "a page message over 1 MiB");
}

void pageRequested(std::int64_t id, const char* name, const char* argumentsJson,
                   const char* pageUrl) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    traceLine("  <- page request " + std::to_string(id));
    check(onMain(), "a page request off the main thread");
    check(name && argumentsJson && pageUrl, "a page request with NULL texts");
    auto args = talvor::json::parse(argumentsJson);
    check(args && args->type() == talvor::Value::Type::Array, "a request's arguments are an array");
    // Each id may be heard once; the order is kept for requestIdFor.
    check(s.requestsHeard.insert(id).second, "a page request heard twice");
    s.requestOrder.push_back(id);
}

// ---------------------------------------------------------------------------------------------

Book& book() {
    // Allocated once and never deleted, like State.
    static auto* b = new Book;
    return *b;
}

void Book::setAvatarObserver(std::function<void(const std::string&)> observer) {
    state().avatarObserver = std::move(observer);
}

// Clears the per-run books but keeps the slots, usedIds, saves, deviceId, wakeFd, the process
// baselines and the exit trap, which outlive a run.
void Book::begin() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.exitTrap) s.exitTrap = new talvor::testing::ExitTrap;
    // A settlement must match an id recorded by pageRequest and may come only once.
    talvor::person::WebDriver::onRequestSettled([](std::int64_t id, bool, const std::string&) {
        traceLine("  <- page request " + std::to_string(id) + " settled");
        auto& s = state();
        std::lock_guard lock(s.mutex);
        auto it = s.pageRequests.find(id);
        check(it != s.pageRequests.end(), "a request settled that the page never made");
        check(++it->second == 1, "a page request settled more than once");
    });
    s.dialogs.clear();
    s.pickers.clear();
    s.timedPlaybacks.clear();
    s.evaluations.clear();
    s.endedEvaluations.clear();
    s.pageRequests.clear();
    s.requestsHeard.clear();
    s.requestOrder.clear();
    s.answers.clear();
    s.clipboard.clear();
    // Only the thread calling begin may report a network state until networkRegistrant adds
    // others.
    s.networkThreads = {threadId()};
    currentStep = "start";
}

// A new attach may show its own splash, so the splash record starts over.
void Book::attached() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.attached = true;
    s.splashSeen = s.splashEnded = false;
}

// A second detach without an attach in between does nothing.
void Book::detached() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.attached) return;
    s.attached = false;
    // Detach stopped the playback: its completion ran inside. (One begun while detached ends on
    // the player's thread, whenever that thread gets to it: checkEnded waits for it.)
    for (std::size_t i = 0; i < kSlots; ++i) {
        // A hosted playback must have completed by the time detach returns.
        const Request& r = slotOf(Family::Play, i);
        if (r.id && r.live && r.hosted) check(r.calls == 1, "a playback not completed by detach");
    }
    // Timed playbacks are forgotten; the Play family is left out of the loop below because a
    // playback begun while detached may still complete later.
    s.timedPlaybacks.clear();
    // Nothing asked before may answer after it.
    for (auto family : {Family::Dialog, Family::Pick, Family::Permission})
        for (std::size_t i = 0; i < kSlots; ++i)
            slotOf(family, i).ended = true;
    for (auto& d : s.dialogs)
        d.ended = true;
    // Only unanswered evaluations are ended; answered ones keep their count for checkSettled.
    for (const auto& [id, calls] : s.evaluations)
        if (calls == 0) s.endedEvaluations.insert(id);
    // Detach must close every window.
    check(talvor::Window::allWindows().empty(), "windows left after detach");
}

bool Book::isAttached() const {
    std::lock_guard lock(state().mutex);
    return state().attached;
}

// The pointer is stored, not copied, so the name must stay alive until the next step starts or
// begin runs.
void Book::stepStarts(const char* name) {
    currentStep = name;
}

void Book::showMessage(const char* title, const char* message, const char* button,
                       std::uint8_t listener) {
    auto& s = state();
    std::unique_lock lock(s.mutex);
    // listener % 4 == 0 means no listener: 4 gives none and 5 takes a slot, so a quarter of byte
    // values omit it.
    const int slot = listener % 4 == 0 ? -1 : takeSlot(Family::Dialog);
    DialogCallback cb = slot >= 0 ? kDialogSlots[slot] : nullptr;
    // Top alert and presentation are read before the call so that any change can be credited to
    // it.
    const auto before = talvor::person::UiDriver::topAlert();
    const bool presenting = rootPresenting();
    // Released across the export so callbacks made during it, from any thread, can update the
    // books.
    lock.unlock();
    {
        Scope showing(Context::Show);
        TalvorIOS_DialogManager_ShowMessage(title, message, button, cb);
    }
    lock.lock();
    const auto after = talvor::person::UiDriver::topAlert();
    // A message that is invalid, lacks a listener or comes while something is presented must leave
    // the top alert unchanged.
    const bool valid = validText(title) && validText(message) && validText(button) && cb;
    if (!valid || presenting) check(after == before, "a dialog shown that must be ignored");
    if (after && after != before) {
        check(cb != nullptr, "a dialog shown without its listener");
        slotOf(Family::Dialog, slot).live = true;
        // A message keeps its single listener in slot position 0, the button tapAlert's index 0
        // presses.
        s.dialogs.push_back({after, {slot, -1}, -1, false});
    }
}

void Book::showConfirm(const char* title, const char* message, const char* confirm,
                       const char* cancel, std::uint8_t listeners) {
    auto& s = state();
    std::unique_lock lock(s.mutex);
    // listeners % 4: 0 omits confirm, 1 omits cancel, 2 and 3 give both; 6 gives both, confirm
    // taking its slot before cancel.
    int confirmSlot = listeners % 4 == 0 ? -1 : takeSlot(Family::Dialog);
    int cancelSlot = listeners % 4 == 1 ? -1 : takeSlot(Family::Dialog);
    DialogCallback onConfirm = confirmSlot >= 0 ? kDialogSlots[confirmSlot] : nullptr;
    DialogCallback onCancel = cancelSlot >= 0 ? kDialogSlots[cancelSlot] : nullptr;
    const auto before = talvor::person::UiDriver::topAlert();
    const bool presenting = rootPresenting();
    lock.unlock();
    {
        Scope showing(Context::Show);
        TalvorIOS_DialogManager_ShowConfirm(title, message, confirm, onConfirm, cancel, onCancel);
    }
    lock.lock();
    const auto after = talvor::person::UiDriver::topAlert();
    const bool valid = validText(title) && validText(message) && validText(confirm) &&
                       validText(cancel) && onConfirm && onCancel;
    if (!valid || presenting) check(after == before, "a confirmation shown that must be ignored");
    if (after && after != before) {
        // A confirmation on screen must have exactly two actions.
        check(after->actions().size() == 2, "a confirmation has two buttons");
        slotOf(Family::Dialog, confirmSlot).live = true;
        slotOf(Family::Dialog, cancelSlot).live = true;
        // Stored as [cancel, confirm], so tapAlert's index 0 chooses cancel and index 1 chooses
        // confirm.
        s.dialogs.push_back({after, {cancelSlot, confirmSlot}, -1, false});
    }
}

void Book::updatePrompt(const char* json) {
    auto& s = state();
    std::unique_lock lock(s.mutex);
    const auto before = talvor::person::UiDriver::topAlert();
    const bool presenting = rootPresenting();
    lock.unlock();
    bool shown;
    {
        Scope inside(Context::Export);
        // The returned flag must agree with whether the top alert changed.
        shown = TalvorIOS_ChannelAgent_UpdateIpa(json);
    }
    lock.lock();
    const auto after = talvor::person::UiDriver::topAlert();
    if (presenting) check(!shown, "an update prompt over another screen");
    if (shown) {
        check(after && after != before, "an update prompt reported shown is not on top");
        // Remembered so tapAlert knows that pressing this alert's first button may end the
        // process.
        s.updateAlert = after;
    } else {
        check(after == before, "an update prompt shown but reported not shown");
    }
}

void Book::play(const char* path, std::uint8_t completion, talvor::Clock::time_point now,
                std::optional<talvor::Clock::duration> length) {
    auto& s = state();
    std::unique_lock lock(s.mutex);
    const int slot = completion % 4 == 0 ? -1 : takeSlot(Family::Play);
    // Bit 0x80 sets the chain flag: 0x81 takes a slot and chains, while 0x80 takes no slot at all
    // (0x80 % 4 == 0).
    if (slot >= 0) slotOf(Family::Play, slot).chain = completion & 0x80;
    // The first path played with a known length becomes the chained fixture and is never replaced.
    if (path && length && chainedPath.empty()) chainedPath = path;
    lock.unlock();
    bool began;
    {
        Scope inside(Context::Export);
        began = TalvorIOS_AudioPlayer_Play(path, slot >= 0 ? kPlaySlots[slot] : nullptr);
    }
    lock.lock();
    // Without a slot no callback exists to check.
    if (slot < 0) return;
    Request& r = slotOf(Family::Play, slot);
    // A playback that did not begin must not have completed; ending it makes any later completion
    // abort and frees the slot for takeSlot.
    if (!began) {
        check(r.calls == 0, "a completion of a playback that did not begin");
        r.ended = true;
        return;
    }
    r.live = true;
    // Hosted playbacks must be completed by detach.
    r.hosted = s.attached;
    // Only playbacks with a known length are timed for playbackDue.
    if (length) s.timedPlaybacks.push_back({slot, now + *length});
    // One playback at a time: every earlier one has ended.
    int open = 0;
    // A record counts as open once live and not yet answered.
    for (std::size_t i = 0; i < kSlots; ++i) {
        const Request& p = slotOf(Family::Play, i);
        open += p.id && p.live && p.calls == 0;
    }
    check(open <= 1, "two playbacks open at once");
}

// True when a timed playback is still unanswered 50 ms past its end: ending at 1000 ms, it is due
// from 1050 ms.
bool Book::playbackDue(talvor::Clock::time_point now) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    for (const auto& p : s.timedPlaybacks) {
        const Request& r = slotOf(Family::Play, p.slot);
        if (r.live && r.calls == 0 && !r.ended && p.endsBy + std::chrono::milliseconds(50) <= now)
            return true;
    }
    return false;
}

void Book::pick(bool camera, std::int32_t width, std::int32_t height, std::uint8_t callback) {
    using talvor::person::PickerDriver;
    auto& s = state();
    std::unique_lock lock(s.mutex);
    const int slot = callback % 4 == 0 ? -1 : takeSlot(Family::Pick);
    const auto before = PickerDriver::picker();
    lock.unlock();
    {
        Scope inside(Context::Export);
        ImagePickCallback cb = slot >= 0 ? kPickSlots[slot] : nullptr;
        if (camera)
            TalvorIOS_ImagePicker_PickFromCamera(width, height, cb);
        else
            TalvorIOS_ImagePicker_PickFromPhoto(width, height, cb);
    }
    lock.lock();
    const auto after = PickerDriver::picker();
    // A picker already up must still be the one up after the call.
    if (before) check(after == before, "a second picker over the first");
    if (after && after != before) {
        if (slot >= 0) slotOf(Family::Pick, slot).live = true;
        // The picker is recorded even when it has no callback, with slot -1, so choose can find
        // it.
        s.pickers.push_back({after, slot, false});
    }
}

// The index is taken under the lock and used after relocking, because pickers may grow during the
// unlocked call and move its elements.
void Book::choose(const std::string& path, const std::optional<talvor::Rect>& crop) {
    using talvor::person::PickerDriver;
    auto& s = state();
    std::unique_lock lock(s.mutex);
    const auto picker = PickerDriver::picker();
    Picker* books = nullptr;
    for (auto& p : s.pickers)
        if (picker && p.picker.lock() == picker) books = &p;
    // The pick may call back inside: mark it chosen first, and take it back if it failed.
    if (books) books->chosen = true;
    // Only meaningful when books is non-null; 0 is never used otherwise.
    const std::size_t index = books ? static_cast<std::size_t>(books - s.pickers.data()) : 0;
    lock.unlock();
    const bool ok = PickerDriver::choose(path, crop);
    lock.lock();
    // A failed choice removes the mark, so checkSettled does not wait for a delivery.
    if (books && !ok) s.pickers[index].chosen = false;
}

void Book::requestPhotoPurview(std::uint8_t callback) {
    auto& s = state();
    std::unique_lock lock(s.mutex);
    const int slot = callback % 4 == 0 ? -1 : takeSlot(Family::Permission);
    // Read before the call, since the call may change the status.
    const auto status = talvor::PhotoLibrary::authorizationStatus();
    // Live before the call: a decided permission answers inside it.
    if (slot >= 0) slotOf(Family::Permission, slot).live = true;
    lock.unlock();
    {
        Scope inside(Context::Export);
        TalvorIOS_RequestPhotoPurview(slot >= 0 ? kPermissionSlots[slot] : nullptr);
    }
    lock.lock();
    if (slot < 0) return;
    Request& r = slotOf(Family::Permission, slot);
    // Authorized must answer inside the call; NotDetermined waits for the person; every other
    // status must not answer.
    switch (status) {
        case talvor::PHAuthorizationStatus::Authorized:
            check(r.calls == 1, "an allowed photo permission is answered at once");
            break;
        case talvor::PHAuthorizationStatus::NotDetermined:
            check(r.calls == 0, "an undecided photo permission answered before the person");
            break;
        default:
            // Refused: the settings open and no callback comes.
            check(r.calls == 0, "a refused photo permission answered");
            // No longer live, so the slot stops blocking takeSlot and any later answer fails the
            // live check.
            r.live = false;
            break;
    }
}

void Book::addToPhoto(const char* path, bool callback) {
    auto& s = state();
    std::unique_lock lock(s.mutex);
    // Counted whether or not a callback is passed.
    if (validText(path)) ++s.saves;
    lock.unlock();
    Scope inside(Context::Export);
    TalvorIOS_AddToPhoto(path, callback ? saved : nullptr);
}

// No lock is held around the export, so a result arriving during it from another thread is not
// blocked.
void Book::evaluate(const char* script, bool callback) {
    std::int64_t id;
    {
        Scope inside(Context::Evaluate);
        id = TalvorIOS_WebView_Evaluate(script, callback ? evaluated : nullptr);
    }
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // The id must be positive and new even when no callback was asked for.
    check(id > 0, "an evaluation id is positive");
    check(s.usedIds.insert(id).second, "an evaluation id used before");
    if (callback) s.evaluations.emplace(id, 0);
}

// An id of 0 means the page made no request and is ignored.
void Book::pageRequest(std::int64_t id) {
    if (id == 0) return;
    auto& s = state();
    std::lock_guard lock(s.mutex);
    check(s.usedIds.insert(id).second, "a page request's id used before");
    s.pageRequests.emplace(id, 0);
}

// Uses bits 1 to 3 of which; bit 0 is ignored.
std::int64_t Book::requestIdFor(std::uint8_t which) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    const auto& order = s.requestOrder;
    // which = 6 gives (6 >> 1) % 8 = 3, the second-to-last id heard, or 7 when fewer than two were
    // heard.
    switch ((which >> 1) % 8) {
        case 0:
            return 0;
        case 1:
            return -1;
        case 2:
            return std::numeric_limits<std::int64_t>::max();
        case 3:
            return order.size() > 1 ? order[order.size() - 2] : 7;
        case 4:
            // The map is ordered, so this is the largest evaluation id.
            return s.evaluations.empty() ? 3 : s.evaluations.rbegin()->first;
        default:
            return order.empty() ? 1 : order.back();
    }
}

// Refused answers are not counted; an accepted one must name a known page request and come once.
void Book::answered(std::int64_t id, bool accepted) {
    if (!accepted) return;
    auto& s = state();
    std::lock_guard lock(s.mutex);
    check(s.pageRequests.count(id) == 1, "an answer accepted for an id that is no request");
    check(++s.answers[id] == 1, "a request answered twice");
}

void Book::channelParameter(std::uint8_t which) {
    char* value = nullptr;
    const char* expected = nullptr;
    // which % 6 chooses the getter; cases 2 and 3 check content instead of an exact text.
    switch (which % 6) {
        case 0:
            value = TalvorIOS_ChannelAgent_GetChannelID();
            expected = "channel-3";
            break;
        case 1:
            value = TalvorIOS_ChannelAgent_GetAgentID();
            expected = "agent-7";
            break;
        case 2:
            value = TalvorIOS_ChannelAgent_GetInitUrl();
            check(value != nullptr, "the init addresses");
            break;
        case 3: {
            value = TalvorIOS_ChannelAgent_GetInitData();
            // Parsed only when non-null; a null or unparsable value fails the bundle check.
            auto data = value ? talvor::json::parse(value) : std::nullopt;
            const talvor::Value* pkg = data ? data->member("pkgName") : nullptr;
            check(pkg && pkg->text() && *pkg->text() == "com.talvor.testgame",
                  "the init data names the bundle");
            break;
        }
        case 4:
            value = TalvorIOS_ChannelAgent_AliasPathMap();
            expected = "{\"a\":\"b\"}";
            break;
        default:
            value = TalvorIOS_ChannelAgent_EncryptKey();
            expected = "k3y";
            break;
    }
    // Where an exact text is expected, a null value aborts and is reported as NULL.
    if (expected)
        check(value && std::string_view(value) == expected,
              std::string("a channel parameter is ") + (value ? value : "NULL"));
    // Every getter's result is released here; free does nothing with a null pointer.
    std::free(value);
}

void Book::deviceId() {
    char* id = TalvorIOS_GetDeviceID();
    if (!id) return;  // the key store may be locked
    const std::string text(id);
    std::free(id);
    // The shape asked for is 36 characters, dashes at 8, 13, 18 and 23, and uppercase hex digits
    // everywhere else.
    bool shaped = text.size() == 36;
    for (std::size_t i = 0; shaped && i < text.size(); ++i) {
        const char c = text[i];
        shaped = (i == 8 || i == 13 || i == 18 || i == 23)
                     ? c == '-'
                     : ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
    }
    check(shaped, "a device identifier's shape: " + text);
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // The first identifier seen is kept for the life of the process and every later one must equal
    // it.
    if (!s.deviceId) s.deviceId = text;
    check(*s.deviceId == text, "the device identifier changed");
}

void Book::copyToClipboard(const char* text) {
    TalvorIOS_CopyTextToClipboard(text);
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Only valid text replaces the expectation; invalid text leaves the last one standing.
    if (validText(text)) s.clipboard = text;
}

void Book::clipboardText() {
    char* text = TalvorIOS_GetTextClipboard();
    check(text != nullptr, "the clipboard's text is never NULL");
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // After a clear the expected text is empty, so the export must then return an empty string.
    check(s.clipboard == text, "the clipboard holds what was copied last");
    std::free(text);
}

void Book::pasteboard(const std::optional<std::string>& text) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!text) {
        talvor::person::DeviceDriver::clearPasteboard();
        s.clipboard.clear();
    } else if (talvor::isValidUtf8(*text)) {
        talvor::person::DeviceDriver::setPasteboardText(*text);
        s.clipboard = *text;
    }
}

void Book::safeArea(std::uint8_t which) {
    float x = -7, y = -7, w = -7, h = -7;
    std::int32_t vw = -7, vh = -7;
    // Bits 1 to 6 of which each null one out-pointer, x through vh in order; bit 0 picks the
    // variant. which = 0x05 calls Impl2 with y null.
    const unsigned mask = which >> 1;  // which out-pointers are NULL
    auto f = [mask](float* p, unsigned bit) { return mask & (1u << bit) ? nullptr : p; };
    auto i = [mask](std::int32_t* p, unsigned bit) { return mask & (1u << bit) ? nullptr : p; };
    // Every output starts at -7, so an output the call leaves unwritten fails the non-negative
    // check.
    if (which & 1)
        TalvorIOS_ViewControllerFinder_GetSafeAreaImpl2(f(&x, 0), f(&y, 1), f(&w, 2), f(&h, 3),
                                                        i(&vw, 4), i(&vh, 5));
    else
        TalvorIOS_ViewControllerFinder_GetSafeAreaImpl(f(&x, 0), f(&y, 1), f(&w, 2), f(&h, 3),
                                                       i(&vw, 4), i(&vh, 5));
    // With any pointer nulled only the call's survival is tested.
    if (mask & 0x3f) return;
    check(std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h),
          "a safe area is finite");
    check(x >= 0 && y >= 0 && w >= 0 && h >= 0 && vw >= 0 && vh >= 0,
          "a safe area is not negative");
    // Allows one unit of slack past the view's edge.
    check(x + w <= vw + 1.0f && y + h <= vh + 1.0f, "a safe area lies inside its view");
    // Read after the call, only for finiteness.
    const ZV_EdgeInsets& in = ZV_SafeAreaInsets;
    check(std::isfinite(in.top) && std::isfinite(in.left) && std::isfinite(in.bottom) &&
              std::isfinite(in.right),
          "the insets last read are finite");
}

void Book::networkRegistrant() {
    std::lock_guard lock(state().mutex);
    state().networkThreads.insert(threadId());
}

void Book::wakeFd(int fd) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    check(fd >= 0, "no wake descriptor");
    // -2 marks no descriptor seen yet, so the first one reported is kept.
    if (s.wakeFd == -2) s.wakeFd = fd;
    check(fd == s.wakeFd, "the wake descriptor changed");
}

void Book::tapAlert(std::uint8_t which) {
    auto& s = state();
    std::unique_lock lock(s.mutex);
    const auto alert = talvor::person::UiDriver::topAlert();
    if (!alert) return;
    // which % 3: 0 and 1 press those buttons; 2 presses the third position and chooses no
    // listener.
    const std::size_t index = which % 3;
    Dialog* dialog = dialogOf(alert);
    const bool update = s.updateAlert.lock() == alert;
    // The listener is called after the alert closed, never inside the tap: chosen first.
    int chosen = -1;
    // For a confirmation, index 0 is cancel and index 1 is confirm.
    if (dialog && index < 2) chosen = dialog->slots[index];
    const int previous = dialog ? dialog->expected : -1;
    // The expected listener is set before the tap because the listener may run as soon as the
    // alert closes, after the tap and before the lock is taken again.
    if (dialog && dialog->expected < 0) dialog->expected = chosen;
    // Requires begin to have created the exit trap.
    const int exitsBefore = s.exitTrap->exits();
    lock.unlock();
    const bool tapped = talvor::person::UiDriver::tapAlertButton(index);
    lock.lock();
    // Looked up again, because dialogs may have grown while unlocked and the old pointer may be
    // stale.
    dialog = dialogOf(alert);
    // A tap that did not happen restores the earlier expectation.
    if (dialog && !tapped) dialog->expected = previous;
    if (dialog && tapped) check(previous < 0, "an alert answered twice");
    if (update && tapped && index == 0) ++s.exitsExpected;
    // Only the update alert's first button may end the process, and at most once per tap.
    check(s.exitTrap->exits() - exitsBefore <= (update && tapped && index == 0 ? 1 : 0),
          "the process ended without the update accepted");
}

void Book::checkScreen() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Off the main thread nothing is inspected.
    if (!onMain()) return;
    int alerts = 0;
    bool splash = false;
    // Any screen entry with pictures counts as the splash.
    for (const auto& w : talvor::person::UiDriver::screen()) {
        splash = splash || !w.images.empty();
    }
    // Walks each window's chain of presented controllers, counting alerts.
    for (talvor::Window* w : talvor::Window::allWindows()) {
        auto root = w->rootViewController();
        for (auto p = root ? root->presentedViewController() : nullptr; p;
             p = p->presentedViewController()) {
            if (std::dynamic_pointer_cast<talvor::AlertController>(p)) {
                ++alerts;
                check(!p->presentedViewController(), "something presented over an alert");
            }
        }
    }
    check(alerts <= 1, "two alerts at once");
    // While detached no window may exist, and nothing else is checked.
    if (!s.attached) {
        check(talvor::Window::allWindows().empty(), "windows while detached");
        return;
    }
    // Once the splash has gone it may not return within the same attach.
    if (splash) {
        check(!s.splashEnded, "the splash came back after it went");
        s.splashSeen = true;
    } else if (s.splashSeen) {
        s.splashEnded = true;
    }
    const bool pickerUp = talvor::person::PickerDriver::picker() != nullptr;
    // The portrait flag must be set whenever a picker is up.
    if (pickerUp) check(ZV_UIAPP_CONTROLLER_PORTRAIT, "a picker up without the portrait flag");
    int open = 0;
    for (std::size_t i = 0; i < kSlots; ++i) {
        const Request& p = slotOf(Family::Play, i);
        open += p.id && p.live && p.calls == 0;
    }
    check(open <= 1, "two playbacks open at once");
}

// Run after the browser closed: every tap, choice, evaluation and page request must have been
// answered, unless detach ended it.
void Book::checkSettled() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    for (const auto& d : s.dialogs) {
        // Ended dialogs and dialogs never tapped are skipped.
        if (d.ended || d.expected < 0) continue;
        check(slotOf(Family::Dialog, d.expected).calls == 1,
              "a tapped dialog's listener was not called");
    }
    for (const auto& p : s.pickers) {
        if (!p.chosen || p.slot < 0) continue;
        const Request& r = slotOf(Family::Pick, p.slot);
        if (!r.ended) check(r.calls == 1, "a chosen picture was not delivered");
    }
    // Evaluations ended by detach are exempt; all others must have been answered once.
    for (const auto& [id, calls] : s.evaluations)
        if (!s.endedEvaluations.count(id))
            check(calls == 1, "an evaluation unanswered after the browser closed");
    for (const auto& [id, settled] : s.pageRequests)
        check(settled == 1, "a page request unsettled after the browser closed");
    // The portrait flag may be set only while a picker is up.
    check(!ZV_UIAPP_CONTROLLER_PORTRAIT || talvor::person::PickerDriver::picker(),
          "the portrait flag up with no picker");
}

// Waits up to 500 × 10 ms = 5 s for open playbacks to complete, then requires it of every playback
// that began.
void Book::checkEnded() {
    auto& s = state();
    // A playback begun while detached ends on the player's thread: a bounded wait for it.
    for (int i = 0; i < 500; ++i) {
        bool open = false;
        {
            std::lock_guard lock(s.mutex);
            for (std::size_t k = 0; k < kSlots; ++k) {
                const Request& r = slotOf(Family::Play, k);
                open = open || (r.id && r.live && r.calls == 0);
            }
        }
        if (!open) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // After the wait, every live playback must have completed once.
    std::lock_guard lock(s.mutex);
    for (std::size_t k = 0; k < kSlots; ++k) {
        const Request& r = slotOf(Family::Play, k);
        if (r.id && r.live) check(r.calls == 1, "a playback that began never completed");
    }
    check(talvor::Window::allWindows().empty(), "windows left at the end");
    check(!ZV_UIAPP_CONTROLLER_PORTRAIT, "the portrait flag left up");
    check(s.exitTrap->exits() == s.exitsExpected, "the process ended unasked");
}

void Book::checkProcess() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    const std::size_t threads = entries("/proc/self/task"), fds = entries("/proc/self/fd");
    // The first run only records the baseline and checks nothing.
    if (s.runs++ == 0) {
        s.baseThreads = threads;
        s.baseFds = fds;
        return;
    }
    // Some are made at first use (the SDK's worker, a player's thread): a margin, never growth.
    check(threads <= s.baseThreads + 8, "threads grow from run to run: " + std::to_string(threads) +
                                            " after " + std::to_string(s.baseThreads));
    // A baseline of 10 threads and 20 descriptors allows up to 18 threads and 36 descriptors on
    // later runs.
    check(fds <= s.baseFds + 16, "descriptors grow from run to run: " + std::to_string(fds) +
                                     " after " + std::to_string(s.baseFds));
}

}  // namespace abigame
