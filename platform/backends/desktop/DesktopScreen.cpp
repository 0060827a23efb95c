/*
 * Shows the model's windows on the desktop through a GTK toplevel that holds a GtkOverlay: each
 * Window gets a drawing-area surface over a black glass, stacked by window level and then by
 * creation serial, and families attach their own widgets, which sit just above their window's
 * surface. The overlay's get-child-position handler places every child from its window's frame or
 * its stored frame. Once an engine's window is adopted, the toplevel turns into an undecorated
 * cover over the engine's window, sized to the painted part, and attached widgets move into their
 * own rider windows. show() must run first: adding and attaching do nothing before the overlay
 * exists.
 */
#include "platform/backends/desktop/DesktopScreen.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/backends/desktop/ViewPainter.h"
#include "platform/bundle/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace talvor::desktop {
namespace {

// How long show() waits for the first painted frame before it reports failure.
constexpr int kFirstFrameLimitMs = 5000;
// Screenshots wait at most this long for a fresh frame; they go ahead even when it runs out.
constexpr int kScreenshotFrameLimitMs = 1000;

// Rounds to the nearest whole point, halves away from zero: 2.4 gives 2, 10.5 gives 11, -0.5 gives
// -1.
int points(double value) {
    return static_cast<int>(std::lround(value));
}

// Whether windows are stacked as restack() stacks their surfaces: `upper` above `lower`.
bool stacksAbove(const Window& upper, std::uint64_t upperSerial, const Window& lower,
                 std::uint64_t lowerSerial) {
    // Level decides first; within one level the later serial, meaning the window made later, lies
    // above, matching restack()'s sort.
    if (upper.windowLevel() != lower.windowLevel())
        return upper.windowLevel() > lower.windowLevel();
    return upperSerial > lowerSerial;
}

}  // namespace

// The first non-empty text among the bundle's display name and name keys, in that order; with no
// main bundle or neither key set, the fixed fallback name.
std::string appDisplayName() {
    if (auto bundle = Bundle::mainBundle()) {
        for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
            const Value* value = bundle->objectForInfoDictionaryKey(key);
            if (value != nullptr && value->text() != nullptr && !value->text()->empty())
                return *value->text();
        }
    }
    return "GameHost";
}

// With no host window yet, a zero id means there is nothing to adopt and nothing is made.
// Otherwise the HostWindow is created once with followHostWindow as its callback, and a zero id
// then goes to adopt() like any other.
bool DesktopScreen::adoptHostWindow(std::uint64_t x11Window, std::string* whyNot) {
    if (!hostWindow_) {
        if (x11Window == 0) return true;
        hostWindow_ = std::make_unique<HostWindow>([this] { followHostWindow(); });
    }
    if (!hostWindow_->adopt(x11Window, whyNot)) return false;
    // Applies the adopted window's state at once rather than waiting for the callback.
    followHostWindow();
    return true;
}

