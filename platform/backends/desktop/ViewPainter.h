// Draws a platform window's view tree with cairo, from the model as it is now: background
// colours, alpha, hidden views, and the text of text views.
#pragma once

#include <cairo.h>

namespace talvor {
class View;
}

namespace talvor::desktop {

// Draws `root` and its subviews with the root's origin at cairo's origin.
void paintViewTree(cairo_t* cr, const View& root);

}  // namespace talvor::desktop
