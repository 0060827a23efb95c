// Draws the demo bundle's splash images at build time: a gradient, a ring and a "T" for Talvor.
//   make_splash_image OUT.png|OUT.jpg WIDTH HEIGHT install|title
// "install" is the warm first-launch picture, "title" the cool one shown on every launch.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/graphics/ImageCodec.h"

namespace {

struct Rgb {
    double r, g, b;
};

// Linear blend per channel: t = 0 gives a, t = 1 gives b, and t = 0.5 between {250,170,70} and
// {220,60,120} gives {235,115,95}.
Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// 0 outside, 1 inside, a one-pixel soft edge between.
double coverage(double signedDistance) {
    // Negative distances are inside: -0.5 or less gives 1, 0 gives 0.5, and 0.5 or more gives 0.
    return std::clamp(0.5 - signedDistance, 0.0, 1.0);
}

talvor::graphics::Bitmap draw(int width, int height, bool install) {
    const Rgb top = install ? Rgb{250, 170, 70} : Rgb{20, 40, 110};
    const Rgb bottom = install ? Rgb{220, 60, 120} : Rgb{70, 20, 120};
    const Rgb mark = {250, 250, 245};
    talvor::graphics::Bitmap bitmap(width, height);
    // For 390 x 844 the centre is (195, 354.48), the radius 109.2 and the ring 13.104 wide.
    const double cx = width / 2.0, cy = height * 0.42;
    const double radius = std::min(width, height) * 0.28, ring = radius * 0.12;
    const double stem = radius * 0.16, barHalf = radius * 0.5;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Shapes are sampled at the pixel's centre.
            const double px = x + 0.5, py = y + 0.5;
            Rgb c = mix(top, bottom, py / height);
            // The ring.
            const double d = std::hypot(px - cx, py - cy);
            // The distance from the ring's centre line, less half its width, is negative only
            // within the band.
            c = mix(c, mark, coverage(std::abs(d - radius) - ring / 2));
            // The "T": a bar and a stem inside the ring.
            const double barTop = cy - radius * 0.45, barBottom = barTop + stem;
            // The largest of the four edge distances is negative only inside the rectangle, so it
            // works as the bar's signed distance.
            const double inBar =
                std::max({cx - barHalf - px, px - (cx + barHalf), barTop - py, py - barBottom});
            const double inStem = std::max(
                {cx - stem / 2 - px, px - (cx + stem / 2), barTop - py, py - (cy + radius * 0.5)});
            // Taking the smaller distance joins the bar and the stem into one shape.
            c = mix(c, mark, coverage(std::min(inBar, inStem)));
            std::uint8_t* p = bitmap.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(std::lround(c.r));
            p[1] = static_cast<std::uint8_t>(std::lround(c.g));
            p[2] = static_cast<std::uint8_t>(std::lround(c.b));
            p[3] = 255;
        }
    }
    return bitmap;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: make_splash_image OUT.png|OUT.jpg WIDTH HEIGHT install|title\n");
        // Exit code 2 is for bad arguments and 1 for a failed encode or write.
        return 2;
    }
    const std::string out = argv[1];
    // atoi gives 0 for non-numeric text, and the size check then rejects it.
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    const std::string style = argv[4];
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096 ||
        (style != "install" && style != "title")) {
        std::fprintf(stderr, "make_splash_image: bad size or style\n");
        return 2;
    }
    const auto bitmap = draw(width, height, style == "install");
    std::string error;
    // Only a lower-case ".jpg" suffix after at least one character selects JPEG; anything else is
    // written as PNG.
    const bool jpeg = out.size() > 4 && out.compare(out.size() - 4, 4, ".jpg") == 0;
    auto bytes =
        jpeg ? talvor::graphics::encodeJpeg(bitmap, 85, talvor::graphics::Orientation::Up, &error)
             : talvor::graphics::encodePng(bitmap, &error);
    if (!bytes) {
        std::fprintf(stderr, "make_splash_image: %s\n", error.c_str());
        return 1;
    }
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes->data()),
               static_cast<std::streamsize>(bytes->size()));
    // The stream's state reports both a failed open and a failed write.
    return file ? 0 : 1;
}