void DesktopScreen::followHostWindow() {
    // A null engine window, or no HostWindow at all, takes the path back to the plugin's own
    // screen window.
    GdkWindow* engine = hostWindow_ ? hostWindow_->window() : nullptr;
    if (engine != nullptr) {
        const GdkRectangle area = hostWindow_->geometry();
        // The setup below runs only on the switch into hosting; later calls while hosted just
        // resize and re-place.
        if (!hosted_) {
            hosted_ = true;
            // The engine's window is the screen now: the own one shows only what is painted over
            // the engine's view, from the painted part's corner on.
            gtk_widget_hide(toplevel_);
            GtkWindow* screen = GTK_WINDOW(toplevel_);
            gtk_window_set_decorated(screen, FALSE);
            gtk_window_set_skip_taskbar_hint(screen, TRUE);
            gtk_window_set_skip_pager_hint(screen, TRUE);
            HostWindow::keepPlace(screen);
            // The layout is created once and its floating reference sunk, so it survives being
            // taken out of the toplevel when hosting ends and is reused the next time.
            if (layout_ == nullptr) layout_ = g_object_ref_sink(gtk_layout_new(nullptr, nullptr));
            // The extra reference keeps the overlay alive between leaving the toplevel and
            // entering the layout.
            g_object_ref(overlay_);
            gtk_container_remove(GTK_CONTAINER(toplevel_), overlay_);
            gtk_layout_put(GTK_LAYOUT(layout_), overlay_, 0, 0);
            g_object_unref(overlay_);
            gtk_container_add(GTK_CONTAINER(toplevel_), layout_);
            gtk_widget_show(layout_);
            // The cover only spans the painted part, so attached widgets could be cut off inside
            // it; each moves into its own rider window instead.
            for (auto& attached : attached_)
                mountRider(attached);
            logLine("desktop: the engine's window is the screen, " + std::to_string(area.width) +
                    " x " + std::to_string(area.height) + " points");
        }
        // A new size lays the windows out again; the families' widgets follow at the next commit.
        Screen::mainScreen().setHostWindowSize(
            Size{static_cast<double>(area.width), static_cast<double>(area.height)});
        // Every geometry change of the engine's window moves the riders and the cover with it.
        for (const auto& attached : attached_)
            placeRider(attached);
        coverHostWindow();
        return;
    }
    // Not hosted and nothing adopted: there is nothing to undo.
    if (!hosted_) return;
    hosted_ = false;
    // The reverse of the hosting setup: widgets go back into the overlay before the overlay leaves
    // the layout.
    for (auto& attached : attached_)
        unmountRider(attached);
    gtk_widget_hide(toplevel_);
    GtkWindow* screen = GTK_WINDOW(toplevel_);
    HostWindow::keepPlace(screen, false);
    gtk_window_set_decorated(screen, TRUE);
    gtk_window_set_skip_taskbar_hint(screen, FALSE);
    gtk_window_set_skip_pager_hint(screen, FALSE);
    g_object_ref(overlay_);
    gtk_container_remove(GTK_CONTAINER(layout_), overlay_);
    gtk_container_remove(GTK_CONTAINER(toplevel_), layout_);
    gtk_container_add(GTK_CONTAINER(toplevel_), overlay_);
    g_object_unref(overlay_);
    Screen::mainScreen().setHostWindowSize(std::nullopt);
    // A screen withdrawn through setScreenShown(false) stays hidden until shown again.
    if (!withdrawn_) {
        gtk_widget_show(toplevel_);
        raiseDialogsOverScreen();
    }
    // Puts the widgets returned to the overlay back just above their windows' surfaces.
    restack();
    logLine("desktop: the plugin's own screen window is the screen again");
}

void DesktopScreen::raiseDialogsOverScreen() {
    GdkWindow* screen = gtk_widget_get_window(toplevel_);
    if (screen == nullptr) return;
    // The list does not hold references to its windows, so only the list itself is freed.
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(window));
        // Skips the screen window, unrealised or unmapped windows, popups and menus, and windows
        // HostWindow reports as placed by their owner.
        if (GTK_WIDGET(window) == toplevel_ || own == nullptr ||
            !gtk_widget_get_mapped(GTK_WIDGET(window)) ||
            gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL ||
            HostWindow::placedByOwner(window))
            continue;
        // Mapped after them, the screen window would lie over them where no manager stacks
        // transients above their parent.
        gdk_window_set_transient_for(own, screen);
        gdk_window_raise(own);
    }
    g_list_free(toplevels);
}

void DesktopScreen::setScreenShown(bool shown) {
    // Does nothing before show() has built the window, or when the screen is already in the asked
    // state.
    if (toplevel_ == nullptr || withdrawn_ == !shown) return;
    withdrawn_ = !shown;
    if (withdrawn_) {
        gtk_widget_hide(toplevel_);
        for (const auto& attached : attached_)
            if (attached.rider != nullptr) gtk_widget_hide(attached.rider);
        return;
    }
    // Over an engine's window the cover is not simply shown: coverHostWindow() shows it only where
    // something is painted, and its visibility check lets an unchanged cover appear again after
    // being hidden.
    if (hosted_) {
        for (const auto& attached : attached_)
            placeRider(attached);
        coverHostWindow();
    } else {
        gtk_widget_show(toplevel_);
    }
}

