// Permissions on the desktop: the photo library's, the microphone's and the camera's prompts as GTK
// dialogs
// (Allow / Don't Allow), the decisions kept in the app home so that a later run does not ask
// again, and a small settings window (the app's settings address) with a switch for each.
//
// The model stays the truth: a click answers through the same path as the person driver
// (setPermission: HeadlessPhotoLibrary::answer, AudioSessionControl::answerPrompt,
// CameraPermission::answer), and whatever
// answered a prompt, the decisions the model then holds are written to the home. A prompt closed
// by the window manager stays up: the app is waiting for an answer, and there is no third one.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <string>

#include "platform/system/PermissionPromptBackend.h"

namespace talvor::desktop {

class DesktopPermissions final : public PermissionPromptBackend {
  public:
    // Main thread. `parent`: the screen window; `storePath`: the file the decisions live in.
    DesktopPermissions(GtkWindow* parent, std::string storePath);

    // Main thread, before the app asks: the model takes the decisions of earlier runs.
    void restore();
    // Main thread: shows (or raises) the settings window.
    void showSettings();

    void promptRaised(Permission permission) override;
    void promptAnswered(Permission permission, bool granted) override;
    void promptWithdrawn(Permission permission) override;

  private:
    static constexpr std::size_t kCount = 3;
    static std::size_t slot(Permission permission) { return static_cast<std::size_t>(permission); }

    void showPrompt(Permission permission);
    void closePrompt(Permission permission);
    void save();
    void refreshSwitches();
    static void onPromptResponse(GtkDialog* dialog, gint response, gpointer self);
    static void onSwitch(GObject* toggle, GParamSpec*, gpointer self);

    GtkWindow* parent_;
    std::string storePath_;
    std::string appName_;
    std::array<GtkWidget*, kCount> prompts_{};
    GtkWidget* settings_ = nullptr;
    std::array<GtkWidget*, kCount> switches_{};
    bool refreshing_ = false;
};

}  // namespace talvor::desktop
