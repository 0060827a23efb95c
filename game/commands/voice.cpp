// The voice family: record a message, stop to receive its AMR file, play it back with a
// completion, stop playback. The console stands in for the speaker, the microphone (which hears
// the bundle's voice/hello.wav) and the user answering the microphone permission prompt.
#include <cstdlib>
#include <string>

#include "game/Commands.h"
#include "platform/bundle/Bundle.h"
#include "platform/person/AudioDriver.h"
#include "plugin/include/TalvorIOS.h"

namespace {

// The path of the last recording delivered, for "play" without an argument.
std::string& lastRecording() {
    // Heap-allocated and never destroyed, so the string still exists during static destruction and
    // from any late callback.
    static auto* path = new std::string;
    return *path;
}

// Prints a play-complete callback line with no values each time playback reports its end.
void onPlayComplete() {
    game::printCallback("play-complete", {});
}

const bool registered = [] {
    // At startup priority 400 the microphone is given the bundle's clip. When feeding fails, the
    // recorder hears silence and the line says which file was missing.
    game::registerStartup(400, [] {
        const std::string clip = talvor::Bundle::mainBundle()->bundlePath() + "/voice/hello.wav";
        if (!talvor::person::AudioDriver::feedMicrophoneWav(clip)) {
            game::print("microphone: silence (no " + clip + ")");
        }
    });
    game::registerCommand(
        {"voice", "record-start", "", "calls TalvorIOS_AudioRecorder_Start", [](const game::Args&) {
             // The tour starts recording, grants the permission prompt, then starts again. The
             // printed result lets both attempts be compared.
             const bool started = TalvorIOS_AudioRecorder_Start();
             game::print(std::string("= record-start ") + (started ? "true" : "false"));
             return true;
         }});
    game::registerCommand({"voice", "record-stop", "",
                           "prints the AMR path TalvorIOS_AudioRecorder_Stop gives",
                           [](const game::Args&) {
                               // The code owns the returned buffer and releases it with std::free.
                               // The copy into lastRecording therefore has to happen before that.
                               char* path = TalvorIOS_AudioRecorder_Stop();
                               game::print("= record-stop " + game::quote(path));
                               // A null or empty result leaves the previous recording in place, so
                               // a bare play still replays the last good one.
                               if (path != nullptr && *path != '\0') lastRecording() = path;
                               std::free(path);
                               return true;
                           }});
    game::registerCommand({"voice", "play", "[PATH]",
                           "calls TalvorIOS_AudioPlayer_Play (default: the last recording); "
                           "prints play-complete when it ends",
                           [](const game::Args& args) {
                               const char* path =
                                   args.empty() ? lastRecording().c_str() : game::arg(args, 0);
                               const bool started =
                                   TalvorIOS_AudioPlayer_Play(path, onPlayComplete);
                               // Prints only whether playback started; the end arrives separately
                               // as play-complete.
                               game::print(std::string("= play ") + (started ? "true" : "false"));
                               return true;
                           }});
    game::registerCommand(
        {"voice", "play-stop", "", "calls TalvorIOS_AudioPlayer_Stop", [](const game::Args&) {
             // Stopping playback is expected to end with play-complete, which the tour waits up to
             // a second for.
             TalvorIOS_AudioPlayer_Stop();
             return true;
         }});
    game::registerCommand(
        {"voice", "mic-permission", "grant|deny",
         "answers the microphone permission prompt as the user", [](const game::Args& args) {
             // Only the first argument is checked, and it must be grant or deny.
             if (args.empty() || (args[0] != "grant" && args[0] != "deny")) {
                 return false;
             }
             const bool answered =
                 talvor::person::AudioDriver::answerPermissionPrompt(args[0] == "grant");
             game::print(std::string("= mic-permission ") +
                         (answered ? "answered" : "no prompt showing"));
             return true;
         }});
    game::registerTour(
        400, "voice",
        {"record-start", "mic-permission grant", "record-start", "sleep 1800", "record-stop",
         "play", "wait play-complete 5000", "play", "play-stop", "wait play-complete 1000"});
    // Reaching here means every registration in this family has been made.
    return true;
}();

}  // namespace
