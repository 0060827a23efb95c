// The kit's C exports: each checks its arguments and the moment once, acts through the platform's
// person drivers, and runs what the action made due before it returns.
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TalvorIOSTesting.h"
#include "platform/audio/AudioSession.h"
#include "platform/foundation/FileSystem.h"
#include "platform/person/AudioDriver.h"
#include "platform/person/DeviceDriver.h"
#include "platform/person/NetworkDriver.h"
#include "platform/person/PictureDriver.h"
#include "platform/person/ScreenDriver.h"
#include "platform/person/TouchDriver.h"
#include "platform/person/UiDriver.h"
#include "platform/person/WebDriver.h"
#include "platform/ui/PhotoLibrary.h"
#include "plugin/channel/CBridge.h"
#include "testkit/KitAgent.h"
#include "testkit/KitScreen.h"
#include "testkit/KitSession.h"

using talvor::bridge::guard;
using talvor::bridge::textArg;
using namespace talvor::testing;
using namespace talvor::person;

namespace {

// A day in milliseconds (86,400,000), the upper bound for every time argument.
constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;

std::string dump(const nlohmann::json& value) {
    // Compact output; invalid UTF-8 becomes a replacement character instead of throwing.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

char* copyOut(const std::string& text) {
    return AutonomousStringCopy(text.c_str());
}

char* errorJson(const std::string& why) {
    return copyOut(dump({{"error", why}}));
}

// A refusal: one log line, false.
bool refuse(const std::string& line) {
    kit::log(line);
    return false;
}

// A text argument; absent (logged) for NULL or text that is not UTF-8.
talvor::Text textParameter(const char* what, const char* name, const char* given) {
    auto text = textArg(given);
    // Logs and returns the absent Text, so each caller only has to test it and return false.
    if (!text) kit::log(std::string(what) + " does nothing: " + name + " is NULL or not UTF-8");
    return text;
}

// A person's action: when it acted, what it made due runs now.
bool acted(bool done) {
    // On success runs kit::settle, so timers and callbacks the action made due have run before the
    // export returns; a failed action runs nothing.
    if (done) kit::settle();
    return done;
}

// What the page's promises heard, by request id.
std::map<std::int64_t, nlohmann::json>& settledRequests() {
    // Filled by the callback from listenToRequests and read by PageAnswer; entries stay for the
    // rest of the process.
    static std::map<std::int64_t, nlohmann::json> settled;
    return settled;
}

void listenToRequests() {
    WebDriver::onRequestSettled([](std::int64_t id, bool success, const std::string& text) {
        nlohmann::json answer = {{"resolved", success}};
        if (success)
            answer["value"] = nlohmann::json::parse(text, nullptr, false);
        else
            answer["error"] = text;
        // A later answer for the same id replaces the earlier one.
        settledRequests()[id] = std::move(answer);
    });
}

bool agentReady(const char* what) {
    if (!kit::ready(what)) return false;
    // configured() is null unless the bundle's agent is this class, so agent exports refuse
    // otherwise.
    if (TalvorTestAgent::configured()) return true;
    return refuse(std::string(what) +
                  " does nothing: the bundle's channel agent is not TalvorTestAgent "
                  "(Talvor_ChannelAgent in channel_info.plist)");
}

bool milliseconds(const char* what, std::int64_t value) {
    // Both ends are allowed: 0 and 86,400,000 pass, -1 and 86,400,001 are refused.
    if (value >= 0 && value <= kDayMs) return true;
    return refuse(std::string(what) + " does nothing: " + std::to_string(value) +
                  " ms is not between 0 and a day");
}

}  // namespace

extern "C" {

bool TalvorIOSTesting_UseVirtualClock(void) {
    return guard(__func__, false, [] { return kit::useVirtualClock(); });
}

bool TalvorIOSTesting_Advance(int64_t ms) {
    return guard(__func__, false, [&] {
        // The attach check comes first, so a call from the wrong thread or backend logs that
        // reason rather than the range.
        if (!kit::ready("Advance") || !milliseconds("Advance", ms)) return false;
        if (!kit::hasVirtualClock())
            return refuse("Advance does nothing: no virtual clock (UseVirtualClock before attach)");
        kit::advance(ms);
        return true;
    });
}

bool TalvorIOSTesting_RunUntilIdle(int64_t limitMs) {
    return guard(__func__, false, [&] {
        if (!kit::ready("RunUntilIdle") || !milliseconds("RunUntilIdle", limitMs)) return false;
        if (!kit::hasVirtualClock())
            return refuse(
                "RunUntilIdle does nothing: no virtual clock (UseVirtualClock before attach)");
        // A true result means the loop went idle within the limit; otherwise the clock has still
        // moved by the whole limit.
        if (kit::runUntilIdle(limitMs)) return true;
        return refuse("RunUntilIdle: timers still due after " + std::to_string(limitMs) + " ms");
    });
}

char* TalvorIOSTesting_Screen(void) {
    return guard<char*>(__func__, nullptr, [] {
        if (!kit::ready("Screen")) return errorJson("not attached on the headless backend");
        return copyOut(kit::screenJson());
    });
}

char* TalvorIOSTesting_OpenedAddresses(void) {
    return guard<char*>(__func__, nullptr, [] {
        if (!kit::ready("OpenedAddresses"))
            return errorJson("not attached on the headless backend");
        return copyOut(dump(UiDriver::openedAddresses()));
    });
}

bool TalvorIOSTesting_Tap(const char* title) {
    return guard(__func__, false, [&] {
        if (!kit::ready("Tap")) return false;
        const auto caption = textParameter("Tap", "the title", title);
        if (!caption) return false;
        // Alert buttons are tried first, so an alert button and a screen button with the same
        // title resolve to the alert.
        if (UiDriver::tapAlertButton(*caption) || TouchDriver::tapButton(*caption))
            return acted(true);
        return refuse("Tap does nothing: no button \"" + *caption + "\" on screen");
    });
}

bool TalvorIOSTesting_Rotate(int32_t orientation) {
    return guard(__func__, false, [&] {
        if (!kit::ready("Rotate")) return false;
        // Only 1 to 4 are cast to InterfaceOrientation; anything else is refused before the cast.
        if (orientation < 1 || orientation > 4)
            return refuse("Rotate does nothing: " + std::to_string(orientation) +
                          " is no orientation (1 to 4)");
        ScreenDriver::rotate(static_cast<talvor::InterfaceOrientation>(orientation));
        return acted(true);
    });
}

bool TalvorIOSTesting_ChoosePicture(const char* path, double x, double y, double width,
                                    double height) {
    return guard(__func__, false, [&] {
        if (!kit::ready("ChoosePicture")) return false;
        const auto file = textParameter("ChoosePicture", "the path", path);
        if (!file) return false;
        std::optional<talvor::Rect> crop;
        // A crop is used only when both width and height are positive; zero, negative or NaN sizes
        // mean the whole picture.
        if (width > 0 && height > 0) {
            // NaN and infinity in x or y would pass the size test, so every value is checked here.
            if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) ||
                !std::isfinite(height))
                return refuse("ChoosePicture does nothing: the crop is not finite");
            crop = talvor::Rect{{x, y}, {width, height}};
        }
        std::string error;
        // The driver fills error on failure, and its text goes into the log line.
        if (!PickerDriver::choose(*file, crop, &error))
            return refuse("ChoosePicture does nothing: " + error);
        return acted(true);
    });
}

