#include "platform/backends/desktop/ViewPainter.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Premultiply.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

namespace talvor::desktop {
namespace {

constexpr double kTextPadding = 6;

void setColor(cairo_t* cr, Color color, double alpha) {
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha * alpha);
}

// The text views' layouts drawn last, kept while their text, width and size stay: a part of the
// screen drawn again over a long transcript (a progress line fading over it) shapes no text again.
// Main thread, as all painting.
class TextLayouts {
  public:
    PangoLayout* layoutOf(cairo_t* cr, const TextView& view, double width) {
        std::string text;
        for (const auto& line : view.lines()) {
            if (!text.empty()) text += '\n';
            text += line;
        }
        for (auto& entry : entries_) {
            if (entry.view == &view && entry.width == width && entry.size == view.fontSize() &&
                entry.text == text) {
                pango_cairo_update_layout(cr, entry.layout.get());
                return entry.layout.get();
            }
        }
        // The game prints whatever it received; Pango needs valid UTF-8.
        gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
        PangoLayout* layout = pango_cairo_create_layout(cr);
        PangoFontDescription* font = pango_font_description_from_string("Monospace");
        pango_font_description_set_absolute_size(font, view.fontSize() * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_text(layout, valid, -1);
        pango_font_description_free(font);
        g_free(valid);
        if (entries_.size() >= kKept) entries_.erase(entries_.begin());
        entries_.push_back(
            {&view, width, view.fontSize(), std::move(text), {layout, &g_object_unref}});
        return layout;
    }

  private:
    static constexpr std::size_t kKept = 4;
    struct Entry {
        const TextView* view;  // compared only, never followed: the text is kept beside it
        double width;
        double size;
        std::string text;
        std::unique_ptr<PangoLayout, void (*)(gpointer)> layout;
    };
    std::vector<Entry> entries_;
};

TextLayouts& textLayouts() {
    static auto* layouts = new TextLayouts;
    return *layouts;
}

// The newest lines at the bottom: when they do not all fit, the oldest scroll off the top.
void paintText(cairo_t* cr, const TextView& view, double alpha) {
    if (view.lines().empty()) return;
    const Rect bounds = view.bounds();
    const double width = bounds.size.width - 2 * kTextPadding;
    const double height = bounds.size.height - 2 * kTextPadding;
    if (width <= 0 || height <= 0) return;

    PangoLayout* layout = textLayouts().layoutOf(cr, view, width);
    int layoutWidth = 0, layoutHeight = 0;
    pango_layout_get_pixel_size(layout, &layoutWidth, &layoutHeight);

    cairo_save(cr);
    cairo_rectangle(cr, kTextPadding, kTextPadding, width, height);
    cairo_clip(cr);
    const double top = layoutHeight > height ? kTextPadding + height - layoutHeight : kTextPadding;
    cairo_move_to(cr, kTextPadding, top);
    setColor(cr, view.textColor(), alpha);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
}

// Images drawn lately as cairo surfaces (premultiplied), so that a redraw does not convert the
// pixels again. Main thread, as all painting.
class ImageSurfaces {
  public:
    cairo_surface_t* surfaceOf(cairo_surface_t* target, const std::shared_ptr<Image>& image) {
        for (auto& entry : entries_)
            if (!entry.image.expired() && entry.image.lock() == image) return entry.surface.get();
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                      [](const Entry& e) { return e.image.expired(); }),
                       entries_.end());
        if (entries_.size() >= kKept) entries_.erase(entries_.begin());
        const graphics::Bitmap& bitmap = image->bitmap();
        if (bitmap.empty()) return nullptr;
        // An image made for the target: on the X server's surfaces its pixels are in memory shared
        // with the server, so the paint sends them without copying them again (a splash is 1.3 MB).
        cairo_surface_t* surface = cairo_surface_create_similar_image(target, CAIRO_FORMAT_ARGB32,
                                                                      bitmap.width, bitmap.height);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            return nullptr;
        }
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < bitmap.height; ++y)
            graphics::toPremultipliedArgbRow(
                bitmap.pixel(0, y), bitmap.width,
                reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride));
        cairo_surface_mark_dirty(surface);
        entries_.push_back({image, {surface, cairo_surface_destroy}});
        return surface;
    }

  private:
    static constexpr std::size_t kKept = 4;
    struct Entry {
        std::weak_ptr<Image> image;
        std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface;
    };
    std::vector<Entry> entries_;
};

