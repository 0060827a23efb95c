// Dialogs over the screen window are kept no wider than it, as a phone's alerts are: GTK lays out a
// message dialog's texts up to 60 characters a line, wider than a 390-point screen.
#pragma once

#include <gtk/gtk.h>

namespace talvor::desktop {

// Lines of a dialog's texts hold at least this many characters, however narrow the screen: a
// dialog a few characters wide grows taller than the monitor.
inline constexpr int kDialogLineFloor = 20;

// Main thread, before the dialog is shown. Lets the texts of the message dialog wrap (between
// words, inside a word longer than the line) and shortens their lines until what wraps is no
// wider than the screen window (never below kDialogLineFloor characters a line). A title bar the
// dialog draws itself (Wayland) ellipsizes a long title instead of widening the dialog: the
// headline is in the body. Texts too long for the monitor's height are cut with an ellipsis so
// that the buttons stay on it.
void fitToScreen(GtkMessageDialog* dialog, GtkWindow* screen);

}  // namespace talvor::desktop
