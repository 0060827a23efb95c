#include "platform/backends/desktop/DesktopClipboard.h"

#include <gtk/gtk.h>

#include "platform/backends/desktop/MainThread.h"
#include "platform/foundation/Log.h"

namespace talvor::desktop {
namespace {

// The clipboard, or null on a display without a seat (a compositor with no input), where the
// toolkit has no clipboard to give and setting one crashes it; said once per process.
GtkClipboard* clipboard() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || gdk_display_get_default_seat(display) == nullptr) {
        static bool said = false;
        if (!said) {
            said = true;
            logLine("desktop: no clipboard: the display has no seat");
        }
        return nullptr;
    }
    return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
}

}  // namespace

std::optional<std::string> DesktopClipboard::readString() {
    auto text = onMainThread([]() -> std::optional<std::string> {
        GtkClipboard* board = clipboard();
        if (board == nullptr) return std::nullopt;
        // Asks the owner for text (answered at once when the owner is this process).
        gchar* text = gtk_clipboard_wait_for_text(board);
        if (text == nullptr) return std::nullopt;
        std::string copy(text);
        g_free(text);
        return copy;
    });
    if (!text) {
        logLine("desktop: the clipboard could not be read in time");
        return std::nullopt;
    }
    return *text;
}

void DesktopClipboard::writeString(const std::string& text) {
    const auto done = onMainThread([text] {
        if (GtkClipboard* board = clipboard())
            gtk_clipboard_set_text(board, text.data(), static_cast<gint>(text.size()));
        return true;
    });
    if (!done) logLine("desktop: the clipboard could not be written in time");
}

void DesktopClipboard::clear() {
    onMainThread([] {
        if (GtkClipboard* board = clipboard()) gtk_clipboard_clear(board);
        return true;
    });
}

}  // namespace talvor::desktop
