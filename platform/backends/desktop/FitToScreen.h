// Dialogs over the screen window are kept no wider than it, as a phone's alerts are: GTK lays out a
// message dialog's texts up to 60 characters a line, wider than a 390-point screen.
#pragma once

#include <gtk/gtk.h>

namespace talvor::desktop {

// Main thread, before the dialog is shown. Lets the texts of the message dialog wrap (between
// words, inside a word longer than the line) and shortens their lines until the dialog is no
// wider than the screen window (or as narrow as its buttons allow).
void fitToScreen(GtkMessageDialog* dialog, GtkWindow* screen);

}  // namespace talvor::desktop
