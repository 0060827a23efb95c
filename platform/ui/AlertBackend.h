// The alert family's backend contract. The model (AlertController) holds every state; a backend
// only shows an alert while it is presented and reports the button the user chose by calling
// AlertController::tapAction on the main thread. The headless backend shows nothing: the
// testing driver taps instead.
#pragma once

#include <memory>

namespace talvor {

class AlertController;

class AlertBackend {
  public:
    virtual ~AlertBackend() = default;
    // Main thread. The alert stays valid until alertHidden for it.
    virtual void alertShown(AlertController& alert) = 0;
    virtual void alertHidden(AlertController& alert) = 0;

    // The process's backend: the headless one unless another was installed.
    static AlertBackend& current();
    // Installs a backend for the rest of the process (null: back to headless). Main thread,
    // before the first alert.
    static void install(std::shared_ptr<AlertBackend> backend);
};

}  // namespace talvor