bool TalvorIOSTesting_CancelPicker(void) {
    return guard(__func__, false, [] {
        if (!kit::ready("CancelPicker")) return false;
        if (!PickerDriver::cancel())
            return refuse("CancelPicker does nothing: no picker on screen");
        return acted(true);
    });
}

bool TalvorIOSTesting_AnswerPermission(const char* kind, bool allow) {
    return guard(__func__, false, [&] {
        if (!kit::ready("AnswerPermission")) return false;
        const auto which = textParameter("AnswerPermission", "the kind", kind);
        if (!which) return false;
        bool answered = false;
        // Kinds match exactly: "Photos" or "mic" are refused.
        if (*which == "photos")
            answered = PhotoDriver::answerPermission(allow);
        else if (*which == "microphone")
            answered = AudioDriver::answerPermissionPrompt(allow);
        else
            return refuse("AnswerPermission does nothing: \"" + *which +
                          "\" is neither photos nor microphone");
        if (!answered)
            return refuse("AnswerPermission does nothing: no " + *which + " prompt on screen");
        return acted(true);
    });
}

bool TalvorIOSTesting_PresetPermission(const char* kind, const char* answer) {
    return guard(__func__, false, [&] {
        if (!kit::ready("PresetPermission")) return false;
        const auto which = textParameter("PresetPermission", "the kind", kind);
        const auto how = textParameter("PresetPermission", "the answer", answer);
        if (!which || !how) return false;
        // The answer is checked before the kind; "ask" maps to the not-yet-determined status for
        // either kind.
        if (*how != "allow" && *how != "deny" && *how != "ask")
            return refuse("PresetPermission does nothing: \"" + *how +
                          "\" is none of allow, deny, ask");
        if (*which == "photos") {
            using talvor::PHAuthorizationStatus;
            PhotoDriver::setAuthorizationStatus(*how == "allow" ? PHAuthorizationStatus::Authorized
                                                : *how == "deny"
                                                    ? PHAuthorizationStatus::Denied
                                                    : PHAuthorizationStatus::NotDetermined);
        } else if (*which == "microphone") {
            using talvor::AudioSessionRecordPermission;
            AudioDriver::setRecordPermission(*how == "allow" ? AudioSessionRecordPermission::Granted
                                             : *how == "deny"
                                                 ? AudioSessionRecordPermission::Denied
                                                 : AudioSessionRecordPermission::Undetermined);
        } else {
            return refuse("PresetPermission does nothing: \"" + *which +
                          "\" is neither photos nor microphone");
        }
        // Only a stored status changes, so nothing is settled and the call returns at once.
        return true;
    });
}

