#include "platform/backends/desktop/DesktopAlerts.h"

#include <string>

#include "platform/backends/desktop/FitToScreen.h"
#include "platform/ui/AlertController.h"

namespace talvor::desktop {
namespace {

// GTK takes UTF-8 only; the game's texts are shown as near to what it sent as can be.
std::string valid(const std::string& text) {
    gchar* made = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out = made;
    g_free(made);
    return out;
}

// Keeps the dialog up: the response handler decides what a close means.
gboolean refuseDelete(GtkWidget*, GdkEvent*, gpointer) {
    return TRUE;
}

}  // namespace

void DesktopAlerts::alertShown(AlertController& alert) {
    if (dialogs_.count(&alert)) return;
    // The headline is the title; without one the message takes its place, as on the device.
    const Text& title = alert.title();
    const Text& message = alert.message();
    const std::string headline = valid(title ? *title : message.value_or(""));
    GtkWidget* dialog = GTK_WIDGET(
        g_object_new(GTK_TYPE_MESSAGE_DIALOG, "message-type", GTK_MESSAGE_OTHER, "buttons",
                     GTK_BUTTONS_NONE, "text", headline.c_str(), "use-markup", FALSE, "modal", TRUE,
                     "transient-for", parent_, "window-position", GTK_WIN_POS_CENTER_ON_PARENT,
                     "title", valid(title.value_or("")).c_str(), nullptr));
    if (title && message)
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                                 valid(*message).c_str());

    const auto& actions = alert.actions();
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const auto& action = actions[i];
        GtkWidget* button = gtk_dialog_add_button(
            GTK_DIALOG(dialog), valid(action->title().value_or("")).c_str(), static_cast<gint>(i));
        // Plain captions: an underscore in a game's text is no mnemonic.
        gtk_button_set_use_underline(GTK_BUTTON(button), FALSE);
        gtk_widget_set_sensitive(button, action->isEnabled());
        if (action->style() == AlertActionStyle::Destructive)
            gtk_style_context_add_class(gtk_widget_get_style_context(button), "destructive-action");
        // The buttons share the width in the model's order, as the device lays them out.
        if (GtkWidget* box = gtk_widget_get_parent(button); GTK_IS_BUTTON_BOX(box))
            gtk_button_box_set_layout(GTK_BUTTON_BOX(box), GTK_BUTTONBOX_EXPAND);
    }
    g_signal_connect(dialog, "response", G_CALLBACK(onResponse), this);
    g_signal_connect(dialog, "delete-event", G_CALLBACK(refuseDelete), nullptr);
    fitToScreen(GTK_MESSAGE_DIALOG(dialog), parent_);
    dialogs_[&alert] = dialog;
    gtk_widget_show_all(dialog);
}

void DesktopAlerts::alertHidden(AlertController& alert) {
    auto it = dialogs_.find(&alert);
    if (it == dialogs_.end()) return;
    GtkWidget* dialog = it->second;
    dialogs_.erase(it);
    gtk_widget_destroy(dialog);
}

AlertController* DesktopAlerts::alertOf(GtkDialog* dialog) const {
    for (const auto& [alert, widget] : dialogs_)
        if (widget == GTK_WIDGET(dialog)) return alert;
    return nullptr;
}

void DesktopAlerts::onResponse(GtkDialog* dialog, gint response, gpointer self) {
    auto* alerts = static_cast<DesktopAlerts*>(self);
    AlertController* alert = alerts->alertOf(dialog);
    if (alert == nullptr) return;
    if (response >= 0) {
        // A refused tap (answered already, a disabled button) leaves the dialog as it is.
        alert->tapAction(static_cast<std::size_t>(response));
        return;
    }
    if (response != GTK_RESPONSE_DELETE_EVENT) return;
    const auto& actions = alert->actions();
    for (std::size_t i = 0; i < actions.size(); ++i) {
        if (actions[i]->style() == AlertActionStyle::Cancel) {
            alert->tapAction(i);
            return;
        }
    }
}

}  // namespace talvor::desktop
