// The avatar pick against libvips, same run, same photo and crop: our pick writing both avatar
// files (256 and 64 pixels) through the picker and the plugin, against libvips making the
// 256-pixel file alone (vips_thumbnail of the file for a centred square, which lets it shrink on
// load; vips_crop of the region, then vips_thumbnail_image, for any other crop). Reports the
// median times and their ratio, the peak heap of our pick, and the PSNR of our 256-pixel file
// against a Lanczos-3 reduction of the full-resolution crop made by libvips.
//
//   avatar_bench make-photo OUT.jpg [W H]     a photo-like JPEG (default 4032 x 3024)
//   avatar_bench PHOTO.jpg [RUNS [X Y SIDE]]  the comparison for that crop (default: the
//                                             centred square; the app home: $TALVOR_HOME)
//
// Exits 1 when a goal is missed: time <= 1.0 x libvips, peak heap <= 8 MiB, PSNR >= 30 dB.
#include <malloc.h>
#include <vips/vips.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/bundle/AppHome.h"
#include "platform/foundation/FileSystem.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/person/PictureDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "plugin/include/TalvorIOS.h"

// --- heap accounting: every allocation of the process passes here ---------------------------

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace {
std::atomic<long long> heapNow{0}, heapPeak{0};

void counted(void* p) {
    if (!p) return;
    const long long now = heapNow += static_cast<long long>(malloc_usable_size(p));
    long long peak = heapPeak.load(std::memory_order_relaxed);
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
}
void uncounted(void* p) {
    if (p) heapNow -= static_cast<long long>(malloc_usable_size(p));
}
}  // namespace

extern "C" {
void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    counted(p);
    return p;
}
void* calloc(size_t n, size_t s) {
    void* p = __libc_calloc(n, s);
    counted(p);
    return p;
}
void* realloc(void* old, size_t n) {
    uncounted(old);
    void* p = __libc_realloc(old, n);
    counted(p ? p : (n ? old : nullptr));
    return p;
}
void free(void* p) {
    uncounted(p);
    __libc_free(p);
}
void* memalign(size_t a, size_t n) {
    void* p = __libc_memalign(a, n);
    counted(p);
    return p;
}
void* aligned_alloc(size_t a, size_t n) {
    return memalign(a, n);
}
int posix_memalign(void** out, size_t a, size_t n) {
    void* p = memalign(a, n);
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}
}

namespace {

using Clock = std::chrono::steady_clock;

// A photo-like picture: soft light, a horizon, round shapes, fine texture and sensor noise. A
// size other than 4032 x 3024 is that picture enlarged by libvips (which streams: a 108-megapixel
// bitmap is never held).
int makePhoto(const char* out, int width, int height) {
    const int w = 4032, h = 3024;
    talvor::graphics::Bitmap b(w, h);
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0, 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float fx = float(x) / w, fy = float(y) / h;
            float r, g, bl;
            if (fy < 0.45f) {  // sky
                r = 90 + 80 * fy, g = 140 + 60 * fy, bl = 220 - 40 * fy;
            } else {  // field with rows
                const float rows = 0.5f + 0.5f * std::sin(fy * 900 + 8 * std::sin(fx * 20));
                r = 70 + 40 * rows, g = 110 + 60 * rows * (1 - fx), bl = 40 + 20 * fx;
            }
            for (auto [cx, cy, rad] : {std::tuple{0.3f, 0.35f, 0.12f}, {0.7f, 0.6f, 0.18f}}) {
                const float dx = (fx - cx) * 4.f / 3, dy = fy - cy;
                const float d = std::sqrt(dx * dx + dy * dy);
                if (d < rad) {
                    const float shade = 1 - d / rad;
                    r = 200 * shade + r * (1 - shade) * 0.6f;
                    g = 80 + 50 * std::sin(x * 0.05f) * shade;
                    bl = bl * (1 - shade) + 60 * shade;
                }
            }
            auto* p = b.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(std::clamp(r + noise(rng), 0.f, 255.f));
            p[1] = static_cast<std::uint8_t>(std::clamp(g + noise(rng), 0.f, 255.f));
            p[2] = static_cast<std::uint8_t>(std::clamp(bl + noise(rng), 0.f, 255.f));
            p[3] = 255;
        }
    auto jpeg = talvor::graphics::encodeJpeg(b, 92);
    if (!jpeg) return 1;
    if (width == w && height == h)
        return talvor::fs::writeFileAtomically(
                   out, std::string_view(reinterpret_cast<const char*>(jpeg->data()), jpeg->size()))
                   ? 0
                   : 1;
    b = {};
    VipsImage *in = nullptr, *big = nullptr;
    if (!(in = vips_image_new_from_buffer(jpeg->data(), jpeg->size(), "", nullptr)) ||
        vips_resize(in, &big, double(width) / w, "vscale", double(height) / h, nullptr) ||
        vips_image_write_to_file(big, (std::string(out) + "[Q=92]").c_str(), nullptr))
        vips_error_exit("make-photo");
    g_object_unref(big);
    g_object_unref(in);
    return 0;
}

