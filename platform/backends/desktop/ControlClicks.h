// A person's clicks on controls drawn in the screen window (the browser bar's button, say):
// the topmost window under the pointer takes the click, and the topmost control of its view tree
// under it gets a touch down and a touch up inside when the button is released over it, as the
// person driver's tap gives them (TouchDriver::tap). Pressed, it shows highlighted. Clicks that
// land on a family's own widget (a web page) are that widget's.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "platform/system/Geometry.h"

namespace talvor {
class Control;
}

namespace talvor::desktop {

class ControlClicks {
  public:
    // Main thread; the screen window outlives this. `area` is the widget in it whose top left
    // corner is the screen's origin.
    ControlClicks(GtkWidget* screenWindow, GtkWidget* area);

  private:
    static gboolean pressed(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static gboolean released(GtkWidget* widget, GdkEventButton* event, gpointer self);

    // Where the event's pointer is on the screen.
    Point screenPoint(const GdkEventButton* event) const;

    GtkWidget* area_;
    std::weak_ptr<Control> pressed_;
};

}  // namespace talvor::desktop