// The union of every surface's painted bounds in screen coordinates, clipped to the screen.
// Example: one window at (10, 20) painting 100 x 50 and one at (-5, 0) painting 30 x 30 give left
// -5, top 0, right 110, bottom 70, clipped to {0, 0, 110, 70}. An empty rect when nothing paints
// or everything lies off the screen.
Rect DesktopScreen::paintedOnScreen() const {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
    for (const auto& surface : surfaces_) {
        const Window& window = *surface.window;
        const Rect painted = paintedBounds(window);
        // Windows that paint nothing would otherwise pull the union toward their origin.
        if (painted.size.width <= 0 || painted.size.height <= 0) continue;
        const double x = window.frame().origin.x + painted.origin.x;
        const double y = window.frame().origin.y + painted.origin.y;
        left = any ? std::min(left, x) : x;
        top = any ? std::min(top, y) : y;
        right = any ? std::max(right, x + painted.size.width) : x + painted.size.width;
        bottom = any ? std::max(bottom, y + painted.size.height) : y + painted.size.height;
        any = true;
    }
    // Only what lies on the screen.
    const Size screen = Screen::mainScreen().bounds().size;
    left = std::max(left, 0.0);
    top = std::max(top, 0.0);
    right = std::min(right, screen.width);
    bottom = std::min(bottom, screen.height);
    if (!any || right <= left || bottom <= top) return {};
    return {{left, top}, {right - left, bottom - top}};
}

// Sizes and moves the cover window to the painted part, rounded outward to whole points: a painted
// origin x of 10.4 and width 20.2 give x 10 and right ceil(30.6) = 31, so width 21. Nothing
// painted or a withdrawn screen hides the cover.
void DesktopScreen::coverHostWindow() {
    if (!hosted_ || !hostWindow_) return;
    const Rect painted = paintedOnScreen();
    const int x = static_cast<int>(std::floor(painted.origin.x));
    const int y = static_cast<int>(std::floor(painted.origin.y));
    const int width = static_cast<int>(std::ceil(painted.origin.x + painted.size.width)) - x;
    const int height = static_cast<int>(std::ceil(painted.origin.y + painted.size.height)) - y;
    if (width <= 0 || height <= 0 || withdrawn_) {
        gtk_widget_hide(toplevel_);
        return;
    }
    const GdkRectangle engine = hostWindow_->geometry();
    // Asked at every commit that changed a window: the server hears only of real moves.
    const GdkRectangle cover{engine.x + x, engine.y + y, width, height};
    if (gtk_widget_get_visible(toplevel_) && cover.x == covered_.x && cover.y == covered_.y &&
        cover.width == covered_.width && cover.height == covered_.height)
        return;
    // Example: the engine's window at (100, 200) and a painted corner at (10, 5) put the cover at
    // (110, 205); the overlay moves to (-10, -5) inside the layout so its point (10, 5) lands at
    // the cover's corner.
    covered_ = cover;
    gtk_layout_move(GTK_LAYOUT(layout_), overlay_, -x, -y);
    gtk_widget_set_size_request(layout_, width, height);
    gtk_window_move(GTK_WINDOW(toplevel_), cover.x, cover.y);
    gtk_widget_show(toplevel_);
}

// Calling it twice is harmless. The reference taken in attachWidget() keeps the widget alive while
// it leaves its old parent.
void DesktopScreen::mountRider(Attached& attached) {
    if (attached.rider != nullptr) return;
    if (GtkWidget* parent = gtk_widget_get_parent(attached.widget))
        gtk_container_remove(GTK_CONTAINER(parent), attached.widget);
    // An undecorated utility window kept off the taskbar and pager, placed by
    // HostWindow::keepPlace like the cover.
    GtkWidget* rider = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(rider);
    gtk_window_set_title(window, (title_ + " page").c_str());
    gtk_window_set_decorated(window, FALSE);
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_skip_pager_hint(window, TRUE);
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_UTILITY);
    HostWindow::keepPlace(window);
    // The model says when it goes, not a window manager's close button.
    g_signal_connect(rider, "delete-event", G_CALLBACK(gtk_true), nullptr);
    gtk_container_add(GTK_CONTAINER(rider), attached.widget);
    gtk_widget_show(attached.widget);
    attached.rider = rider;
    placeRider(attached);
}