bool TalvorIOSTesting_SetNetwork(const char* kind) {
    return guard(__func__, false, [&] {
        if (!kit::ready("SetNetwork")) return false;
        const auto which = textParameter("SetNetwork", "the kind", kind);
        if (!which) return false;
        using Connection = NetworkDriver::Connection;
        std::optional<Connection> connection;
        // The three tests are independent; a kind matching none leaves connection empty and is
        // refused.
        if (*which == "wifi") connection = Connection::Wifi;
        if (*which == "cellular") connection = Connection::Cellular;
        if (*which == "none") connection = Connection::None;
        if (!connection)
            return refuse("SetNetwork does nothing: \"" + *which +
                          "\" is none of wifi, cellular, none");
        NetworkDriver::connect(*connection);
        return acted(true);
    });
}

bool TalvorIOSTesting_SetClipboard(const char* text) {
    return guard(__func__, false, [&] {
        if (!kit::ready("SetClipboard")) return false;
        auto value = textParameter("SetClipboard", "the text", text);
        if (!value) return false;
        // Like PresetPermission, this sets state only and runs no settle.
        DeviceDriver::setPasteboardText(std::move(*value));
        return true;
    });
}

bool TalvorIOSTesting_FeedMicrophone(const char* path) {
    return guard(__func__, false, [&] {
        if (!kit::ready("FeedMicrophone")) return false;
        const auto file = textParameter("FeedMicrophone", "the path", path);
        if (!file) return false;
        // The suffix test is case-sensitive: "voice.wav" goes to the WAV reader, "voice.WAV" and
        // any other name are read as raw samples.
        if (file->size() >= 4 && file->compare(file->size() - 4, 4, ".wav") == 0) {
            if (!AudioDriver::feedMicrophoneWav(*file))
                return refuse("FeedMicrophone does nothing: " + *file + " is no readable WAV");
            return true;
        }
        if (!AudioDriver::feedMicrophoneRaw(*file))
            return refuse("FeedMicrophone does nothing: cannot read " + *file);
        return true;
    });
}

