/*
 * Shows the model's permission prompts as GTK dialogs and mirrors the decisions into a stored file
 * and a settings window of switches. promptRaised and promptAnswered can arrive off the main
 * thread, so they hop to the main run loop. There, showPrompt keeps at most one dialog per
 * permission slot in prompts_, and closePrompt destroys it. A dialog's answer goes back through
 * setPermission, and promptAnswered later closes, saves and refreshes. The settings window is
 * built once and reused, and refreshing_ keeps programmatic switch updates from being taken for
 * clicks.
 */
#include "platform/backends/desktop/DesktopPermissions.h"

#include <utility>

#include "platform/audio/AudioSession.h"
#include "platform/backends/desktop/FitToScreen.h"
#include "platform/bundle/Bundle.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Permissions.h"
#include "platform/ui/PhotoLibrary.h"

namespace talvor::desktop {
namespace {

// Response ids for the two buttons; GTK's own response types are negative, so a close or destroy
// never matches either and onPromptResponse ignores it.
constexpr gint kDontAllow = 0;
constexpr gint kAllow = 1;

// One permission's prompt and switch texts; the instances are function statics, so the references
// textsOf returns stay valid for the whole process.
struct PermissionTexts {
    const char* what;         // "Your Photos"
    const char* usageKey;     // the Info.plist key of the app's reason
    const char* fallback;     // when the app gives none
    const char* settingName;  // the switch's label
};

// Camera, and any value outside the listed cases, falls out of the switch to the camera texts, so
// a reference is always returned.
const PermissionTexts& textsOf(Permission permission) {
    static const PermissionTexts photos{"Your Photos", "NSPhotoLibraryUsageDescription",
                                        "The app saves and picks pictures in your photo library.",
                                        "Photos"};
    static const PermissionTexts microphone{"the Microphone", "NSMicrophoneUsageDescription",
                                            "The app records voice messages with the microphone.",
                                            "Microphone"};
    static const PermissionTexts camera{"the Camera", "NSCameraUsageDescription",
                                        "The app takes photos with the camera.", "Camera"};
    switch (permission) {
        case Permission::Photos:
            return photos;
        case Permission::Microphone:
            return microphone;
        case Permission::Camera:
            break;
    }
    return camera;
}

// The app's own reason under `key` in its bundle's info dictionary, repaired to valid UTF-8 before
// GTK shows it. Empty when there is no bundle, no value or only empty text, so the caller uses the
// fallback.
std::string infoText(const char* key) {
    if (auto bundle = Bundle::mainBundle()) {
        const Value* value = bundle->objectForInfoDictionaryKey(key);
        if (value != nullptr && value->text() != nullptr && !value->text()->empty()) {
            gchar* made = g_utf8_make_valid(value->text()->data(),
                                            static_cast<gssize>(value->text()->size()));
            std::string out = made;
            g_free(made);
            return out;
        }
    }
    return {};
}

// Whether the model still waits for an answer: a prompt raised on another thread may have been
// answered before the main thread got to show it.
bool waiting(Permission permission) {
    switch (permission) {
        case Permission::Photos:
            return HeadlessPhotoLibrary::pendingRequests() > 0;
        case Permission::Microphone:
            return AudioSessionControl::promptShowing();
        case Permission::Camera:
            break;
    }
    return CameraPermission::pendingRequests() > 0;
}

// Returning TRUE from delete-event stops GTK from destroying the dialog, so only Allow or Don't
// Allow takes it down.
gboolean keepOpen(GtkWidget*, GdkEvent*, gpointer) {
    return TRUE;
}

}  // namespace

DesktopPermissions::DesktopPermissions(GtkWindow* parent, std::string storePath)
    : parent_(parent), storePath_(std::move(storePath)) {
    // A parent titled "Chess" gives prompts headed "“Chess” Would Like to Access the Camera"; with
    // no parent or no title the name is "The app".
    const char* title = parent != nullptr ? gtk_window_get_title(parent) : nullptr;
    appName_ = title != nullptr ? title : "The app";
}

void DesktopPermissions::restore() {
    PermissionStore::apply(PermissionStore::read(storePath_));
}

// `this` is captured raw, so this object has to outlive any perform still queued.
void DesktopPermissions::promptRaised(Permission permission) {
    RunLoop::main().perform([this, permission] { showPrompt(permission); });
}

// The granted flag is not read: save takes the decisions from PermissionStore::current, and the
// switches are refreshed from the same source.
void DesktopPermissions::promptAnswered(Permission permission, bool) {
    RunLoop::main().perform([this, permission] {
        closePrompt(permission);
        save();
        refreshSwitches();
    });
}

// Unlike the other two notifications, this destroys the dialog at once instead of going through
// the run loop.
void DesktopPermissions::promptWithdrawn(Permission permission) {
    closePrompt(permission);
}

void DesktopPermissions::showPrompt(Permission permission) {
    // A second raise while a dialog is up for the same permission only keeps the first; nothing is
    // shown when the model no longer waits.
    if (prompts_[slot(permission)] != nullptr || !waiting(permission)) return;
    const PermissionTexts& texts = textsOf(permission);
    const std::string headline = "“" + appName_ + "” Would Like to Access " + texts.what;
    std::string reason = infoText(texts.usageKey);
    if (reason.empty()) reason = texts.fallback;

    GtkWidget* dialog = GTK_WIDGET(g_object_new(
        GTK_TYPE_MESSAGE_DIALOG, "message-type", GTK_MESSAGE_QUESTION, "buttons", GTK_BUTTONS_NONE,
        "text", headline.c_str(), "secondary-text", reason.c_str(), "use-markup", FALSE, "modal",
        TRUE, "transient-for", parent_, "window-position", GTK_WIN_POS_CENTER_ON_PARENT, "title",
        headline.c_str(), nullptr));
    gtk_dialog_add_button(GTK_DIALOG(dialog), "Don't Allow", kDontAllow);
    GtkWidget* allow = gtk_dialog_add_button(GTK_DIALOG(dialog), "Allow", kAllow);
    if (GtkWidget* box = gtk_widget_get_parent(allow); GTK_IS_BUTTON_BOX(box))
        gtk_button_box_set_layout(GTK_BUTTON_BOX(box), GTK_BUTTONBOX_EXPAND);
    // The permission is stored on the dialog as its integer value, so the one static response
    // handler knows which prompt answered.
    g_object_set_data(G_OBJECT(dialog), "talvor-permission",
                      GINT_TO_POINTER(static_cast<int>(permission)));
    g_signal_connect(dialog, "response", G_CALLBACK(onPromptResponse), this);
    g_signal_connect(dialog, "delete-event", G_CALLBACK(keepOpen), nullptr);
    fitToScreen(GTK_MESSAGE_DIALOG(dialog), parent_);
    prompts_[slot(permission)] = dialog;
    gtk_widget_show_all(dialog);
}

void DesktopPermissions::closePrompt(Permission permission) {
    // The slot is emptied before the destroy, so a repeated close (such as promptAnswered after
    // onPromptResponse) finds nullptr and does nothing.
    if (GtkWidget* dialog = std::exchange(prompts_[slot(permission)], nullptr))
        gtk_widget_destroy(dialog);
}

void DesktopPermissions::onPromptResponse(GtkDialog* dialog, gint response, gpointer self) {
    if (response != kAllow && response != kDontAllow) return;  // closing it is no answer
    auto* permissions = static_cast<DesktopPermissions*>(self);
    const auto permission = static_cast<Permission>(
        GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), "talvor-permission")));
    // The dialog goes before the model is told. The later promptAnswered then finds the slot
    // empty, and its closePrompt is a no-op.
    permissions->closePrompt(permission);
    setPermission(permission, response == kAllow);
}