struct Crop {
    int x = 0, y = 0, side = 0;
    bool centred = true;
};

std::string lastBig;
void onPicked(const char* big, const char*) {
    lastBig = big;
}

// One pick as the game makes it: the library picker, the crop, both files written.
double ourPick(const std::string& photo, const Crop& crop) {
    const auto start = Clock::now();
    TalvorIOS_ImagePicker_PickFromPhoto(0, 0, onPicked);
    std::optional<talvor::Rect> rect;
    if (!crop.centred)
        rect =
            talvor::Rect{{double(crop.x), double(crop.y)}, {double(crop.side), double(crop.side)}};
    lastBig.clear();
    if (!talvor::person::PickerDriver::choose(photo, rect) || lastBig.empty()) std::abort();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double vipsThumbnail(const std::string& photo, const Crop& crop, const std::string& out) {
    const auto start = Clock::now();
    VipsImage *thumb = nullptr, *in = nullptr, *part = nullptr;
    if (crop.centred) {
        if (vips_thumbnail(photo.c_str(), &thumb, 256, "height", 256, "crop",
                           VIPS_INTERESTING_CENTRE, nullptr))
            vips_error_exit("vips_thumbnail");
    } else if (!(in = vips_image_new_from_file(photo.c_str(), "access", VIPS_ACCESS_SEQUENTIAL,
                                               nullptr)) ||
               vips_crop(in, &part, crop.x, crop.y, crop.side, crop.side, nullptr) ||
               vips_thumbnail_image(part, &thumb, 256, "height", 256, nullptr)) {
        vips_error_exit("vips_crop, vips_thumbnail_image");
    }
    if (vips_image_write_to_file(thumb, (out + "[Q=80]").c_str(), nullptr))
        vips_error_exit("write");
    for (VipsImage* i : {thumb, part, in})
        if (i) g_object_unref(i);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// RGB of a file, as libvips decodes it, at full size.
std::vector<std::uint8_t> rgbOf(VipsImage* image, int& w, int& h) {
    w = vips_image_get_width(image);
    h = vips_image_get_height(image);
    size_t size = 0;
    auto* mem = static_cast<std::uint8_t*>(vips_image_write_to_memory(image, &size));
    std::vector<std::uint8_t> out(mem, mem + size);
    g_free(mem);
    return out;
}

// The reference: the full-resolution crop reduced with Lanczos-3 by libvips.
std::vector<std::uint8_t> reference(const std::string& photo, const Crop& c) {
    VipsImage *in = nullptr, *crop = nullptr, *small = nullptr, *rgb = nullptr;
    if (!(in = vips_image_new_from_file(photo.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr)))
        vips_error_exit("open");
    const int side = c.side;
    if (vips_crop(in, &crop, c.x, c.y, side, side, nullptr) ||
        vips_resize(crop, &small, 256.0 / side, "kernel", VIPS_KERNEL_LANCZOS3, nullptr) ||
        vips_extract_band(small, &rgb, 0, "n", 3, nullptr))
        vips_error_exit("reference");
    int rw, rh;
    auto out = rgbOf(rgb, rw, rh);
    if (rw != 256 || rh != 256) vips_error_exit("reference size");
    for (VipsImage* i : {in, crop, small, rgb})
        g_object_unref(i);
    return out;
}

double psnr(const std::vector<std::uint8_t>& a, const talvor::graphics::Bitmap& b) {
    double sum = 0;
    for (int i = 0; i < 256 * 256; ++i)
        for (int c = 0; c < 3; ++c) {
            const double d = double(a[i * 3 + c]) - b.pixels[i * 4 + c];
            sum += d * d;
        }
    const double mse = sum / (256.0 * 256 * 3);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255 / mse);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (VIPS_INIT(argv[0])) vips_error_exit("init");
    if (argc >= 3 && std::string(argv[1]) == "make-photo")
        return makePhoto(argv[2], argc > 4 ? std::atoi(argv[3]) : 4032,
                         argc > 4 ? std::atoi(argv[4]) : 3024);
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: avatar_bench make-photo OUT.jpg [W H] | avatar_bench PHOTO [RUNS [X Y "
                     "SIDE]]\n");
        return 2;
    }
    const std::string photo = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    vips_cache_set_max(0);  // every call does the work again

    Crop crop;
    {
        VipsImage* in = vips_image_new_from_file(photo.c_str(), nullptr);
        if (!in) vips_error_exit("open");
        const int w = vips_image_get_width(in), h = vips_image_get_height(in);
        g_object_unref(in);
        crop.side = std::min(w, h);
        crop.x = (w - crop.side) / 2;
        crop.y = (h - crop.side) / 2;
        if (argc > 5) {
            crop = {std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), false};
            std::printf("photo %s (%d x %d), crop %d x %d at %d,%d\n", photo.c_str(), w, h,
                        crop.side, crop.side, crop.x, crop.y);
        } else {
            std::printf("photo %s (%d x %d), centred crop %d x %d\n", photo.c_str(), w, h,
                        crop.side, crop.side);
        }
    }

    // The game's screen: the picker is presented from its root controller.
    auto window = std::make_shared<talvor::Window>();
    window->setRootViewController(std::make_shared<talvor::ViewController>());
    window->makeKeyAndVisible();
    // Beside our files, in the app's temporary folder.
    const std::string vipsOut = talvor::appTemporaryDirectory() + "/vips_avatar_big.jpg";

    // Warm both (file cache, library set-up), then interleave the runs.
    ourPick(photo, crop);
    vipsThumbnail(photo, crop, vipsOut);
    std::vector<double> ours, theirs;
    for (int i = 0; i < runs; ++i) {
        ours.push_back(ourPick(photo, crop));
        theirs.push_back(vipsThumbnail(photo, crop, vipsOut));
    }
    const double ourMs = median(ours), vipsMs = median(theirs);

    // Peak heap of one pick, over what was held before it.
    const long long before = heapNow.load();
    heapPeak = before;
    ourPick(photo, crop);
    const double peakMiB = double(heapPeak.load() - before) / (1024 * 1024);

    const auto ref = reference(photo, crop);
    auto ourBig = talvor::graphics::decodeImageFile(lastBig);
    auto vipsBig = talvor::graphics::decodeImageFile(vipsOut);
    if (!ourBig || !vipsBig) return 1;
    const double ourPsnr = psnr(ref, ourBig->bitmap), vipsPsnr = psnr(ref, vipsBig->bitmap);

    std::printf("%d runs each, medians\n", runs);
    std::printf("talvor pick, both files     %8.2f ms\n", ourMs);
    std::printf("libvips, 256 file           %8.2f ms\n", vipsMs);
    std::printf("ratio talvor / vips         %8.3f   (goal <= 1.0)\n", ourMs / vipsMs);
    std::printf("peak heap of one pick       %8.2f MiB (goal <= 8)\n", peakMiB);
    std::printf("PSNR talvor 256 vs Lanczos  %8.2f dB  (goal >= 30)\n", ourPsnr);
    std::printf("PSNR vips 256 vs Lanczos    %8.2f dB  (for comparison)\n", vipsPsnr);
    const bool ok = ourMs <= vipsMs && peakMiB <= 8 && ourPsnr >= 30;
    std::printf("%s\n", ok ? "all goals met" : "GOAL MISSED");
    vips_shutdown();
    return ok ? 0 : 1;
}
