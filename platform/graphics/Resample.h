// Drawing one bitmap into another at a new size: a separable Lanczos-3 filter whose support
// widens with the reduction, so a thumbnail averages every source pixel it covers instead of
// sampling a few of them (no aliasing, no moire on fine detail).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/graphics/ImageCodec.h"

namespace talvor::graphics {

// The part `from` of `source` stretched to width x height (the aspect ratio is not kept).
// Colour is filtered premultiplied by alpha, so transparent pixels do not bleed into their
// neighbours. An empty bitmap when either side is empty or `from` is.
Bitmap resample(const Bitmap& source, const SourceRect& from, int width, int height);
inline Bitmap resample(const Bitmap& source, int width, int height) {
    return resample(source, {0, 0, double(source.width), double(source.height)}, width, height);
}

// The same filter over rows handed in one by one, top to bottom, as a decoder produces them: it
// holds the output and the few output rows still open, never the source, so a decoder can
// stream a picture of any size through it.
class RowResampler {
  public:
    // A source of sourceWidth x sourceHeight pixels, its part `from` drawn at width x height.
    // empty() when either side is empty or `from` is.
    RowResampler(int sourceWidth, int sourceHeight, const SourceRect& from, int width, int height);
    bool empty() const { return out_.empty(); }
    // The source rows and columns the output reads: only rows in [firstRow, endRow) are needed.
    int firstRow() const { return firstRow_; }
    int endRow() const { return endRow_; }
    int firstColumn() const { return firstColumn_; }
    int endColumn() const { return endColumn_; }
    // Source row y, in increasing order; `rgba` points at its pixel firstColumn() (straight
    // alpha). Rows outside [firstRow, endRow) are ignored.
    void addRow(int y, const std::uint8_t* rgba);
    // The output, once every needed row was added (rows never added count as transparent).
    Bitmap finish();

    struct Taps {
        int first = 0;  // source index of weights[0]
        std::vector<float> weights;
        int last() const { return first + static_cast<int>(weights.size()) - 1; }
    };

  private:
    void emit(int row);
    std::vector<Taps> xs_, ys_;
    int firstRow_ = 0, endRow_ = 0, firstColumn_ = 0, endColumn_ = 0;
    bool copies_ = false;        // whole source pixels at their own size: rows are copied
    int open_ = 0;               // the first output row that may still take source rows
    int ringRows_ = 1;           // the most output rows open at once
    std::vector<float> across_;  // the current source row filtered across, premultiplied
    std::vector<float> ring_;    // open output rows, premultiplied, row r at r % ringRows_
    Bitmap out_;
};

}  // namespace talvor::graphics
