/*
 * Implements alert actions and the alert model. Actions are appended, with at most one of cancel
 * style. A tap on a presented, unanswered alert marks it answered, dismisses it, and runs the
 * tapped action's handler in the dismissal's completion. Presenting and dismissing toggle shown_
 * and notify the active alert backend, so the backend gets one hidden call for each shown call,
 * including when the alert is destroyed while shown. The headless backend ignores both calls.
 */
#include "platform/ui/AlertController.h"

#include <algorithm>

#include "platform/dispatch/Dispatch.h"
#include "platform/runtime/Backend.h"
#include "platform/ui/AlertBackend.h"

namespace talvor {

namespace {

class HeadlessAlertBackend final : public AlertBackend {
  public:
    // The model is the screen: the person driver reads the presented alert and taps it.
    void alertShown(AlertController&) override {}
    void alertHidden(AlertController&) override {}
};

}  // namespace

AlertBackend& AlertBackend::headless() {
    // Never deleted, so the returned reference stays valid until the process exits.
    static auto* backend = new HeadlessAlertBackend;
    return *backend;
}

std::shared_ptr<AlertAction> AlertAction::actionWithTitle_style_handler(Text title,
                                                                        AlertActionStyle style,
                                                                        Handler handler) {
    return std::make_shared<AlertAction>(std::move(title), style, std::move(handler));
}

AlertAction::AlertAction(Text title, AlertActionStyle style, Handler handler)
    : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}

std::shared_ptr<AlertController> AlertController::alertControllerWithTitle_message_preferredStyle(
    Text title, Text message, AlertControllerStyle style) {
    return std::make_shared<AlertController>(std::move(title), std::move(message), style);
}

AlertController::AlertController(Text title, Text message, AlertControllerStyle style)
    : title_(std::move(title)), message_(std::move(message)), style_(style) {}

AlertController::~AlertController() {
    // An alert destroyed while still shown still sends its hidden call, so the backend never holds
    // a reference to a destroyed alert.
    if (shown_) Backend::get<AlertBackend>().alertHidden(*this);
}

bool AlertController::addAction(std::shared_ptr<AlertAction> action) {
    if (!action) return false;
    if (action->style() == AlertActionStyle::Cancel &&
        std::any_of(actions_.begin(), actions_.end(),
                    [](const auto& a) { return a->style() == AlertActionStyle::Cancel; }))
        return false;
    actions_.push_back(std::move(action));
    return true;
}

bool AlertController::tapAction(std::size_t index) {
    // answered_ is set before the dismissal completes, so a second tap fails at once.
    if (answered_ || !presentingViewController() || index >= actions_.size()) return false;
    std::shared_ptr<AlertAction> action = actions_[index];
    if (!action->isEnabled()) return false;
    answered_ = true;
    // The completion holds the action (and so its handler) past the alert's own life.
    presentingViewController()->dismissViewControllerAnimated_completion(true, [action] {
        if (action->handler_) action->handler_(*action);
    });
    return true;
}

void AlertController::didPresent() {
    shown_ = true;
    Backend::get<AlertBackend>().alertShown(*this);
}

void AlertController::didDismiss() {
    // A dismissal of an alert that was never shown, or is already hidden, does not reach the
    // backend.
    if (!shown_) return;
    shown_ = false;
    Backend::get<AlertBackend>().alertHidden(*this);
}

}  // namespace talvor