char* TalvorIOSTesting_Speaker(const char* rawPath, bool clear) {
    return guard<char*>(__func__, nullptr, [&] {
        if (!kit::ready("Speaker")) return errorJson("not attached on the headless backend");
        // Taken before any clearing, so the written file and the returned counts describe the same
        // samples.
        const auto played = AudioDriver::speakerOutput();
        // A NULL path means no file is written; only the counts are returned.
        if (rawPath) {
            const auto path = textParameter("Speaker", "the path", rawPath);
            if (!path) return errorJson("the path is not UTF-8");
            std::string bytes;
            bytes.reserve(played.samples.size() * 2);
            // Each 16-bit sample is written low byte first: -2 is 0xFFFE, giving bytes FE FF.
            for (std::int16_t sample : played.samples) {
                const auto u = static_cast<std::uint16_t>(sample);
                bytes.push_back(static_cast<char>(u & 0xff));
                bytes.push_back(static_cast<char>(u >> 8));
            }
            if (!talvor::fs::writeFileAtomically(*path, bytes)) {
                kit::log("Speaker: cannot write " + *path);
                return errorJson("cannot write " + *path);
            }
        }
        // Clearing comes after the write, so a failed write returns early and leaves the speaker's
        // samples in place.
        if (clear) AudioDriver::clearSpeaker();
        // Frames are samples per channel: 960 samples in 2 channels give 480; zero channels gives
        // 0 instead of dividing by zero.
        const auto frames = played.channels > 0 ? played.samples.size() / played.channels : 0;
        return copyOut(dump({{"sampleRate", played.sampleRate},
                             {"channels", played.channels},
                             {"frames", frames}}));
    });
}

bool TalvorIOSTesting_PageLoad(const char* title) {
    return guard(__func__, false, [&] {
        if (!kit::ready("PageLoad")) return false;
        std::optional<std::string> pageTitle;
        // A NULL title is allowed and passes an empty optional; a non-UTF-8 title is refused.
        if (title) {
            pageTitle = textParameter("PageLoad", "the title", title);
            if (!pageTitle) return false;
        }
        // finished is reached only when a load has started, because of the short-circuit.
        if (!WebDriver::started() || !WebDriver::finished(pageTitle))
            return refuse("PageLoad does nothing: the browser is not loading a page");
        return acted(true);
    });
}

bool TalvorIOSTesting_PagePost(const char* text) {
    return guard(__func__, false, [&] {
        if (!kit::ready("PagePost")) return false;
        const auto message = textParameter("PagePost", "the text", text);
        if (!message) return false;
        if (!WebDriver::post(*message)) return refuse("PagePost does nothing: no page on screen");
        return acted(true);
    });
}

int64_t TalvorIOSTesting_PageRequest(const char* name, const char* argumentsJson) {
    return guard<int64_t>(__func__, 0, [&] {
        if (!kit::ready("PageRequest")) return std::int64_t{0};
        const auto request = textParameter("PageRequest", "the name", name);
        const auto arguments = textParameter("PageRequest", "the arguments", argumentsJson);
        if (!request || !arguments) return std::int64_t{0};
        // Registers the settle callback before the request, so an answer arriving during this
        // call's settle is caught.
        listenToRequests();
        const std::int64_t id = WebDriver::request(*request, *arguments);
        // Id 0 is the refusal value both here and when guard's fallback is used, so callers treat
        // 0 as no request.
        if (id == 0) {
            refuse("PageRequest does nothing: no page on screen, or the arguments are no array");
            return id;
        }
        // The settle may already deliver the answer, so PageAnswer can succeed right after this
        // returns.
        acted(true);
        return id;
    });
}

char* TalvorIOSTesting_PageAnswer(int64_t requestId) {
    return guard<char*>(__func__, nullptr, [&]() -> char* {
        if (!kit::ready("PageAnswer")) return nullptr;
        const auto& settled = settledRequests();
        const auto it = settled.find(requestId);
        // Null both for an unknown id and for a request not yet answered; a settled answer is
        // returned again on every call.
        if (it == settled.end()) return nullptr;
        // The object is {"resolved": true, "value": ...} or {"resolved": false, "error": text}.
        return copyOut(dump(it->second));
    });
}