// The widget leaves the rider before the rider is destroyed, so destroying the rider does not
// destroy it. Its place in the overlay is set by the next restack().
void DesktopScreen::unmountRider(Attached& attached) {
    if (attached.rider == nullptr) return;
    gtk_container_remove(GTK_CONTAINER(attached.rider), attached.widget);
    gtk_widget_destroy(attached.rider);
    attached.rider = nullptr;
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), attached.widget);
    // A rider hides its whole window, so the widget's own visibility is brought back to what the
    // model last asked.
    gtk_widget_set_visible(attached.widget, attached.visible);
}

// Does nothing outside hosting. Example: the engine's window at (100, 200) and a frame origin of
// (12.6, 3.2) move the rider to (113, 203).
void DesktopScreen::placeRider(const Attached& attached) {
    if (attached.rider == nullptr || !hostWindow_) return;
    const int width = points(attached.frame.size.width);
    const int height = points(attached.frame.size.height);
    // Hidden, empty or withdrawn: the rider hides rather than showing a zero-sized window.
    if (!attached.visible || width <= 0 || height <= 0 || withdrawn_) {
        gtk_widget_hide(attached.rider);
        return;
    }
    const GdkRectangle engine = hostWindow_->geometry();
    GtkWindow* rider = GTK_WINDOW(attached.rider);
    gtk_window_move(rider, engine.x + points(attached.frame.origin.x),
                    engine.y + points(attached.frame.origin.y));
    gtk_window_resize(rider, width, height);
    gtk_widget_show(attached.rider);
}

bool DesktopScreen::show(std::string* whyNot) {
    const Size size = Screen::mainScreen().bounds().size;
    const std::string title = appDisplayName();
    // Kept for the titles of the rider windows made later.
    title_ = title;

    toplevel_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(toplevel_), title.c_str());
    gtk_window_set_resizable(GTK_WINDOW(toplevel_), FALSE);
    // Returning TRUE keeps GTK from destroying the window itself; the application decides what
    // terminating means.
    g_signal_connect(toplevel_, "delete-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                         // The person closed the game.
                         Application::shared().terminate(0);
                         return TRUE;
                     }),
                     nullptr);

    overlay_ = gtk_overlay_new();
    // The screen's bounds rounded to points give the size the unhosted window keeps, since it
    // cannot be resized.
    gtk_widget_set_size_request(overlay_, points(size.width), points(size.height));
    // Lets placeSurface() give each overlay child its frame; for a child it does not know it
    // returns FALSE and leaves the placement to GTK.
    g_signal_connect(overlay_, "get-child-position", G_CALLBACK(placeSurface), this);
    // Behind every window: the screen's glass, black.
    GtkWidget* glass = gtk_drawing_area_new();
    g_signal_connect(glass, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                         cairo_set_source_rgb(cr, 0, 0, 0);
                         cairo_paint(cr);
                         return FALSE;
                     }),
                     nullptr);
    // The glass is the overlay's main child, so it lies below every overlay child and fills the
    // overlay.
    gtk_container_add(GTK_CONTAINER(overlay_), glass);
    gtk_container_add(GTK_CONTAINER(toplevel_), overlay_);

    // Windows made before the screen existed.
    for (Window* window : Window::allWindows())
        addWindow(*window);

    gtk_widget_show_all(toplevel_);
    // Without one painted frame the screen window is taken as unusable and show() fails.
    if (!paintFrame(kFirstFrameLimitMs)) {
        if (whyNot) *whyNot = "the screen window was never drawn";
        return false;
    }
    logLine("desktop: screen window \"" + title + "\", " + std::to_string(points(size.width)) +
            " x " + std::to_string(points(size.height)) + " points");
    return true;
}

// Does nothing before show(); show() itself adds the windows made earlier.
void DesktopScreen::addWindow(Window& window) {
    if (overlay_ == nullptr) return;
    GtkWidget* widget = gtk_drawing_area_new();
    // Drawn into the overlay's own window for it, which lets the pointer through: a window of
    // the surface's own would take every click over it, also those for a page shown above a
    // lower window.
    gtk_widget_set_has_window(widget, FALSE);
    g_signal_connect(widget, "draw", G_CALLBACK(drawSurface), this);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), widget);
    // Pointer events reach what lies below until a family gives the surface its own widgets.
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay_), widget, TRUE);
    gtk_widget_show(widget);
    // The serial grows with each window, so among equal levels a later window stacks above an
    // earlier one.
    surfaces_.push_back({&window, widget, nextSerial_++});
    restack();
}