// The image placed by the view's content mode, clipped to the view.
void paintImage(cairo_t* cr, const ImageView& view, double alpha) {
    const std::shared_ptr<Image> image = view.image();
    const Rect place = view.imageRect();
    if (!image || place.size.width <= 0 || place.size.height <= 0) return;
    static auto* surfaces = new ImageSurfaces;
    cairo_surface_t* surface = surfaces->surfaceOf(cairo_get_target(cr), image);
    if (surface == nullptr) return;
    const Rect bounds = view.bounds();
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, bounds.size.width, bounds.size.height);
    cairo_clip(cr);
    cairo_rectangle(cr, place.origin.x, place.origin.y, place.size.width, place.size.height);
    cairo_clip(cr);
    cairo_translate(cr, place.origin.x, place.origin.y);
    cairo_scale(cr, place.size.width / cairo_image_surface_get_width(surface),
                place.size.height / cairo_image_surface_get_height(surface));
    cairo_set_source_surface(cr, surface, 0, 0);
    // Edge pixels continue past the edge instead of fading into transparency when scaled.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

// The system's tint, the colour of a system button's title and of a progress bar's fill.
constexpr Color kSystemTint{0, 122 / 255.0, 1, 1};
constexpr Color kDisabledTitle{0.6, 0.6, 0.6, 1};
constexpr Color kProgressTrack{0.71, 0.71, 0.71, 1};
constexpr double kButtonFontSize = 15;

// One line of text in `bounds`, centred vertically as the device draws a label. A label's text
// is cut with an ellipsis when it does not fit; a button's title stays whole and centred (the
// desktop's fonts run wider than the device's).
void paintLine(cairo_t* cr, const std::string& text, Size bounds, double fontSize,
               PangoAlignment alignment, Color color, double alpha, bool ellipsize) {
    if (text.empty() || bounds.width <= 0 || bounds.height <= 0) return;
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Sans");
    pango_font_description_set_absolute_size(font, fontSize * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    if (ellipsize) {
        pango_layout_set_width(layout, static_cast<int>(bounds.width * PANGO_SCALE));
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        pango_layout_set_alignment(layout, alignment);
    }
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_text(layout, valid, -1);
    int layoutWidth = 0, layoutHeight = 0;
    pango_layout_get_pixel_size(layout, &layoutWidth, &layoutHeight);

    cairo_save(cr);
    double left = 0;
    if (ellipsize) {
        cairo_rectangle(cr, 0, 0, bounds.width, bounds.height);
        cairo_clip(cr);
    } else {
        left = (bounds.width - layoutWidth) / 2;
    }
    cairo_move_to(cr, left, (bounds.height - layoutHeight) / 2);
    setColor(cr, color, alpha);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);

    pango_font_description_free(font);
    g_object_unref(layout);
    g_free(valid);
}

void paintLabel(cairo_t* cr, const Label& label, double alpha) {
    if (!label.text()) return;
    PangoAlignment alignment = PANGO_ALIGN_LEFT;
    if (label.textAlignment() == TextAlignment::Center) alignment = PANGO_ALIGN_CENTER;
    if (label.textAlignment() == TextAlignment::Right) alignment = PANGO_ALIGN_RIGHT;
    paintLine(cr, *label.text(), label.bounds().size, label.fontSize(), alignment,
              label.textColor(), alpha, true);
}

// A system button: its title for the current state in the tint, dimmed while pressed.
void paintButton(cairo_t* cr, const Button& button, double alpha) {
    const auto title = button.currentTitle();
    if (!title) return;
    Color color = button.isEnabled() ? kSystemTint : kDisabledTitle;
    if (button.buttonType() == ButtonType::Custom) color = Color::whiteColor();
    if (button.isHighlighted()) color.alpha *= 0.3;
    paintLine(cr, *title, button.bounds().size, kButtonFontSize, PANGO_ALIGN_CENTER, color, alpha,
              false);
}

void paintProgress(cairo_t* cr, const ProgressView& bar, double alpha) {
    const Size size = bar.bounds().size;
    setColor(cr, bar.trackTintColor().value_or(kProgressTrack), alpha);
    cairo_rectangle(cr, 0, 0, size.width, size.height);
    cairo_fill(cr);
    setColor(cr, bar.progressTintColor().value_or(kSystemTint), alpha);
    cairo_rectangle(cr, 0, 0, size.width * bar.progress(), size.height);
    cairo_fill(cr);
}

