// The plugin pumped by an engine that owns its loop, through the C exports alone: one
// TalvorIOS_Host_Pump when nothing is due (median of repetitions), on the backend TALVOR_BACKEND
// names (bench/run_host_bench.sh runs it headless and on the desktop).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>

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

}  // namespace

int main(int argc, char** argv) {
    privateHome();
    if (!TalvorIOS_Host_Attach(nullptr, nullptr)) {
        std::fprintf(stderr, "the plugin did not attach\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TalvorIOS_Host_Detach();
    return 0;
}