void DesktopPermissions::save() {
    if (!PermissionStore::write(storePath_, PermissionStore::current()))
        logLine("desktop: cannot keep the permissions in " + storePath_);
}

void DesktopPermissions::showSettings() {
    if (settings_ == nullptr) {
        settings_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(settings_), (appName_ + " Settings").c_str());
        gtk_window_set_transient_for(GTK_WINDOW(settings_), parent_);
        gtk_window_set_resizable(GTK_WINDOW(settings_), FALSE);
        gtk_window_set_position(GTK_WINDOW(settings_), GTK_WIN_POS_CENTER_ON_PARENT);
        // Closing only hides it: the app's settings address shows it again.
        g_signal_connect(settings_, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
        GtkWidget* grid = gtk_grid_new();
        gtk_container_set_border_width(GTK_CONTAINER(grid), 18);
        gtk_grid_set_row_spacing(GTK_GRID(grid), 12);
        gtk_grid_set_column_spacing(GTK_GRID(grid), 24);
        for (Permission permission :
             {Permission::Photos, Permission::Microphone, Permission::Camera}) {
            // Rows follow the enum's integer values, the same index as prompts_ and switches_.
            const int row = static_cast<int>(slot(permission));
            GtkWidget* label = gtk_label_new(textsOf(permission).settingName);
            gtk_widget_set_halign(label, GTK_ALIGN_START);
            gtk_widget_set_hexpand(label, TRUE);
            GtkWidget* toggle = gtk_switch_new();
            g_object_set_data(G_OBJECT(toggle), "talvor-permission",
                              GINT_TO_POINTER(static_cast<int>(permission)));
            g_signal_connect(toggle, "notify::active", G_CALLBACK(onSwitch), this);
            gtk_grid_attach(GTK_GRID(grid), label, 0, row, 1, 1);
            gtk_grid_attach(GTK_GRID(grid), toggle, 1, row, 1, 1);
            // All three switches are set here before settings_ is non-null for the rest of the
            // method, which refreshSwitches relies on when it checks only settings_.
            switches_[slot(permission)] = toggle;
        }
        gtk_container_add(GTK_CONTAINER(settings_), grid);
    }
    refreshSwitches();
    gtk_widget_show_all(settings_);
    gtk_window_present(GTK_WINDOW(settings_));
}

