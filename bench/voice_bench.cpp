// Voice conversion cost against the codec itself. The raw loops call opencore-amr exactly as the
// conversions do, frame by frame, with nothing around it; the difference is what CafToAmr and
// AmrToWave add (file walks, framing, output buffers).
//
//   voice_bench SPEECH.raw [benchmark flags]    wall time per conversion (Google Benchmark)
//   voice_bench --once SPEECH.raw               each of the four once, for callgrind to count,
//                                               plus the peak heap of each conversion
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include "plugin/audio/AmrConversion.h"

using talvor::Data;

// --- Heap accounting: every malloc of the process, so the codec's state counts too. -----------

extern "C" {
// The glibc functions the replacements below forward to. Calling these instead of malloc and free
// lets the replacements get real memory without calling themselves.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace {
// Bytes held right now, summed from malloc_usable_size. It counts what the allocator actually
// handed out, which can be more than the size asked for.
std::atomic<long long> heapNow{0};
// The highest value heapNow has reached since it was last reset. runOnce resets it to heapNow just
// before each conversion.
std::atomic<long long> heapPeak{0};

// Adds the block's usable size to heapNow, then raises heapPeak. On failure compare_exchange_weak
// reloads peak, so the loop only ends once the stored peak is at least now, even if another thread
// raised it in between. A null block (a failed allocation) adds nothing.
void noteAlloc(void* p) {
    if (p == nullptr) return;
    const long long now = heapNow += static_cast<long long>(malloc_usable_size(p));
    long long peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
}
// Subtracts the same usable size that noteAlloc added. It has to run while the block is still
// live, because malloc_usable_size cannot be asked about a block that was already given back.
void noteFree(void* p) {
    if (p != nullptr) heapNow -= static_cast<long long>(malloc_usable_size(p));
}
}  // namespace

extern "C" {
// Each replacement takes its block from the __libc_ function of the same kind and then books it.
// That way every allocation that goes through malloc is counted, the codec's C state included.
void* malloc(std::size_t n) {
    void* p = __libc_malloc(n);
    noteAlloc(p);
    return p;
}
void* calloc(std::size_t n, std::size_t size) {
    void* p = __libc_calloc(n, size);
    noteAlloc(p);
    return p;
}
// The old block is unbooked before glibc may free it. Afterwards exactly the block that holds the
// data is booked: the new one on success, the old one again when a nonzero resize fails and leaves
// it valid, and nothing when n is 0 and the result is null.
void* realloc(void* old, std::size_t n) {
    noteFree(old);
    void* p = __libc_realloc(old, n);
    noteAlloc(p != nullptr ? p : (n == 0 ? nullptr : old));
    return p;
}
// The subtraction comes first for the reason given at noteFree.
void free(void* p) {
    noteFree(p);
    __libc_free(p);
}
void* memalign(std::size_t alignment, std::size_t n) {
    void* p = __libc_memalign(alignment, n);
    noteAlloc(p);
    return p;
}
// aligned_alloc and posix_memalign both go through memalign, so each of these allocations is
// booked exactly once.
void* aligned_alloc(std::size_t alignment, std::size_t n) {
    return memalign(alignment, n);
}
// On success returns 0 with the block in *out. A null block from memalign gives ENOMEM.
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    *out = memalign(alignment, n);
    return *out != nullptr ? 0 : ENOMEM;
}
}

namespace {

// Reads the whole file as bytes. A missing or unreadable file gives an empty Data, which main then
// rejects as shorter than one frame.
Data readAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Data(std::istreambuf_iterator<char>(in), {});
}

// The recording as the recorder writes it: caff, desc, free, data (edit count first).
Data cafImage(const Data& pcm) {
    // Each chunk is a four-letter type, an 8-byte big-endian size, then that many bytes. desc
    // carries 32 zero bytes and free 8. data carries a 4-byte edit count of 0 followed by the
    // samples. For 640 bytes of PCM the image is 8 + 44 + 20 + 16 + 640 = 728 bytes.
    Data caf = {'c', 'a', 'f', 'f', 0, 1, 0, 0};
    // Writes the low n bytes of v, most significant first. For example, be(32, 8) writes seven
    // zero bytes and then 0x20.
    auto be = [&](std::uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i)
            caf.push_back(std::uint8_t(v >> (8 * i)));
    };
    auto text = [&](const char* t) { caf.insert(caf.end(), t, t + 4); };
    text("desc");
    be(32, 8);
    caf.resize(caf.size() + 32);
    text("free");
    be(8, 8);
    caf.resize(caf.size() + 8);
    text("data");
    be(4 + pcm.size(), 8);
    be(0, 4);
    caf.insert(caf.end(), pcm.begin(), pcm.end());
    return caf;
}

}  // namespace

// The raw codec loops, kept out of line so that callgrind counts each as one function.
extern "C" __attribute__((noinline)) std::size_t voice_raw_encode(const Data& pcm, Data& out) {
    // 320 bytes is 160 samples of 16 bits, which is one 20 ms frame at 8 kHz. Trailing bytes short
    // of a whole frame are dropped. out is presized for the 6-byte header plus 32 bytes per 12.2
    // kbit/s frame.
    const std::size_t frames = pcm.size() / 320;
    out.resize(6 + 32 * frames);
    std::memcpy(out.data(), "#!AMR\n", 6);
    void* encoder = Encoder_Interface_init(0);
    std::int16_t samples[160];
    std::size_t at = 6;
    for (std::size_t f = 0; f < frames; ++f) {
        std::memcpy(samples, pcm.data() + 320 * f, 320);  // the encoder writes into its input
        // at moves by the byte count the encoder reports, so the frames land back to back after
        // the header.
        at += Encoder_Interface_Encode(encoder, MR122, samples, out.data() + at, 0);
    }
    Encoder_Interface_exit(encoder);
    return frames;
}

