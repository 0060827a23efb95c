#include "platform/graphics/Resample.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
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

using Taps = RowResampler::Taps;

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
    if (scale == 1 && start == std::floor(start)) {
        // Whole pixels at their own size: every centre falls on a source pixel, where the other
        // taps weigh nothing but rounding noise; one tap gives the same bytes for a sixth of the
        // work.
        for (int i = 0; i < count; ++i) {
            Taps& t = out[static_cast<std::size_t>(i)];
            t.first = std::clamp(static_cast<int>(start) + i, edgeLo, edgeHi);
            t.weights.assign(1, 1.f);
        }
        return out;
    }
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

RowResampler::RowResampler(int sourceWidth, int sourceHeight, const SourceRect& from, int width,
                           int height) {
    if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0 || !(from.width > 0) ||
        !(from.height > 0))
        return;
    out_ = Bitmap(width, height);
    // Whole pixels inside the source at their own size: each source row is an output row as it
    // stands, and no taps are needed.
    if (from.width == width && from.height == height && from.x == std::floor(from.x) &&
        from.y == std::floor(from.y) && from.x >= 0 && from.y >= 0 &&
        from.x + width <= sourceWidth && from.y + height <= sourceHeight) {
        copies_ = true;
        firstColumn_ = static_cast<int>(from.x);
        endColumn_ = firstColumn_ + width;
        firstRow_ = static_cast<int>(from.y);
        endRow_ = firstRow_ + height;
        return;
    }
    xs_ = tapsFor(from.x, from.width, width, sourceWidth);
    ys_ = tapsFor(from.y, from.height, height, sourceHeight);
    firstColumn_ = xs_.front().first;
    endColumn_ = firstColumn_;
    for (const auto& t : xs_)
        endColumn_ = std::max(endColumn_, t.last() + 1);
    firstRow_ = ys_.front().first;
    endRow_ = ys_.back().last() + 1;
    // Output row j is open from source row ys_[j].first to ys_[j].last(); both grow with j.
    for (int j = 0, k = 0; j < height; ++j) {
        while (k < height &&
               ys_[static_cast<std::size_t>(k)].first <= ys_[static_cast<std::size_t>(j)].last())
            ++k;
        ringRows_ = std::max(ringRows_, k - j);
    }
    across_.assign(static_cast<std::size_t>(width) * 4, 0.f);
    ring_.assign(static_cast<std::size_t>(ringRows_) * width * 4, 0.f);
}

void RowResampler::addRow(int y, const std::uint8_t* rgba) {
    if (out_.empty() || y < firstRow_ || y >= endRow_) return;
    if (copies_) {
        // What the filter gives for one tap of weight 1: the pixel, or transparent black where
        // its alpha is 0.
        std::uint8_t* out = out_.pixel(0, y - firstRow_);
        const std::size_t bytes = static_cast<std::size_t>(out_.width) * 4;
        std::memcpy(out, rgba, bytes);
        // Most rows are opaque throughout: two pixels' alphas at a time tell so.
        constexpr std::uint64_t alphas = std::endian::native == std::endian::little
                                             ? 0xFF000000FF000000ull
                                             : 0x000000FF000000FFull;
        std::uint64_t all = ~0ull;
        std::size_t i = 0;
        for (; i + 8 <= bytes; i += 8) {
            std::uint64_t two;
            std::memcpy(&two, out + i, 8);
            all &= two;
        }
        if ((all & alphas) == alphas && (i == bytes || out[i + 3] == 0xFF)) return;
        for (int x = 0; x < out_.width; ++x, out += 4)
            if (out[3] == 0) std::fill(out, out + 3, std::uint8_t{0});
        return;
    }
    const int height = out_.height;
    while (open_ < height && ys_[static_cast<std::size_t>(open_)].last() < y)
        emit(open_++);
    // Across: premultiplied, `width` pixels.
    for (std::size_t x = 0; x < xs_.size(); ++x) {
        const Taps& t = xs_[x];
        float r = 0, g = 0, b = 0, a = 0;
        const std::uint8_t* p = rgba + static_cast<std::size_t>(t.first - firstColumn_) * 4;
        for (float w : t.weights) {
            const float wa = w * p[3];
            r += wa * p[0];
            g += wa * p[1];
            b += wa * p[2];
            a += wa;
            p += 4;
        }
        across_[x * 4 + 0] = r;
        across_[x * 4 + 1] = g;
        across_[x * 4 + 2] = b;
        across_[x * 4 + 3] = a;
    }
    // Down: into every open output row that reads this source row.
    for (int j = open_; j < height && ys_[static_cast<std::size_t>(j)].first <= y; ++j) {
        const Taps& t = ys_[static_cast<std::size_t>(j)];
        const float w = t.weights[static_cast<std::size_t>(y - t.first)];
        float* acc = &ring_[static_cast<std::size_t>(j % ringRows_) * across_.size()];
        for (std::size_t i = 0; i < across_.size(); ++i)
            acc[i] += w * across_[i];
    }
}

// Back to straight alpha, and the ring's row freed for a later one.
void RowResampler::emit(int row) {
    float* acc = &ring_[static_cast<std::size_t>(row % ringRows_) * across_.size()];
    std::uint8_t* out = out_.pixel(0, row);
    for (int x = 0; x < out_.width; ++x) {
        const float* p = acc + static_cast<std::size_t>(x) * 4;
        std::uint8_t* o = out + static_cast<std::size_t>(x) * 4;
        const float a = p[3];
        if (a <= 0.5f) {
            std::fill(o, o + 4, std::uint8_t{0});
            continue;
        }
        for (int c = 0; c < 3; ++c)
            o[c] = toByte(p[c] / a);
        o[3] = toByte(a);
    }
    std::fill(acc, acc + across_.size(), 0.f);
}

Bitmap RowResampler::finish() {
    while (!copies_ && open_ < out_.height)
        emit(open_++);
    return std::move(out_);
}

Bitmap resample(const Bitmap& source, const SourceRect& from, int width, int height) {
    if (source.empty()) return {};
    RowResampler resampler(source.width, source.height, from, width, height);
    if (resampler.empty()) return {};
    for (int y = resampler.firstRow(); y < resampler.endRow(); ++y)
        resampler.addRow(y, source.pixel(resampler.firstColumn(), y));
    return resampler.finish();
}

}  // namespace talvor::graphics