// An unknown window is ignored.
void DesktopScreen::removeWindow(Window& window) {
    auto it = std::find_if(surfaces_.begin(), surfaces_.end(),
                           [&](const Surface& s) { return s.window == &window; });
    if (it == surfaces_.end()) return;
    GtkWidget* widget = it->widget;
    surfaces_.erase(it);
    gtk_widget_destroy(widget);
    // The widgets are collected first because detachWidget() erases from attached_, which would
    // break a loop over it.
    std::vector<GtkWidget*> riders;
    for (const auto& attached : attached_) {
        if (attached.window == &window) riders.push_back(attached.widget);
    }
    for (GtkWidget* rider : riders)
        detachWidget(rider);
    // A window destroyed while shown (the splash deleted) is never seen hidden by a commit: the
    // cover over the engine's window shrinks to what is left now.
    coverHostWindow();
}

// A widget already attached, to any window, is ignored. The reference taken here is dropped in
// detachWidget().
void DesktopScreen::attachWidget(Window& window, GtkWidget* widget) {
    if (overlay_ == nullptr || attachedWindow(widget) != nullptr) return;
    g_object_ref(widget);
    // The frame starts empty until placeWidget() gives one.
    attached_.push_back({&window, widget, {}});
    if (hosted_) {
        mountRider(attached_.back());
        return;
    }
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), widget);
    // Moves the new widget just above its window's surface, under any higher window.
    restack();
}

// A widget that was never attached is ignored.
void DesktopScreen::placeWidget(GtkWidget* widget, Rect frame, bool visible) {
    for (auto& attached : attached_) {
        if (attached.widget != widget) continue;
        attached.frame = frame;
        attached.visible = visible;
        if (attached.rider != nullptr) {
            placeRider(attached);
            return;
        }
        gtk_widget_set_visible(widget, visible);
        // A resize makes the overlay ask placeSurface() again, which reads the new frame.
        gtk_widget_queue_resize(overlay_);
        return;
    }
}

// The entry is erased before GTK is touched, so placeSurface() no longer finds the widget once it
// is removed.
void DesktopScreen::detachWidget(GtkWidget* widget) {
    auto it = std::find_if(attached_.begin(), attached_.end(),
                           [&](const Attached& a) { return a.widget == widget; });
    if (it == attached_.end()) return;
    GtkWidget* rider = it->rider;
    attached_.erase(it);
    if (rider != nullptr) {
        gtk_container_remove(GTK_CONTAINER(rider), widget);
        gtk_widget_destroy(rider);
    } else {
        gtk_container_remove(GTK_CONTAINER(overlay_), widget);
    }
    // Drops the reference attachWidget() took; the widget lives on only if someone else holds it.
    g_object_unref(widget);
}

Window* DesktopScreen::attachedWindow(GtkWidget* widget) const {
    for (const auto& attached : attached_) {
        if (attached.widget == widget) return attached.window;
    }
    return nullptr;
}

// A window without a surface causes no restack.
void DesktopScreen::restackWindow(Window& window) {
    for (const auto& surface : surfaces_) {
        if (surface.window == &window) {
            restack();
            return;
        }
    }
}

void DesktopScreen::windowNeedsDisplay(Window& window) {
    for (const auto& surface : surfaces_) {
        if (surface.window == &window) gtk_widget_queue_draw(surface.widget);
    }
    // A redraw may change what is painted, so the cover over an engine's window is checked again.
    coverHostWindow();
}

void DesktopScreen::windowNeedsDisplayInRect(Window& window, const Rect& area) {
    // The whole points the area touches: an edge between points is drawn antialiased into both.
    const int left = static_cast<int>(std::floor(area.origin.x));
    const int top = static_cast<int>(std::floor(area.origin.y));
    const int right = static_cast<int>(std::ceil(area.origin.x + area.size.width));
    const int bottom = static_cast<int>(std::ceil(area.origin.y + area.size.height));
    for (const auto& surface : surfaces_) {
        if (surface.window == &window && right > left && bottom > top)
            gtk_widget_queue_draw_area(surface.widget, left, top, right - left, bottom - top);
    }
    coverHostWindow();
}

