#include "platform/backends/desktop/DesktopClipboard.h"

#include <gtk/gtk.h>

#include "platform/backends/desktop/MainThread.h"
#include "platform/foundation/Log.h"

namespace talvor::desktop {
namespace {

GtkClipboard* clipboard() {
    return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
}

}  // namespace

std::optional<std::string> DesktopClipboard::readString() {
    auto text = onMainThread([]() -> std::optional<std::string> {
        // Asks the owner for text (answered at once when the owner is this process).
        gchar* text = gtk_clipboard_wait_for_text(clipboard());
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
        gtk_clipboard_set_text(clipboard(), text.data(), static_cast<gint>(text.size()));
        return true;
    });
    if (!done) logLine("desktop: the clipboard could not be written in time");
}

void DesktopClipboard::clear() {
    onMainThread([] {
        gtk_clipboard_clear(clipboard());
        return true;
    });
}

}  // namespace talvor::desktop
