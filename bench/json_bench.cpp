// JSON parse cost of a wide object. A 2 MB object of 100,000 members is parsed against a 2 MB
// object holding one text member (same lexer work, one member instead of 100,000), and against
// nlohmann's own json::parse of the same text into its std::map DOM; all in one run.
//
//   json_bench [benchmark flags]
//
// Prints the median CPU time of each, then the ratios, and exits 1 when a bound is missed:
//   wide / one text                      <= 3
//   ours, wide / nlohmann DOM, wide      <= 1.5
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

namespace {

constexpr std::size_t kMembers = 100000;

// {"k00000":"v0000000",...}: 20 octets a member, 2,000,001 in all.
std::string wideObject() {
    std::string text = "{";
    char member[64];
    for (std::size_t i = 0; i < kMembers; ++i) {
        int n = std::snprintf(member, sizeof member, "%s\"k%05zu\":\"v%07zu\"", i ? "," : "", i, i);
        text.append(member, static_cast<std::size_t>(n));
    }
    return text + '}';
}

// {"text":"aaaa...a"} of the same length as the wide object.
std::string oneTextObject(std::size_t size) {
    const std::string head = "{\"text\":\"", tail = "\"}";
    return head + std::string(size - head.size() - tail.size(), 'a') + tail;
}

const std::string& text(bool wide) {
    static const std::string w = wideObject(), one = oneTextObject(w.size());
    return wide ? w : one;
}

long minorFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

void setCounters(benchmark::State& state, const std::string& parsed, std::size_t members,
                 long faults) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * parsed.size()));
    state.counters["members"] = static_cast<double>(members);
    state.counters["faults"] =
        benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}

void BM_OursParse(benchmark::State& state) {
    const std::string& in = text(state.range(0) != 0);
    std::size_t members = 0;
    const long faults = minorFaults();
    for (auto _ : state) {
        auto value = talvor::json::parse(in);
        if (!value || !value->dictionary()) {
            state.SkipWithError("parse failed");
            return;
        }
        members = value->dictionary()->size();
        benchmark::DoNotOptimize(value);
    }
    setCounters(state, in, members, minorFaults() - faults);
}

void BM_NlohmannParse(benchmark::State& state) {
    const std::string& in = text(state.range(0) != 0);
    std::size_t members = 0;
    const long faults = minorFaults();
    for (auto _ : state) {
        auto value = nlohmann::json::parse(in);
        members = value.size();
        benchmark::DoNotOptimize(value);
    }
    setCounters(state, in, members, minorFaults() - faults);
}

void shape(benchmark::internal::Benchmark* b) {
    b->ArgName("wide")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
    b->Repetitions(7)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_OursParse)->Apply(shape);
BENCHMARK(BM_NlohmannParse)->Apply(shape);

// Shows every run as the console does and keeps the median CPU time of each benchmark.
class MedianCollector : public benchmark::ConsoleReporter {
  public:
    MedianCollector() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    std::map<std::string, double> medianCpu;  // by run name, in the unit of the run

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medianCpu[run.run_name.str()] = run.GetAdjustedCPUTime();
    }
};

}  // namespace

int main(int argc, char** argv) {
    // glibc adapts its mmap and trim thresholds to the blocks freed so far, so without this
    // whichever case ran first pays the kernel's page faults (several-fold on a virtual machine)
    // and the ones after it do not. Fixed thresholds let every case reuse its memory, and the
    // figures compare the parsers' own work.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 512 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    MedianCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    const auto& t = collector.medianCpu;
    const char* wide = "BM_OursParse/wide:1/repeats:7";
    const char* one = "BM_OursParse/wide:0/repeats:7";
    const char* peer = "BM_NlohmannParse/wide:1/repeats:7";
    if (!t.count(wide) || !t.count(one) || !t.count(peer)) {
        std::printf("ratios need all of %s, %s and %s\n", wide, one, peer);
        return t.empty() ? 0 : 1;  // a filtered run only shows times
    }
    int status = 0;
    auto check = [&](const char* what, double ratio, double bound) {
        const bool ok = ratio <= bound;
        std::printf("  %-44s %6.2f <= %-4.1f %s\n", what, ratio, bound, ok ? "ok" : "MISSED");
        if (!ok) status = 1;
    };
    std::printf(
        "Median CPU time: ours wide %.2f ms, ours one text %.2f ms, nlohmann wide %.2f ms\n",
        t.at(wide), t.at(one), t.at(peer));
    check("ours: wide / one text member", t.at(wide) / t.at(one), 3.0);
    check("wide: ours / nlohmann json::parse", t.at(wide) / t.at(peer), 1.5);
    return status;
}
