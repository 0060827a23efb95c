#include "platform/graphics/Resample.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace talvor::graphics {
namespace {

constexpr double kLobes = 3;

double sinc(double x) {
    if (x == 0) return 1;
    const double px = M_PI * x;
    return std::sin(px) / px;
}

double lanczos(double x) {
    return std::abs(x) < kLobes ? sinc(x) * sinc(x / kLobes) : 0;
}

// The taps of one output pixel along one axis.
struct Taps {
    int first = 0;  // source index of weights[0]
    std::vector<float> weights;
};

// For each of `count` output pixels covering [start, start + length) of a source axis of
// `sourceSize` pixels: the source pixels it draws on and their normalised weights. Taps outside
// the part drawn are folded onto its edge pixels: a part drawn is a picture of its own, and its
// neighbours must not show at its edges.
std::vector<Taps> tapsFor(double start, double length, int count, int sourceSize) {
    std::vector<Taps> out(static_cast<std::size_t>(count));
    const double scale = length / count;
    const double stretch = std::max(scale, 1.0);
    const double support = kLobes * stretch;
    const int edgeLo = std::clamp(static_cast<int>(std::floor(start)), 0, sourceSize - 1);
    const int edgeHi =
        std::clamp(static_cast<int>(std::ceil(start + length)) - 1, edgeLo, sourceSize - 1);
    for (int i = 0; i < count; ++i) {
        const double centre = start + (i + 0.5) * scale;  // in pixel-edge coordinates
        const int lo = static_cast<int>(std::floor(centre - support));
        const int hi = static_cast<int>(std::ceil(centre + support));
        std::vector<double> w;
        double sum = 0;
        for (int s = lo; s <= hi; ++s) {
            const double v = lanczos((s + 0.5 - centre) / stretch);
            w.push_back(v);
            sum += v;
        }
        // Fold the taps past the edges onto the edge pixels.
        Taps& t = out[static_cast<std::size_t>(i)];
        const int first = std::clamp(lo, edgeLo, edgeHi);
        const int last = std::clamp(hi, edgeLo, edgeHi);
        t.first = first;
        t.weights.assign(static_cast<std::size_t>(last - first + 1), 0.f);
        for (int s = lo; s <= hi; ++s) {
            const int at = std::clamp(s, edgeLo, edgeHi) - first;
            t.weights[static_cast<std::size_t>(at)] +=
                static_cast<float>(sum != 0 ? w[static_cast<std::size_t>(s - lo)] / sum : 0);
        }
    }
    return out;
}

std::uint8_t toByte(float v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

Bitmap resample(const Bitmap& source, const SourceRect& from, int width, int height) {
    if (source.empty() || width <= 0 || height <= 0 || !(from.width > 0) || !(from.height > 0))
        return {};
    const auto xs = tapsFor(from.x, from.width, width, source.width);
    const auto ys = tapsFor(from.y, from.height, height, source.height);

    // Only the source rows some output row reads are filtered across.
    int rowLo = source.height, rowHi = -1;
    for (const auto& t : ys) {
        rowLo = std::min(rowLo, t.first);
        rowHi = std::max(rowHi, t.first + static_cast<int>(t.weights.size()) - 1);
    }
    const int rows = rowHi - rowLo + 1;
    // Horizontal pass: premultiplied rows of `width` pixels.
    std::vector<float> across(static_cast<std::size_t>(rows) * width * 4);
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* row = source.pixel(0, rowLo + y);
        float* out = &across[static_cast<std::size_t>(y) * width * 4];
        for (int x = 0; x < width; ++x) {
            const Taps& t = xs[static_cast<std::size_t>(x)];
            float r = 0, g = 0, b = 0, a = 0;
            const std::uint8_t* p = row + static_cast<std::size_t>(t.first) * 4;
            for (float w : t.weights) {
                const float wa = w * p[3];
                r += wa * p[0];
                g += wa * p[1];
                b += wa * p[2];
                a += wa;
                p += 4;
            }
            out[x * 4 + 0] = r;
            out[x * 4 + 1] = g;
            out[x * 4 + 2] = b;
            out[x * 4 + 3] = a;
        }
    }
    // Vertical pass, then back to straight alpha.
    Bitmap result(width, height);
    std::vector<float> acc(static_cast<std::size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        const Taps& t = ys[static_cast<std::size_t>(y)];
        std::fill(acc.begin(), acc.end(), 0.f);
        for (std::size_t k = 0; k < t.weights.size(); ++k) {
            const float w = t.weights[k];
            const float* in =
                &across[static_cast<std::size_t>(t.first - rowLo + static_cast<int>(k)) * width *
                        4];
            for (std::size_t i = 0; i < acc.size(); ++i)
                acc[i] += w * in[i];
        }
        std::uint8_t* out = result.pixel(0, y);
        for (int x = 0; x < width; ++x) {
            const float a = acc[static_cast<std::size_t>(x) * 4 + 3];
            if (a <= 0.5f) {
                std::fill(out + x * 4, out + x * 4 + 4, std::uint8_t{0});
                continue;
            }
            for (int c = 0; c < 3; ++c)
                out[x * 4 + c] = toByte(acc[static_cast<std::size_t>(x) * 4 + c] / a);
            out[x * 4 + 3] = toByte(a);
        }
    }
    return result;
}

}  // namespace talvor::graphics
