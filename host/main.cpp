// GameHost: loads the game framework from the bundle and hands it the application's main loop.
//   GameHost [--desktop] [game arguments]
// --desktop shows the game on this desktop (the desktop backend) instead of headless.
#include <cstdlib>
#include <string_view>
#include <vector>

#include "host/GameHostLoader.h"
#include "platform/foundation/Log.h"
#include "platform/runtime/Backend.h"

int main(int argc, char** argv) {
    // The host's own option; the rest is the game's.
    std::vector<char*> args;
    bool desktop = false;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::string_view(argv[i]) == "--desktop") {
            desktop = true;
        } else {
            args.push_back(argv[i]);
        }
    }
    const int gameArgc = static_cast<int>(args.size());
    args.push_back(nullptr);

    // Platform objects are reference counted here: no release scope is needed around the run.
    auto loaded = GameHostLoader();
    if (!loaded.framework) {
        // Starting nothing and returning 0 would report a run that never happened as a success.
        talvor::logLine("GameHost: cannot load the game framework at " + loaded.path + ": " +
                        loaded.error);
        return 1;
    }
    if (desktop) {
        // Child processes (and the platform, should it ask again) see the same choice.
        ::setenv("TALVOR_BACKEND", "desktop", 1);
        std::string whyNot;
        if (!talvor::Backend::activateDesktop(&whyNot)) {
            // Asked for explicitly: running headless instead would hide the failure.
            talvor::logLine("GameHost: --desktop: " + whyNot);
            return 1;
        }
    }
    loaded.framework->runUIApplicationMainWithArgc_argv(gameArgc, args.data());
    return 0;
}