// Assumes every frame after the 6-byte header is 32 bytes, as the encoder loop and EncodePCMToAMR
// write them. Each frame decodes straight into its own 320-byte slot of out.
extern "C" __attribute__((noinline)) std::size_t voice_raw_decode(const Data& amr, Data& out) {
    const std::size_t frames = (amr.size() - 6) / 32;
    out.resize(320 * frames);
    void* decoder = Decoder_Interface_init();
    for (std::size_t f = 0; f < frames; ++f) {
        Decoder_Interface_Decode(decoder, amr.data() + 6 + 32 * f,
                                 reinterpret_cast<std::int16_t*>(out.data() + 320 * f), 0);
    }
    Decoder_Interface_exit(decoder);
    return frames;
}

namespace {

// Filled once by main before any benchmark or runOnce runs, and only read after that.
Data gPcm, gCaf, gAmr;

// frames/s is marked kIsIterationInvariantRate: the per-iteration count is multiplied by the
// number of iterations and divided by the elapsed time.
void setFrameCounters(benchmark::State& state, std::size_t frames) {
    state.counters["frames"] = double(frames);
    state.counters["frames/s"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RawEncode(benchmark::State& state) {
    Data out;
    std::size_t frames = 0;
    for (auto _ : state)
        frames = voice_raw_encode(gPcm, out);
    setFrameCounters(state, frames);
}
void BM_CafToAmr(benchmark::State& state) {
    std::size_t frames = 0;
    for (auto _ : state) {
        auto amr = CafToAmr(gCaf);
        // The frame count comes from the output size. For example, 32006 bytes gives (32006 − 6) /
        // 32 = 1000 frames. DoNotOptimize keeps the result alive so the call is not dropped.
        frames = (amr->size() - 6) / 32;
        benchmark::DoNotOptimize(amr);
    }
    setFrameCounters(state, frames);
}
void BM_RawDecode(benchmark::State& state) {
    Data out;
    std::size_t frames = 0;
    for (auto _ : state)
        frames = voice_raw_decode(gAmr, out);
    setFrameCounters(state, frames);
}
void BM_AmrToWave(benchmark::State& state) {
    std::size_t frames = 0;
    for (auto _ : state) {
        auto wav = AmrToWave(gAmr);
        // Counts the output bytes after the first 48, at 320 bytes per decoded frame.
        frames = (wav->size() - 48) / 320;
        benchmark::DoNotOptimize(wav);
    }
    setFrameCounters(state, frames);
}
BENCHMARK(BM_RawEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CafToAmr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AmrToWave)->Unit(benchmark::kMillisecond);

// One pass of each, for callgrind; prints frame counts and the conversions' peak heap.
int runOnce() {
    Data rawAmr, rawPcm;
    const std::size_t encodeFrames = voice_raw_encode(gPcm, rawAmr);
    const std::size_t decodeFrames = voice_raw_decode(gAmr, rawPcm);

    // Resetting the peak to the current heap before each conversion makes peak minus base the most
    // the conversion held beyond what was already live. The raw loops' buffers, allocated above,
    // are part of that base.
    heapPeak = heapNow.load();
    const long long baseEncode = heapNow;
    auto amr = CafToAmr(gCaf);
    const long long encodePeak = heapPeak - baseEncode;

    heapPeak = heapNow.load();
    const long long baseDecode = heapNow;
    auto wav = AmrToWave(gAmr);
    const long long decodePeak = heapPeak - baseDecode;
    // Both measurements are taken first. A failed conversion then exits with 1 before the prints
    // below dereference the results.
    if (!amr || !wav) return 1;

    std::printf("frames raw_encode=%zu caf_to_amr=%zu raw_decode=%zu amr_to_wave=%zu\n",
                encodeFrames, (amr->size() - 6) / 32, decodeFrames, (wav->size() - 48) / 320);
    // Heap held beyond the input, which the caller already holds.
    std::printf("peak CafToAmr input=%zu output=%zu extra_heap=%lld\n", gCaf.size(), amr->size(),
                encodePeak);
    std::printf("peak AmrToWave input=%zu output=%zu extra_heap=%lld\n", gAmr.size(), wav->size(),
                decodePeak);
    return 0;
}

}  // namespace

// --once is taken wherever it appears, and the first argument not starting with '-' is the input.
// Everything else is handed to Google Benchmark behind argv[0], which benchmark::Initialize
// expects in slot 0.
int main(int argc, char** argv) {
    bool once = false;
    const char* input = nullptr;
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--once") == 0) {
            once = true;
        } else if (argv[i][0] != '-' && input == nullptr) {
            input = argv[i];
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (input == nullptr) {
        std::fprintf(stderr, "usage: voice_bench [--once] SPEECH.raw (8 kHz mono s16le)\n");
        return 2;
    }
    gPcm = readAll(input);
    // Anything under 320 bytes holds no whole frame to encode.
    if (gPcm.size() < 320) {
        std::fprintf(stderr, "voice_bench: %s: no speech to encode\n", input);
        return 1;
    }
    gCaf = cafImage(gPcm);
    gAmr = EncodePCMToAMR(gPcm.data(), std::int32_t(gPcm.size()), 1, 16);
    // The --once path returns before benchmark::Initialize, so benchmark flags are ignored there.
    if (once) return runOnce();
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    // Flags that Google Benchmark did not consume end the run with the same exit code as the usage
    // error.
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
