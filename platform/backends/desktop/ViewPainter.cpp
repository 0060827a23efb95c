#include "platform/backends/desktop/ViewPainter.h"

#include <pango/pangocairo.h>

#include <string>

#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

namespace talvor::desktop {
namespace {

constexpr double kTextPadding = 6;

void setColor(cairo_t* cr, Color color, double alpha) {
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha * alpha);
}

// The newest lines at the bottom: when they do not all fit, the oldest scroll off the top.
void paintText(cairo_t* cr, const TextView& view, double alpha) {
    if (view.lines().empty()) return;
    std::string text;
    for (const auto& line : view.lines()) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    // The game prints whatever it received; Pango needs valid UTF-8.
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    const Rect bounds = view.bounds();
    const double width = bounds.size.width - 2 * kTextPadding;
    const double height = bounds.size.height - 2 * kTextPadding;
    if (width <= 0 || height <= 0) {
        g_free(valid);
        return;
    }

    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Monospace");
    pango_font_description_set_absolute_size(font, view.fontSize() * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_text(layout, valid, -1);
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

    pango_font_description_free(font);
    g_object_unref(layout);
    g_free(valid);
}

void paintView(cairo_t* cr, const View& view, double inheritedAlpha) {
    if (view.isHidden()) return;
    const double alpha = inheritedAlpha * view.alpha();
    if (alpha <= 0) return;
    const Rect bounds = view.bounds();
    const Color background = view.backgroundColor();
    if (background.alpha > 0) {
        setColor(cr, background, alpha);
        cairo_rectangle(cr, 0, 0, bounds.size.width, bounds.size.height);
        cairo_fill(cr);
    }
    if (const auto* text = dynamic_cast<const TextView*>(&view)) paintText(cr, *text, alpha);
    for (const auto& subview : view.subviews()) {
        const Rect frame = subview->frame();
        cairo_save(cr);
        // Views do not clip their subviews, as on the device.
        cairo_translate(cr, frame.origin.x, frame.origin.y);
        paintView(cr, *subview, alpha);
        cairo_restore(cr);
    }
}

}  // namespace

void paintViewTree(cairo_t* cr, const View& root) {
    cairo_save(cr);
    paintView(cr, root, 1.0);
    cairo_restore(cr);
}

}  // namespace talvor::desktop
