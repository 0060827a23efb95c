// The C exports of the native UI services built here: dialogs, and the channel family's splash
// removal and update prompt. Thin wrappers that convert arguments and call one operation.
#include "plugin/channel/CBridge.h"
#include "plugin/channel/ChannelAgentEvent.h"
#include "plugin/device/ZV_DeviceTool.h"
#include "plugin/ui/ZV_DialogManager.h"
#include "plugin/ui/ZV_SplashView.h"

using talvor::bridge::guard;
using talvor::bridge::textArg;

namespace {

// The game's function pointer as a listener.
ZV_DialogManager::Listener listener(DialogCallback callback) {
    return [callback] { callback(); };
}

}  // namespace

extern "C" {

void TalvorIOS_DialogManager_ShowMessage(const char* title, const char* message,
                                         const char* buttonLabel, DialogCallback buttonListener) {
    guard(__func__, [&] {
        // An alert whose button could not call back is not shown at all.
        auto t = textArg(title), m = textArg(message), b = textArg(buttonLabel);
        if (!t || !m || !b || !buttonListener) return;
        ZV_DialogManager::showMessage_message_buttonLabel_buttonListener(*t, *m, *b,
                                                                         listener(buttonListener));
    });
}

void TalvorIOS_DialogManager_ShowConfirm(const char* title, const char* message,
                                         const char* confirmLabel, DialogCallback confirmListener,
                                         const char* cancelLabel, DialogCallback cancelListener) {
    guard(__func__, [&] {
        auto t = textArg(title), m = textArg(message);
        auto confirm = textArg(confirmLabel), cancel = textArg(cancelLabel);
        if (!t || !m || !confirm || !cancel || !confirmListener || !cancelListener) return;
        ZV_DialogManager::
            showConfirm_message_confirmLabel_confirmListener_cancelLabel_cancelListener(
                *t, *m, *confirm, listener(confirmListener), *cancel, listener(cancelListener));
    });
}

void TalvorIOS_ChannelAgent_DeleteSplash(void) {
    guard(__func__, [] { ZV_SplashView::getInstence()->ZV_DeleteSplash(); });
}

bool TalvorIOS_ChannelAgent_UpdateIpa(const char* json) {
    return guard(__func__, false, [&] { return ZV_DeviceTool::ZV_UpdateIpa(textArg(json)); });
}

}  // extern "C"
