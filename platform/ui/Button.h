// Buttons: a control with a title for each state.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Control.h"

namespace talvor {

enum class ButtonType : int { Custom = 0, System = 1 };

class Button : public Control {
  public:
    // A button of that type with an empty frame.
    static std::shared_ptr<Button> buttonWithType(ButtonType type);
    explicit Button(ButtonType type = ButtonType::Custom) : type_(type) {}

    ButtonType buttonType() const { return type_; }

    // nullopt clears the state's title.
    void setTitle_forState(std::optional<std::string> title, std::uint32_t state);
    // The title set for the state, else the normal state's title, as on the device.
    std::optional<std::string> titleForState(std::uint32_t state) const;
    // The title for the current state.
    std::optional<std::string> currentTitle() const { return titleForState(state()); }

  private:
    ButtonType type_;
    std::map<std::uint32_t, std::string> titles_;
};

}  // namespace talvor
