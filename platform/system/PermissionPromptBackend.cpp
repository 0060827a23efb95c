#include "platform/system/PermissionPromptBackend.h"

namespace talvor {
namespace {

class HeadlessPrompts final : public PermissionPromptBackend {
  public:
    // The person driver reads the waiting requests from the model and answers them.
    void promptRaised(Permission) override {}
    void promptAnswered(Permission, bool) override {}
};

}  // namespace

PermissionPromptBackend& PermissionPromptBackend::headless() {
    static auto* backend = new HeadlessPrompts;
    return *backend;
}

}  // namespace talvor
