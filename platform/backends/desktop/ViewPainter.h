// Draws a platform window's view tree with cairo, from the model as it is now: background
// colours, alpha, hidden views, the text of text views and labels, button titles and progress
// bars.
#pragma once

#include <cairo.h>

#include "platform/backends/desktop/DesktopModules.h"
#include "platform/system/Geometry.h"

namespace talvor {
class View;
}

namespace talvor::desktop {

// Draws `root` and its subviews with the root's origin at cairo's origin.
void paintViewTree(cairo_t* cr, const View& root);
// Draws only the subviews of `view`, with its origin at cairo's origin: what lies over a toolkit
// widget that shows the view itself (the progress line over a web page).
TALVOR_DESKTOP_SHARED void paintSubviews(cairo_t* cr, const View& view);
// The part of `root` (in its own coordinates) that paintViewTree paints on: the smallest
// rectangle around every view seen that paints something (a background, text, an image, a
// title, a progress bar). Web views are left out with what lies on them: a page is a toolkit
// widget of its own that covers them. Empty when nothing is painted.
Rect paintedBounds(const View& root);

}  // namespace talvor::desktop
