// Alerts on the desktop: one modal GTK dialog per presented alert, transient for the screen
// window, with the alert's title, message and buttons in the model's order. A click is
// AlertController::tapAction of that button; the dialog goes when the model hides the alert.
//
// Closing the dialog from the window manager (or with Escape) is the cancel-style button when the
// alert has an enabled one, as on the device where the cancel button is the way out; an alert
// without one stays up until one of its buttons is clicked.
#pragma once

#include <gtk/gtk.h>

#include <map>

#include "platform/ui/AlertBackend.h"

namespace talvor::desktop {

class DesktopAlerts final : public AlertBackend {
  public:
    // `parent`: the screen window (may be null).
    explicit DesktopAlerts(GtkWindow* parent) : parent_(parent) {}

    void alertShown(AlertController& alert) override;
    void alertHidden(AlertController& alert) override;

  private:
    static void onResponse(GtkDialog* dialog, gint response, gpointer self);
    AlertController* alertOf(GtkDialog* dialog) const;

    GtkWindow* parent_;
    std::map<AlertController*, GtkWidget*> dialogs_;
};

}  // namespace talvor::desktop