void DesktopScreen::screenDidChange() {
    // Does nothing before show().
    if (toplevel_ == nullptr) return;
    const Size size = Screen::mainScreen().bounds().size;
    gtk_widget_set_size_request(overlay_, points(size.width), points(size.height));
    // Over an engine's window the painted part gives the size.
    if (!hosted_) gtk_window_resize(GTK_WINDOW(toplevel_), points(size.width), points(size.height));
    // Also re-covers the engine's window, through coverHostWindow() at its end.
    restack();
}

bool DesktopScreen::writeScreenshot(const std::string& path, std::string* error) {
    // A hidden cover over an engine's window is unmapped too, so it fails here as well.
    if (toplevel_ == nullptr || !gtk_widget_get_mapped(toplevel_)) {
        if (error) *error = "the screen window is not shown";
        return false;
    }
    // What the model shows now, not the last frame before the latest changes.
    paintFrame(kScreenshotFrameLimitMs);
    // Drawn from the widgets themselves, not read back from the display server: a Wayland
    // compositor gives a client no pixels of its windows (GDK's read-back is all transparent),
    // and under a window manager another window may lie over ours.
    GtkAllocation area;
    // The overlay's allocation is the screen's size in points and sets the image's size.
    gtk_widget_get_allocation(overlay_, &area);
    if (area.width <= 0 || area.height <= 0) {
        if (error) *error = "the screen window has no size yet";
        return false;
    }
    cairo_surface_t* image =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, area.width, area.height);
    cairo_t* cr = cairo_create(image);
    // The screen's black where no window paints, as the window itself shows it.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    gtk_widget_draw(overlay_, cr);
    cairo_destroy(cr);
    cairo_surface_flush(image);
    // Turns the ARGB32 image into a pixbuf so GDK can write it as PNG.
    GdkPixbuf* pixels = gdk_pixbuf_get_from_surface(image, 0, 0, area.width, area.height);
    cairo_surface_destroy(image);
    if (pixels == nullptr) {
        if (error) *error = "the screen window's pixels cannot be drawn";
        return false;
    }
    GError* failure = nullptr;
    const bool saved = gdk_pixbuf_save(pixels, path.c_str(), "png", &failure, nullptr);
    g_object_unref(pixels);
    if (!saved) {
        // The GError's message when there is one, otherwise a message naming the path.
        if (error) *error = failure != nullptr ? failure->message : "cannot write " + path;
        g_clear_error(&failure);
        return false;
    }
    return true;
}

gboolean DesktopScreen::drawSurface(GtkWidget* widget, cairo_t* cr, gpointer self) {
    const auto* screen = static_cast<DesktopScreen*>(self);
    // Widgets that are not surfaces draw nothing here.
    const Surface* surface = screen->surfaceOf(widget);
    // A window that another covers whole is not painted only to be painted over: the game's
    // text under the launch splash would load the fonts before anything shows it.
    if (surface != nullptr && !screen->hiddenUnderAnother(*surface))
        paintViewTree(cr, *surface->window);
    return FALSE;
}

// True when a surface stacked above this one is drawable, fully opaque and covers this one's
// allocation completely. Example: this surface at (0, 0, 100, 100) and an opaque window above at
// (0, 0, 120, 100) hide it; at (1, 0, 120, 100) they do not. If a place cannot be translated, the
// surface counts as visible.
bool DesktopScreen::hiddenUnderAnother(const Surface& surface) const {
    // Where GTK placed the surfaces, in the overlay's coordinates: that is what the frame shows.
    const auto place = [this](GtkWidget* widget, GdkRectangle& area) {
        gtk_widget_get_allocation(widget, &area);
        return gtk_widget_translate_coordinates(widget, overlay_, 0, 0, &area.x, &area.y);
    };
    GdkRectangle below;
    if (!place(surface.widget, below)) return false;
    for (const auto& other : surfaces_) {
        const Window& window = *other.window;
        if (&other == &surface ||
            !stacksAbove(window, other.serial, *surface.window, surface.serial) ||
            !gtk_widget_is_drawable(other.widget))
            continue;
        // Opaque all over its place: shown, not fading, its background colour solid and painted
        // to the place's edges (a fraction of a point short would let the one below show).
        GdkRectangle above;
        const Size size = window.frame().size;
        if (window.isHidden() || window.presentationAlpha() < 1 ||
            window.backgroundColor().alpha < 1 || !place(other.widget, above) ||
            size.width < above.width || size.height < above.height)
            continue;
        if (above.x <= below.x && above.y <= below.y &&
            above.x + above.width >= below.x + below.width &&
            above.y + above.height >= below.y + below.height)
            return true;
    }
    return false;
}

