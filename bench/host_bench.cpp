// The plugin pumped by an engine that owns its loop, through the C exports alone:
//  - IdlePump: one TalvorIOS_Host_Pump when nothing is due (median of repetitions), on the
//    backend TALVOR_BACKEND names (bench/run_host_bench.sh runs it headless and on the desktop);
//  - --click N (desktop): N confirmations, each clicked with xdotool while a 60 Hz loop pumps,
//    an xmessage window standing for the engine's; the time from starting the click to the
//    game's callback, median and worst.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TalvorIOS.h"

namespace {

// A private app home for the run, so that no real one is touched.
void privateHome() {
    static char folder[] = "/tmp/talvor-host-bench-XXXXXX";
    if (::mkdtemp(folder) != nullptr) ::setenv("TALVOR_HOME", folder, 1);
}

void IdlePump(benchmark::State& state) {
    // Anything the launch left to do runs first: what is measured is a pump with nothing due.
    for (int i = 0; i < 200 && TalvorIOS_Host_Pump() == 0; ++i) {
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(TalvorIOS_Host_Pump());
    const char* backend = std::getenv("TALVOR_BACKEND");
    state.SetLabel(backend != nullptr ? backend : "headless");
}
BENCHMARK(IdlePump)->Repetitions(9)->ReportAggregatesOnly(true);

using Clock = std::chrono::steady_clock;

std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

std::string awaitWindow(const std::string& pattern) {
    std::string id;
    for (int i = 0; i < 300 && id.empty(); ++i) {
        std::istringstream(
            run("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null")) >>
            id;
        if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return id;
}

std::atomic<bool> answered{false};
Clock::time_point answeredAt;
void onAnswer() {
    answeredAt = Clock::now();
    answered = true;
}

// 60 Hz frames, each a pump, until answered or `limit`.
void frames(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    auto frame = Clock::now();
    while (!answered && Clock::now() < deadline) {
        TalvorIOS_Host_Pump();
        frame += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(frame);
    }
}

// One confirmation clicked from another thread; microseconds from the start of the click to the
// callback, or -1.
long clickOnce(int serial) {
    answered = false;
    // A title of its own: the previous dialog may still be leaving the display.
    const std::string title = "Bench " + std::to_string(serial);
    TalvorIOS_DialogManager_ShowConfirm(title.c_str(), "The pointer answers.", "Leave", onAnswer,
                                        "Stay", onAnswer);
    Clock::time_point clickedAt;
    std::atomic<bool> clicked{false};
    std::thread person([&] {
        const std::string id = awaitWindow("^" + title + "$");
        if (id.empty()) return;
        std::istringstream shell(run("xdotool getwindowgeometry --shell " + id));
        int x = 0, y = 0, w = 0, h = 0;
        for (std::string line; std::getline(shell, line);) {
            if (line.rfind("X=", 0) == 0) x = std::atoi(line.c_str() + 2);
            if (line.rfind("Y=", 0) == 0) y = std::atoi(line.c_str() + 2);
            if (line.rfind("WIDTH=", 0) == 0) w = std::atoi(line.c_str() + 6);
            if (line.rfind("HEIGHT=", 0) == 0) h = std::atoi(line.c_str() + 7);
        }
        // Timed from the start of the clicking process: its own start-up and the pointer's move
        // are counted in, so the figure is an upper bound.
        clickedAt = Clock::now();
        run("xdotool mousemove --sync " + std::to_string(x + w / 4) + " " +
            std::to_string(y + h - 16) + " click 1");
        clicked = true;
    });
    frames(std::chrono::seconds(10));
    person.join();
    if (!answered || !clicked) return -1;
    return std::max<long>(
        0, std::chrono::duration_cast<std::chrono::microseconds>(answeredAt - clickedAt).count());
}

int clickToCallback(int count) {
    run("xmessage -name Engine -title Engine -geometry 400x300+300+200 engine >/dev/null 2>&1 &");
    const std::string engine = awaitWindow("^Engine$");
    if (engine.empty()) {
        std::fprintf(stderr, "no engine window\n");
        return 1;
    }
    TalvorIOS_Host_SetNativeWindow(std::stoull(engine));
    std::vector<long> micros;
    for (int i = 0; i < count; ++i) {
        run("xdotool mousemove --sync 5 5");  // away, so that every click starts with a move
        const long us = clickOnce(i);
        if (us < 0) {
            std::fprintf(stderr, "click %d: no callback\n", i);
            run("xdotool windowkill " + engine);
            return 1;
        }
        micros.push_back(us);
        answered = false;
        frames(std::chrono::milliseconds(200));  // the dialog goes before the next
    }
    run("xdotool windowkill " + engine);
    std::sort(micros.begin(), micros.end());
    std::printf("click to callback at 60 Hz (%d clicks): median %.1f ms, worst %.1f ms\n", count,
                micros[micros.size() / 2] / 1000.0, micros.back() / 1000.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    privateHome();
    if (!TalvorIOS_Host_Attach(nullptr, nullptr)) {
        std::fprintf(stderr, "the plugin did not attach\n");
        return 1;
    }
    int status = 0;
    if (argc == 3 && std::strcmp(argv[1], "--click") == 0) {
        status = clickToCallback(std::atoi(argv[2]));
    } else {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    TalvorIOS_Host_Detach();
    return status;
}