void DesktopPermissions::refreshSwitches() {
    if (settings_ == nullptr) return;
    const DecidedPermissions decided = PermissionStore::current();
    // set_active fires notify::active, so onSwitch would otherwise write these values back to the
    // model. An undecided permission shows as off through value_or(false).
    refreshing_ = true;
    gtk_switch_set_active(GTK_SWITCH(switches_[slot(Permission::Photos)]),
                          decided.photos.value_or(false));
    gtk_switch_set_active(GTK_SWITCH(switches_[slot(Permission::Microphone)]),
                          decided.microphone.value_or(false));
    gtk_switch_set_active(GTK_SWITCH(switches_[slot(Permission::Camera)]),
                          decided.camera.value_or(false));
    refreshing_ = false;
}

void DesktopPermissions::onSwitch(GObject* toggle, GParamSpec*, gpointer self) {
    auto* permissions = static_cast<DesktopPermissions*>(self);
    // Ignores changes made by refreshSwitches itself.
    if (permissions->refreshing_) return;
    const auto permission =
        static_cast<Permission>(GPOINTER_TO_INT(g_object_get_data(toggle, "talvor-permission")));
    const bool granted = gtk_switch_get_active(GTK_SWITCH(toggle));
    // A waiting prompt is answered by the switch too; promptAnswered then saves.
    setPermission(permission, granted);
    // Takes down any dialog for this permission, since the switch has just answered it.
    permissions->closePrompt(permission);
    permissions->save();
}

}  // namespace talvor::desktop