gboolean DesktopScreen::placeSurface(GtkOverlay*, GtkWidget* widget, GdkRectangle* allocation,
                                     gpointer self) {
    // Surfaces take their window's current frame; attached widgets take the frame last given to
    // placeWidget().
    auto* screen = static_cast<DesktopScreen*>(self);
    Rect frame;
    if (const Surface* surface = screen->surfaceOf(widget)) {
        frame = surface->window->frame();
    } else {
        auto it = std::find_if(screen->attached_.begin(), screen->attached_.end(),
                               [&](const Attached& a) { return a.widget == widget; });
        if (it == screen->attached_.end()) return FALSE;
        frame = it->frame;
    }
    allocation->x = points(frame.origin.x);
    allocation->y = points(frame.origin.y);
    // Negative frame sizes become zero, since GTK cannot take a negative allocation.
    allocation->width = std::max(points(frame.size.width), 0);
    allocation->height = std::max(points(frame.size.height), 0);
    return TRUE;
}

const DesktopScreen::Surface* DesktopScreen::surfaceOf(const GtkWidget* widget) const {
    for (const auto& surface : surfaces_) {
        if (surface.widget == widget) return &surface;
    }
    return nullptr;
}

// Higher levels above lower ones; equal levels in the order the windows were made.
void DesktopScreen::restack() {
    // Example: A at level 0 serial 1, B at level 1 serial 0 and C at level 0 serial 2 go A, C, B.
    // Each surface is followed by its window's widgets that are still in the overlay, so they lie
    // just above their window and under every higher one; widgets in riders are left out.
    std::vector<const Surface*> order;
    for (const auto& surface : surfaces_)
        order.push_back(&surface);
    std::stable_sort(order.begin(), order.end(), [](const Surface* a, const Surface* b) {
        if (a->window->windowLevel() != b->window->windowLevel())
            return a->window->windowLevel() < b->window->windowLevel();
        return a->serial < b->serial;
    });
    int position = 0;
    for (const Surface* surface : order) {
        gtk_overlay_reorder_overlay(GTK_OVERLAY(overlay_), surface->widget, position++);
        for (const auto& attached : attached_) {
            if (attached.window == surface->window && attached.rider == nullptr)
                gtk_overlay_reorder_overlay(GTK_OVERLAY(overlay_), attached.widget, position++);
        }
    }
    // New positions show only after a new layout and draw.
    gtk_widget_queue_resize(overlay_);
    gtk_widget_queue_draw(overlay_);
    coverHostWindow();
}

// Spins the main loop until the frame clock reports a painted frame or the time limit runs out,
// and returns whether it painted. Returns false at once when the window has no frame clock yet.
bool DesktopScreen::paintFrame(int limitMs) {
    struct Wait {
        bool painted = false;
        bool timedOut = false;
    } wait;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(toplevel_);
    if (clock == nullptr) return false;
    const gulong painted =
        g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                             static_cast<Wait*>(data)->painted = true;
                         }),
                         &wait);
    const guint timer = g_timeout_add(
        static_cast<guint>(limitMs),
        +[](gpointer data) -> gboolean {
            static_cast<Wait*>(data)->timedOut = true;
            return G_SOURCE_REMOVE;
        },
        &wait);
    gtk_widget_queue_draw(toplevel_);
    while (!wait.painted && !wait.timedOut)
        g_main_context_iteration(nullptr, TRUE);
    // A fired timer already removed itself by returning G_SOURCE_REMOVE and must not be removed
    // again.
    if (!wait.timedOut) g_source_remove(timer);
    g_signal_handler_disconnect(clock, painted);
    // Waits until the display server has handled the requests made for the frame.
    gdk_display_sync(gtk_widget_get_display(toplevel_));
    return wait.painted;
}

}  // namespace talvor::desktop