bool TalvorIOSTesting_PageOpenLink(const char* url) {
    return guard(__func__, false, [&] {
        if (!kit::ready("PageOpenLink")) return false;
        const auto address = textParameter("PageOpenLink", "the address", url);
        if (!address) return false;
        if (!WebDriver::clickLink(*address))
            return refuse("PageOpenLink does nothing: no page on screen, or \"" + *address +
                          "\" is no address");
        return acted(true);
    });
}

bool TalvorIOSTesting_PageBack(void) {
    return guard(__func__, false, [] {
        if (!kit::ready("PageBack")) return false;
        if (!WebDriver::swipe()) return refuse("PageBack does nothing: no page to go back from");
        return acted(true);
    });
}

bool TalvorIOSTesting_CloseBrowser(void) {
    return guard(__func__, false, [] {
        if (!kit::ready("CloseBrowser")) return false;
        // The in-app web view is closed by tapping its "back" button; only when there is none, or
        // the tap fails, is the system browser tried.
        if (WebDriver::webView() && TouchDriver::tapButton("back")) return acted(true);
        if (UiDriver::closeSystemBrowser()) return acted(true);
        return refuse("CloseBrowser does nothing: no browser on screen");
    });
}

bool TalvorIOSTesting_Agent_LoginAs(const char* uid, const char* name, const char* token) {
    return guard(__func__, false, [&] {
        if (!agentReady("Agent_LoginAs")) return false;
        const auto u = textParameter("Agent_LoginAs", "the uid", uid);
        const auto n = textParameter("Agent_LoginAs", "the name", name);
        const auto t = textParameter("Agent_LoginAs", "the token", token);
        if (!u || !n || !t) return false;
        auto& answers = TalvorTestAgent::answers();
        answers.uid = *u;
        answers.name = *n;
        answers.token = *t;
        // Setting a login also clears an earlier RefuseLogin, so the next login is answered.
        answers.refuseLogin = false;
        return true;
    });
}

bool TalvorIOSTesting_Agent_RefuseLogin(bool refuse) {
    return guard(__func__, false, [&] {
        if (!agentReady("Agent_RefuseLogin")) return false;
        TalvorTestAgent::answers().refuseLogin = refuse;
        return true;
    });
}

bool TalvorIOSTesting_Agent_PayResult(bool success, const char* message) {
    return guard(__func__, false, [&] {
        if (!agentReady("Agent_PayResult")) return false;
        // An absent message stays absent, so a NULL message clears one set before.
        talvor::Text text;
        if (message) {
            text = textParameter("Agent_PayResult", "the message", message);
            if (!text) return false;
        }
        auto& answers = TalvorTestAgent::answers();
        answers.paySucceeds = success;
        answers.payMessage = text;
        return true;
    });
}

bool TalvorIOSTesting_Agent_Delay(int64_t ms) {
    return guard(__func__, false, [&] {
        if (!agentReady("Agent_Delay") || !milliseconds("Agent_Delay", ms)) return false;
        // Applies only to answers scheduled after this call; ones already waiting keep their
        // delay.
        TalvorTestAgent::answers().delay = std::chrono::milliseconds(ms);
        return true;
    });
}

bool TalvorIOSTesting_Agent_UserCentreLogout(void) {
    return guard(__func__, false, [] {
        if (!agentReady("Agent_UserCentreLogout")) return false;
        TalvorTestAgent::userCentreLogout();
        // With a delay of 0 the logout is due at once and this settle can deliver it before
        // returning; a longer delay leaves it for Advance or RunUntilIdle.
        return acted(true);
    });
}

bool TalvorIOSTesting_Agent_Reset(void) {
    return guard(__func__, false, [] {
        if (!agentReady("Agent_Reset")) return false;
        // Restores the default answers and empties the call list, but keeps the configured agent.
        TalvorTestAgent::reset();
        return true;
    });
}

char* TalvorIOSTesting_Agent_Calls(void) {
    return guard<char*>(__func__, nullptr, []() -> char* {
        if (!agentReady("Agent_Calls")) return nullptr;
        // The JSON array of recorded calls in order, each {"call", "argument"}.
        return copyOut(dump(TalvorTestAgent::calls()));
    });
}

}  // extern "C"
