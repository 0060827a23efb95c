// The shell's own commands: help, echo, wait, sleep.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>

#include "game/Commands.h"
#include "game/Registry.h"

namespace {

using namespace std::chrono_literals;

// Callbacks already claimed by an earlier wait, per name.
std::map<std::string, int>& claimed() {
    // Counts waits per callback name across the whole run, so a second wait login needs a second
    // login callback.
    static auto* c = new std::map<std::string, int>;
    return *c;
}

// A script's duration in milliseconds: not-a-number counts as not given, a negative value means
// none, and a huge one is held to a day, so that it always converts to a clock duration without
// overflow.
std::chrono::milliseconds millisecondsArg(const game::Args& args, std::size_t i, double fallback) {
    // Examples: -3 gives 0 ms, so an unready hold times out at the next check, and 1e300 is cut to
    // 86400000 ms.
    double ms = game::numberArg(args, i, fallback);
    if (std::isnan(ms)) ms = fallback;
    // Also catches zero; the negated test keeps working for any value that is not above zero.
    if (!(ms > 0)) return 0ms;
    constexpr double kDay = 24.0 * 60 * 60 * 1000;
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::min(ms, kDay)));
}

bool help(const game::Args&) {
    auto& r = game::registry();
    std::map<std::string, std::vector<const game::Command*>> byFamily;
    // The lock is held while printing; families come out in alphabetical order, and names within a
    // family in the same order.
    std::lock_guard lock(r.mutex);
    for (const auto& [name, command] : r.commands)
        byFamily[command.family].push_back(&command);
    for (const auto& [family, commands] : byFamily) {
        game::print("[" + family + "]");
        for (const auto* c : commands) {
            std::string head = "  " + c->name + (c->usage.empty() ? "" : " " + c->usage);
            // Pads the name and usage to 44 columns so the help texts line up.
            if (head.size() < 44) head.resize(44, ' ');
            game::print(head + " " + c->help);
        }
    }
    game::print("  quit                                       ends the game");
    return true;
}

const bool registered = [] {
    game::registerCommand({"shell", "help", "", "lists the commands", help});
    game::registerCommand(
        {"shell", "echo", "TEXT...", "prints its arguments", [](const game::Args& args) {
             std::string line;
             for (const auto& a : args)
                 line += (line.empty() ? "" : " ") + a;
             game::print(line);
             return true;
         }});
    game::registerCommand(
        {"shell", "wait", "CALLBACK [TIMEOUT_MS]",
         "holds the next command until one more CALLBACK arrived (default 5000 ms)",
         [](const game::Args& args) {
             if (args.empty()) return false;
             const std::string name = args[0];
             const auto timeout = millisecondsArg(args, 1, 5000);
             // The first wait login aims at a count of 1, the second at 2; a callback that came
             // before the wait still counts, so the wait can pass at once.
             const int target = ++claimed()[name];
             game::holdUntil([name, target] { return game::callbackCount(name) >= target; },
                             timeout, name);
             return true;
         }});
    game::registerCommand(
        {"shell", "sleep", "MS", "lets the main loop run for MS milliseconds",
         [](const game::Args& args) {
             if (args.empty()) return false;
             // Sleep tests its own end time; the 24-hour timeout is at least as long as any sleep,
             // which is capped at a day.
             const auto until = std::chrono::steady_clock::now() + millisecondsArg(args, 0, 0);
             game::holdUntil([until] { return std::chrono::steady_clock::now() >= until; },
                             std::chrono::hours(24), "sleep");
             return true;
         }});
    return true;
}();

}  // namespace
