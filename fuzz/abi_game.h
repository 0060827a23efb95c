// The game of the ABI fuzz target: its callbacks and the books it keeps of what it asked and what
// came back, and the promises of TalvorIOS.h checked against them. A broken promise is reported
// (on the descriptor set at start) and aborts, which libFuzzer takes for a finding.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/dispatch/Clock.h"
#include "platform/system/Geometry.h"

namespace abigame {

void setReportDescriptor(int fd);
void report(const std::string& line);
// Reports every callback as it arrives (with the steps: TALVOR_ABI_TRACE).
void setTrace(bool on);
void traceLine(const std::string& line);
// Aborts with `what` unless `ok`.
void check(bool ok, const std::string& what);
void check(bool ok, const char* what);

// What the main thread is inside of while a callback arrives.
enum class Context { Pump, Init, Export, Show, Evaluate };
class Scope {
  public:
    explicit Scope(Context context);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    Context context_;
};

// Callbacks whose arguments say which request they answer, or that have one slot only.
void initialised(bool ok);
void loggedIn(const char* json);
void loggedOut();
void paid(bool flag, const char* text);
void reserved(const char* json);
void networkState(std::int32_t state, const char* name);
void pageMessage(const char* text, const char* pageUrl);
void pageRequested(std::int64_t id, const char* name, const char* argumentsJson,
                   const char* pageUrl);

class Book {
  public:
    // Called with the big avatar's path at each pick.
    static void setAvatarObserver(std::function<void(const std::string&)> observer);

    void begin();
    void attached();
    void detached();
    bool isAttached() const;
    void stepStarts(const char* name);

    // The game's calls, made here so that what they asked is on the books.
    void showMessage(const char* title, const char* message, const char* button,
                     std::uint8_t listener);
    void showConfirm(const char* title, const char* message, const char* confirm,
                     const char* cancel, std::uint8_t listeners);
    void updatePrompt(const char* json);
    void play(const char* path, std::uint8_t completion, talvor::Clock::time_point now,
              std::optional<talvor::Clock::duration> length);
    void pick(bool camera, std::int32_t width, std::int32_t height, std::uint8_t callback);
    void requestPhotoPurview(std::uint8_t callback);
    void addToPhoto(const char* path, bool callback);
    void evaluate(const char* script, bool callback);
    void answered(std::int64_t id, bool accepted);
    std::int64_t requestIdFor(std::uint8_t which);
    void channelParameter(std::uint8_t which);
    void deviceId();
    void copyToClipboard(const char* text);
    void clipboardText();
    void pasteboard(const std::optional<std::string>& text);
    void safeArea(std::uint8_t which);
    void networkRegistrant();
    void wakeFd(int fd);

    // The person's actions that the books follow.
    void tapAlert(std::uint8_t which);
    void choose(const std::string& path, const std::optional<talvor::Rect>& crop);
    void pageRequest(std::int64_t id);

    // A playback that should have run out by `now` has not been heard of yet.
    bool playbackDue(talvor::Clock::time_point now);

    // After every step: the screen as the model has it.
    void checkScreen();
    // Once the browser closed and time passed: every tap, pick, evaluation and page request was
    // answered exactly once.
    void checkSettled();
    // After the last detach: nothing is left open.
    void checkEnded();
    // After each run: the process holds no more threads or descriptors than runs before it.
    void checkProcess();
};

Book& book();

}  // namespace abigame
