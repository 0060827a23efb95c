// The system browser screen on the desktop: while the model presents it, a top-level window of
// its own (over the screen window) shows the address in a bar with a Done button above a WebKit
// view of the page. Done, or closing the window, dismisses the controller through the model
// (SafariViewController::done), as the console's system-browser-done does. The app sees nothing
// of what the person does in it, as on the device: its WebKit view answers to no delegate.
#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "platform/ui/SystemBrowserBackend.h"

namespace talvor::desktop {

class DesktopScreen;

class SystemBrowserWindow final : public SystemBrowserBackend {
  public:
    explicit SystemBrowserWindow(DesktopScreen& screen) : screen_(screen) {}
    ~SystemBrowserWindow() override;

    void browserShown(SafariViewController& browser) override;
    void browserHidden(SafariViewController& browser) override;

  private:
    struct Shown {
        SafariViewController* browser;
        GtkWidget* window;
    };
    static void doneClicked(GtkWidget* widget, gpointer self);
    static gboolean closeRequested(GtkWidget* widget, GdkEvent*, gpointer self);
    void done(GtkWidget* window);

    DesktopScreen& screen_;
    std::vector<Shown> shown_;
};

}  // namespace talvor::desktop
