// Windows: a level and a root view controller.
#pragma once

#include <memory>

#include "platform/runtime/Object.h"
#include "platform/ui/ViewController.h"

namespace talvor {

class Window : public Object {
public:
    ~Window() override = default;
    std::shared_ptr<ViewController> rootViewController() const { return rootViewController_; }
    void setRootViewController(std::shared_ptr<ViewController> controller) {
        rootViewController_ = std::move(controller);
    }

private:
    std::shared_ptr<ViewController> rootViewController_;
};

}  // namespace talvor
