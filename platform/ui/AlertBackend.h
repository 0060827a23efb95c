// The alert family's backend contract. The model (AlertController) holds every state; a backend
// only shows an alert while it is presented and reports the button the user chose by calling
// AlertController::tapAction on the main thread. The headless backend shows nothing: the
// person driver taps instead.
#pragma once

#include <string_view>

namespace talvor {

class AlertController;

class AlertBackend {
  public:
    static constexpr std::string_view kBackendFamily = "alert";
    // Shows nothing; lives for the whole process.
    static AlertBackend& headless();

    virtual ~AlertBackend() = default;
    // Main thread. The alert stays valid until alertHidden for it.
    virtual void alertShown(AlertController& alert) = 0;
    virtual void alertHidden(AlertController& alert) = 0;
};

}  // namespace talvor
