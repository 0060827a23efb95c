// The framework's principal class: GameHost finds it by name and runs the application through it.
#include <memory>
#include <mutex>

#include "game/GameAppDelegate.h"
#include "game/GameFrameworkProtocol.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/ui/Application.h"

class UnityFramework : public GameFrameworkProtocol {
  public:
    std::shared_ptr<GameFrameworkProtocol> getInstance() override {
        static std::shared_ptr<UnityFramework> instance = std::make_shared<UnityFramework>();
        return instance;
    }
    std::shared_ptr<talvor::Object> appController() const override {
        std::lock_guard lock(mutex_);
        return appController_;
    }
    void setExecuteHeader(const void* header) override {
        std::lock_guard lock(mutex_);
        executeHeader_ = header;
    }
    void runUIApplicationMainWithArgc_argv(int argc, char** argv) override {
        talvor::ApplicationMain(argc, argv, [this, argc, argv] {
            auto controller = std::make_shared<GameAppDelegate>(argc, argv);
            {
                std::lock_guard lock(mutex_);
                appController_ = controller;
            }
            return controller;
        });
    }

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<talvor::Object> appController_;
    const void* executeHeader_ = nullptr;
};

TALVOR_REGISTER_CLASS(UnityFramework);
