// The registry's storage, shared by the command helpers and the shell.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "game/Commands.h"

namespace game {

struct TourStep {
    int order;
    std::string family;
    std::vector<std::string> lines;
};

struct Registry {
    std::mutex mutex;
    std::map<std::string, Command> commands;
    std::vector<TourStep> tour;
    std::vector<std::pair<int, std::function<void()>>> startup;
};

Registry& registry();

}  // namespace game
