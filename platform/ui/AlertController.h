// Alerts: a title, a message, a style and buttons (actions) in the order they were added. The
// user's tap dismisses the alert and then runs that action's handler on the main thread; an
// alert answers once, so exactly one handler runs.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/ViewController.h"

namespace talvor {

enum class AlertControllerStyle { ActionSheet = 0, Alert = 1 };
enum class AlertActionStyle { Default = 0, Cancel = 1, Destructive = 2 };

class AlertAction {
  public:
    using Handler = std::function<void(AlertAction&)>;

    static std::shared_ptr<AlertAction> actionWithTitle_style_handler(Text title,
                                                                      AlertActionStyle style,
                                                                      Handler handler);
    AlertAction(Text title, AlertActionStyle style, Handler handler);

    const Text& title() const { return title_; }
    AlertActionStyle style() const { return style_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

  private:
    friend class AlertController;
    Text title_;
    AlertActionStyle style_;
    bool enabled_ = true;
    Handler handler_;
};

class AlertController : public ViewController {
  public:
    // An absent title or message is none at all; an empty text is an empty one.
    static std::shared_ptr<AlertController> alertControllerWithTitle_message_preferredStyle(
        Text title, Text message, AlertControllerStyle style);
    AlertController(Text title, Text message, AlertControllerStyle style);
    ~AlertController() override;

    const Text& title() const { return title_; }
    const Text& message() const { return message_; }
    AlertControllerStyle preferredStyle() const { return style_; }
    const std::vector<std::shared_ptr<AlertAction>>& actions() const { return actions_; }

    // Appends a button. A second action of cancel style is refused (false), as the device
    // refuses it, and so is a null action.
    bool addAction(std::shared_ptr<AlertAction> action);

    // The user tapped the button at `index` (0 is the first added): the alert is dismissed and
    // the action's handler runs on the main queue after that. False, and nothing happens, when
    // the alert is not presented, has already been answered, or there is no enabled button
    // there. Main thread.
    bool tapAction(std::size_t index);
    // Whether a button was tapped.
    bool isAnswered() const { return answered_; }

  protected:
    void didPresent() override;
    void didDismiss() override;

  private:
    Text title_, message_;
    AlertControllerStyle style_;
    std::vector<std::shared_ptr<AlertAction>> actions_;
    bool answered_ = false;
    bool shown_ = false;
};

}  // namespace talvor
