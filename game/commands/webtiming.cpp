// Timing of the page channel, for bench/run_page_channel_bench.sh: the game measures what its
// own callbacks see. Messages carry the page's wall clock (milliseconds, as the page's
// performance clock gives it) and are compared with the game's on arrival; evaluations are
// timed from the call to their callback, one after another.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/Commands.h"
#include "plugin/include/TalvorIOS.h"

namespace {

using Clock = std::chrono::steady_clock;

// Wall-clock milliseconds since the Unix epoch, the same scale as the page's
// performance.timeOrigin + performance.now(), so the two can be subtracted; the steady Clock has
// no such common origin.
double wallMilliseconds() {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

// State of the single run in progress, shared by both commands and their callbacks; each command
// replaces it with a fresh Timing before it starts.
struct Timing {
    std::vector<double> samples;  // milliseconds
    std::size_t wanted = 0;
    // Page stamp of the first message recorded; with lastArrived it spans the run for the rate.
    double firstSent = 0;
    double lastArrived = 0;
    // Set just before each evaluation starts, read by its callback.
    Clock::time_point started;
    int64_t evaluation = 0;
};

// Allocated once and never freed, so no exit-time destructor ever runs on it.
Timing& timing() {
    static auto* t = new Timing;
    return *t;
}

// Takes the samples by value so that sorting leaves the caller's vector alone. Quantile q picks
// index floor(q × size), capped at the last: with 10 samples the median is index 5 and p99 is
// index 9, the largest.
std::string figures(std::vector<double> samples) {
    if (samples.empty()) return "no samples";
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        return samples[std::min(samples.size() - 1, static_cast<std::size_t>(q * samples.size()))];
    };
    char line[96];
    std::snprintf(line, sizeof line, "median %.3f ms p99 %.3f ms", at(0.5), at(0.99));
    return line;
}

void onTimedMessage(const char* text, const char*) {
    Timing& t = timing();
    // Arrival is read before anything else, so parsing is not counted in the latency.
    const double arrived = wallMilliseconds();
    // Only messages starting with 't' are timed; the number after the 't' is the page's send
    // stamp.
    if (!text || text[0] != 't') return;
    const double sent = std::strtod(text + 1, nullptr);
    if (t.samples.empty()) t.firstSent = sent;
    t.samples.push_back(arrived - sent);
    t.lastArrived = arrived;
}

void evaluateNext();

// Records one round trip and only then starts the next, so evaluations never overlap and each
// sample times a single call.
void onTimedEvaluation(int64_t, const char*, const char*) {
    Timing& t = timing();
    t.samples.push_back(
        std::chrono::duration<double, std::milli>(Clock::now() - t.started).count());
    if (t.samples.size() < t.wanted) evaluateNext();
}

void evaluateNext() {
    timing().started = Clock::now();
    TalvorIOS_WebView_Evaluate("1", onTimedEvaluation);
}

// Accepts whole numbers from 1 to 1000000 only. A missing argument reads as -1, and NaN fails both
// comparisons. The cast round trip rejects fractions: 2.5 becomes 2, and 2.0 != 2.5.
bool countArg(const game::Args& args, std::size_t i, std::size_t& out) {
    const double n = game::numberArg(args, i, -1);
    if (!(n >= 1 && n <= 1000000) || n != static_cast<double>(static_cast<std::size_t>(n)))
        return false;
    out = static_cast<std::size_t>(n);
    return true;
}

const bool registered = [] {
    game::registerCommand(
        {"web", "web-time-messages", "N GAP_MS",
         "the page on screen posts N timed messages GAP_MS apart (0: in one loop); prints their "
         "latency and throughput",
         [](const game::Args& args) {
             std::size_t n = 0, gap = 0;
             if (args.size() != 2 || !countArg(args, 0, n)) return false;
             const double g = game::numberArg(args, 1, -1);
             // The gap may be 0 to 1000 and is truncated: 2.7 gives 2 ms.
             if (!(g >= 0 && g <= 1000)) return false;
             gap = static_cast<std::size_t>(g);
             // Reset before the callback is installed, so no earlier run's samples count toward
             // this one.
             timing() = Timing{};
             timing().wanted = n;
             TalvorIOS_WebView_SetMessageCallback(onTimedMessage);
             const std::string stamp =
                 "talvor.postMessage('t' + (performance.timeOrigin + "
                 "performance.now()))";
             // With gap 0, all N posts happen in one page loop; otherwise each send schedules the
             // next with setTimeout until N have gone. Both scripts evaluate to 1.
             const std::string script =
                 gap == 0 ? "for (let i = 0; i < " + std::to_string(n) + "; ++i) " + stamp + "; 1"
                          : "(() => { let i = 0; const send = () => { " + stamp + "; if (++i < " +
                                std::to_string(n) + ") setTimeout(send, " + std::to_string(gap) +
                                "); }; send(); return 1; })()";
             TalvorIOS_WebView_Evaluate(script.c_str(), nullptr);
             game::holdUntil(
                 [] {
                     Timing& t = timing();
                     if (t.samples.size() < t.wanted) return false;
                     // The rate spans the first page stamp to the last arrival: 100 messages over
                     // 500 ms give 200 messages/s. A zero span prints 0 instead of dividing.
                     const double seconds = (t.lastArrived - t.firstSent) / 1000;
                     char rate[64];
                     std::snprintf(rate, sizeof rate, " %.0f messages/s",
                                   seconds > 0 ? t.samples.size() / seconds : 0.0);
                     game::print("= web-time-messages " + std::to_string(t.samples.size()) + " " +
                                 figures(t.samples) + rate);
                     return true;
                 },
                 std::chrono::milliseconds(120000), "timed messages");
             return true;
         }});
    game::registerCommand(
        {"web", "web-time-eval", "N",
         "evaluates \"1\" in the page N times, one after another; prints the round trip",
         [](const game::Args& args) {
             std::size_t n = 0;
             if (args.size() != 1 || !countArg(args, 0, n)) return false;
             timing() = Timing{};
             timing().wanted = n;
             evaluateNext();
             game::holdUntil(
                 [] {
                     Timing& t = timing();
                     if (t.samples.size() < t.wanted) return false;
                     game::print("= web-time-eval " + std::to_string(t.samples.size()) + " " +
                                 figures(t.samples));
                     return true;
                 },
                 std::chrono::milliseconds(120000), "timed evaluations");
             return true;
         }});
    return true;
}();

}  // namespace