// What a view of each kind draws over its background.
void paintContent(cairo_t* cr, const View& view, double alpha) {
    if (const auto* text = dynamic_cast<const TextView*>(&view)) paintText(cr, *text, alpha);
    if (const auto* image = dynamic_cast<const ImageView*>(&view)) paintImage(cr, *image, alpha);
    if (const auto* label = dynamic_cast<const Label*>(&view)) paintLabel(cr, *label, alpha);
    if (const auto* button = dynamic_cast<const Button*>(&view)) paintButton(cr, *button, alpha);
    if (const auto* bar = dynamic_cast<const ProgressView*>(&view)) paintProgress(cr, *bar, alpha);
}

void paintView(cairo_t* cr, const View& view, double inheritedAlpha) {
    if (view.isHidden()) return;
    // What is on screen now: an animated fade is seen as it runs.
    const double alpha = inheritedAlpha * view.presentationAlpha();
    if (alpha <= 0) return;
    const Rect bounds = view.bounds();
    // Outside the part being drawn again (a fading bar's strip), nothing of the view itself is
    // drawn: no text is laid out only to be clipped away. Its subviews may lie elsewhere.
    double left = 0, top = 0, right = 0, bottom = 0;
    cairo_clip_extents(cr, &left, &top, &right, &bottom);
    const bool inClip =
        left < bounds.size.width && top < bounds.size.height && right > 0 && bottom > 0;
    const Color background = view.backgroundColor();
    if (inClip && background.alpha > 0) {
        setColor(cr, background, alpha);
        cairo_rectangle(cr, 0, 0, bounds.size.width, bounds.size.height);
        cairo_fill(cr);
    }
    if (inClip) paintContent(cr, view, alpha);
    for (const auto& subview : view.subviews()) {
        const Rect frame = subview->frame();
        cairo_save(cr);
        // Views do not clip their subviews, as on the device.
        cairo_translate(cr, frame.origin.x, frame.origin.y);
        paintView(cr, *subview, alpha);
        cairo_restore(cr);
    }
}

// Whether paintView puts anything of the view itself (not its subviews) on the screen.
bool paintsItself(const View& view) {
    if (view.backgroundColor().alpha > 0) return true;
    if (const auto* text = dynamic_cast<const TextView*>(&view)) return !text->lines().empty();
    if (const auto* image = dynamic_cast<const ImageView*>(&view)) return image->image() != nullptr;
    if (const auto* label = dynamic_cast<const Label*>(&view)) return label->text().has_value();
    if (const auto* button = dynamic_cast<const Button*>(&view))
        return button->currentTitle().has_value();
    return dynamic_cast<const ProgressView*>(&view) != nullptr;
}

// Grows `bounds` by what `view` (at `origin` in the root's coordinates) and its subviews paint.
void addPainted(const View& view, Point origin, double inheritedAlpha,
                std::optional<Rect>& bounds) {
    if (view.isHidden() || dynamic_cast<const WebView*>(&view) != nullptr) return;
    const double alpha = inheritedAlpha * view.presentationAlpha();
    if (alpha <= 0) return;
    const Size size = view.bounds().size;
    if (paintsItself(view) && size.width > 0 && size.height > 0) {
        const Rect here{origin, size};
        if (!bounds) {
            bounds = here;
        } else {
            const double left = std::min(bounds->origin.x, here.origin.x);
            const double top = std::min(bounds->origin.y, here.origin.y);
            const double right =
                std::max(bounds->origin.x + bounds->size.width, here.origin.x + here.size.width);
            const double bottom =
                std::max(bounds->origin.y + bounds->size.height, here.origin.y + here.size.height);
            bounds = Rect{{left, top}, {right - left, bottom - top}};
        }
    }
    for (const auto& subview : view.subviews()) {
        const Point at = subview->frame().origin;
        addPainted(*subview, {origin.x + at.x, origin.y + at.y}, alpha, bounds);
    }
}

}  // namespace

Rect paintedBounds(const View& root) {
    std::optional<Rect> bounds;
    addPainted(root, {0, 0}, 1.0, bounds);
    return bounds.value_or(Rect{});
}

void paintViewTree(cairo_t* cr, const View& root) {
    cairo_save(cr);
    paintView(cr, root, 1.0);
    cairo_restore(cr);
}

void paintSubviews(cairo_t* cr, const View& view) {
    if (view.isHidden()) return;
    for (const auto& subview : view.subviews()) {
        const Rect frame = subview->frame();
        cairo_save(cr);
        cairo_translate(cr, frame.origin.x, frame.origin.y);
        paintView(cr, *subview, view.presentationAlpha());
        cairo_restore(cr);
    }
}

}  // namespace talvor::desktop
