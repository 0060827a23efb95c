// The geometry of a picker's square crop step, shared by the model's default crop and the
// desktop's crop window: where the square starts, where a move may take it, and how large the
// picture is shown. In upright picture pixels unless said otherwise.
#pragma once

#include "platform/system/Geometry.h"

namespace talvor::SquareCrop {

// The largest square centred in the picture, on whole pixels (an odd margin rounds towards the
// top left). Empty for an empty picture.
Rect centred(Size picture);

// `square` moved by (dx, dy) and kept whole inside the picture, on whole pixels. Its side stays
// (a square larger than the picture is pinned to the top left).
Rect moved(const Rect& square, double dx, double dy, Size picture);

// The factor that shows the picture as large as fits in `box` with its shape kept (also above 1,
// so a small picture is not a speck). 0 when either is empty.
double fitScale(Size picture, Size box);

}  // namespace talvor::SquareCrop
