// Finds, loads and prepares the game framework inside the application bundle.
#pragma once

#include <memory>
#include <string>

#include "game/GameFrameworkProtocol.h"

struct GameHostLoadResult {
    std::shared_ptr<GameFrameworkProtocol> framework;  // null when it could not be loaded
    std::string path;                                  // the framework's folder
    std::string error;                                 // why, when framework is null
};

// The framework at "<main bundle>/Frameworks/UnityFramework.framework": loads its executable
// unless already loaded, asks its principal class for the shared object and, while that has no
// application controller yet, hands it the address of this executable's ELF header.
GameHostLoadResult GameHostLoader();
