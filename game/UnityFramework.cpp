// The framework's principal class: GameHost finds it by name and runs the application through it.
#include <elf.h>
#include <link.h>
#include <sys/auxv.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "game/Commands.h"
#include "game/GameAppDelegate.h"
#include "game/GameFrameworkProtocol.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/ui/Application.h"

// GameHost reaches this class through the registration below; getInstance, though an instance
// method, always returns one process-wide object.
class UnityFramework : public GameFrameworkProtocol {
  public:
    std::shared_ptr<GameFrameworkProtocol> getInstance() override {
        // A function-local static: built once on the first call, with initialisation that C++
        // makes thread-safe.
        static std::shared_ptr<UnityFramework> instance = std::make_shared<UnityFramework>();
        return instance;
    }
    std::shared_ptr<talvor::Object> appController() const override {
        // Each accessor takes mutex_, so reads and writes of the two fields never overlap.
        std::lock_guard lock(mutex_);
        return appController_;
    }
    void setExecuteHeader(const void* header) override {
        std::lock_guard lock(mutex_);
        executeHeader_ = header;
    }
    const void* executeHeader() const {
        std::lock_guard lock(mutex_);
        return executeHeader_;
    }
    void runUIApplicationMainWithArgc_argv(int argc, char** argv) override {
        // The factory runs inside ApplicationMain and records the delegate before returning it, so
        // appController is empty until then.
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
    // Mutable so the const getters can lock it.
    mutable std::mutex mutex_;
    std::shared_ptr<talvor::Object> appController_;
    const void* executeHeader_ = nullptr;
};

TALVOR_REGISTER_CLASS(UnityFramework);

namespace {

// What the host handed over: the ELF header of the program that runs us, or something else.
std::string describeExecuteHeader(const void* header) {
    if (!header) return "none";
    const auto* ehdr = static_cast<const ElfW(Ehdr)*>(header);
    // Anything without the ELF magic bytes is rejected first.
    if (std::memcmp(ehdr->e_ident, ELFMAG, SELFMAG) != 0) return "not an ELF header";
    // AT_PHDR is where the main program's program headers are mapped; a header whose e_phoff lands
    // exactly there is that program's own header.
    const auto phdr = reinterpret_cast<const char*>(getauxval(AT_PHDR));
    if (phdr && reinterpret_cast<const char*>(header) + ehdr->e_phoff == phdr)
        return "ELF header of the main program";
    return "ELF header of another object";
}

// Runs during static initialisation, so the command exists before the shell starts.
const bool registered = [] {
    game::registerCommand(
        {"system", "execute-header", "",
         "prints what the host handed to setExecuteHeader:", [](const game::Args&) {
             auto framework =
                 std::dynamic_pointer_cast<UnityFramework>(UnityFramework().getInstance());
             game::print("= execute-header " + describeExecuteHeader(framework->executeHeader()));
             return true;
         }});
    return true;
}();

}  // namespace
