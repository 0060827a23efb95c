// What GameHost relies on in the game framework: its principal class, found by name, answers
// getInstance with the framework's shared object, which runs the application.
#pragma once

#include <memory>

#include "platform/runtime/Object.h"

class GameFrameworkProtocol : public talvor::Object {
  public:
    // Class operation: the framework's shared object, made on first use.
    virtual std::shared_ptr<GameFrameworkProtocol> getInstance() = 0;
    // The application controller; absent before the application starts.
    virtual std::shared_ptr<talvor::Object> appController() const = 0;
    // The address of the host executable's ELF header.
    virtual void setExecuteHeader(const void* header) = 0;
    // Runs the application; on the device this never returns, and here neither: the process
    // ends with the application's exit status.
    virtual void runUIApplicationMainWithArgc_argv(int argc, char** argv) = 0;
};
