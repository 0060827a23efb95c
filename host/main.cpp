// GameHost: loads the game framework from the bundle and hands it the application's main loop.
#include <openssl/crypto.h>

#include "host/GameHostLoader.h"
#include "platform/foundation/Log.h"

int main(int argc, char** argv) {
    // The application ends the process with exit() while the publisher SDK's worker may still be
    // drawing a login token: libcrypto must not free its state at exit under that thread.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    // Platform objects are reference counted here: no release scope is needed around the run.
    auto loaded = GameHostLoader();
    if (!loaded.framework) {
        // Starting nothing and returning 0 would report a run that never happened as a success.
        talvor::logLine("GameHost: cannot load the game framework at " + loaded.path + ": " +
                        loaded.error);
        return 1;
    }
    loaded.framework->runUIApplicationMainWithArgc_argv(argc, argv);
    return 0;
}
