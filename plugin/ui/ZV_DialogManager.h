// Native alerts for the game: a message with one button, a confirmation with cancel and confirm.
// Nothing is kept between calls: each alert owns its button handlers until it is gone.
#pragma once

#include <functional>
#include <string>

class ZV_DialogManager {
  public:
    using Listener = std::function<void()>;

    ZV_DialogManager() = delete;

    // Presents the alert from the key window's root view controller and returns at once; the
    // tapped button's listener runs later on the main thread, once. Without a presenting
    // controller, or while it presents something else, the request is dropped and no listener
    // is ever called. Main thread.
    static void showMessage_message_buttonLabel_buttonListener(const std::string& title,
                                                               const std::string& message,
                                                               const std::string& buttonLabel,
                                                               Listener buttonListener);
    // Cancel is added first (on the left), confirm second.
    static void showConfirm_message_confirmLabel_confirmListener_cancelLabel_cancelListener(
        const std::string& title, const std::string& message, const std::string& confirmLabel,
        Listener confirmListener, const std::string& cancelLabel, Listener cancelListener);
};
