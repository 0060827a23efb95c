#include "platform/backends/desktop/ControlClicks.h"

#include <algorithm>
#include <vector>

#include "platform/person/TouchDriver.h"
#include "platform/ui/Control.h"
#include "platform/ui/Window.h"

namespace talvor::desktop {
namespace {

bool contains(Rect r, Point p) {
    return p.x >= r.origin.x && p.y >= r.origin.y && p.x < r.origin.x + r.size.width &&
           p.y < r.origin.y + r.size.height;
}

bool touchable(const View& view) {
    return !view.isHidden() && view.alpha() > 0.01;
}

// The topmost control at `p` (in `view`'s coordinates) among the view's subviews and the view.
std::shared_ptr<Control> controlAt(const std::shared_ptr<View>& view, Point p) {
    const auto& subviews = view->subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        const Rect frame = (*it)->frame();
        if (!touchable(**it) || !contains(frame, p)) continue;
        if (auto found = controlAt(*it, {p.x - frame.origin.x, p.y - frame.origin.y})) return found;
    }
    return std::dynamic_pointer_cast<Control>(view);
}

// What the topmost window at `p` (screen coordinates) has under it.
std::shared_ptr<Control> controlOnScreenAt(Point p) {
    auto windows = Window::allWindows();
    // Later windows of the same level lie above earlier ones.
    std::stable_sort(windows.begin(), windows.end(), [](const Window* a, const Window* b) {
        return a->windowLevel() < b->windowLevel();
    });
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        Window& window = **it;
        const Rect frame = window.frame();
        if (!touchable(window) || !contains(frame, p)) continue;
        const Point inside{p.x - frame.origin.x, p.y - frame.origin.y};
        // The window is not held by shared pointer: start from its subviews.
        const auto& subviews = window.subviews();
        for (auto sub = subviews.rbegin(); sub != subviews.rend(); ++sub) {
            const Rect f = (*sub)->frame();
            if (!touchable(**sub) || !contains(f, inside)) continue;
            return controlAt(*sub, {inside.x - f.origin.x, inside.y - f.origin.y});
        }
        return nullptr;  // the window takes the click
    }
    return nullptr;
}

}  // namespace

Point ControlClicks::screenPoint(const GdkEventButton* event) const {
    // The area draws into its parent's window (over an engine's window it is moved up and left
    // in it, so that the screen window starts at the painted part).
    gint x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(area_), &x, &y);
    GtkAllocation at;
    gtk_widget_get_allocation(area_, &at);
    return {event->x_root - (x + at.x), event->y_root - (y + at.y)};
}

ControlClicks::ControlClicks(GtkWidget* screenWindow, GtkWidget* area) : area_(area) {
    gtk_widget_add_events(screenWindow, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    g_signal_connect(screenWindow, "button-press-event", G_CALLBACK(pressed), this);
    g_signal_connect(screenWindow, "button-release-event", G_CALLBACK(released), this);
}

gboolean ControlClicks::pressed(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<ControlClicks*>(data);
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
    auto control = controlOnScreenAt(self->screenPoint(event));
    self->pressed_ = control;
    if (!control || !control->isEnabled()) return FALSE;
    control->setHighlighted(true);
    return TRUE;
}

gboolean ControlClicks::released(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<ControlClicks*>(data);
    if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
    auto control = self->pressed_.lock();
    self->pressed_.reset();
    if (!control) return FALSE;
    control->setHighlighted(false);
    // Released elsewhere: no touch up inside, as on the device.
    if (controlOnScreenAt(self->screenPoint(event)) != control) return TRUE;
    person::TouchDriver::tap(*control);
    return TRUE;
}

}  // namespace talvor::desktop
