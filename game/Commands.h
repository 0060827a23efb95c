// The console game's command registry. Every family of the plugin has its own file,
// game/commands/<family>.cpp, that registers its commands and its part of the built-in tour at
// load time:
//
//     #include "game/Commands.h"
//     namespace {
//     void onThing(const char* json) { game::printCallback("thing", {game::quote(json)}); }
//     const bool registered = [] {
//         game::registerCommand({"family", "do-thing", "TEXT", "calls TalvorIOS_Family_DoThing",
//                                [](const game::Args& args) {
//                                    TalvorIOS_Family_DoThing(game::arg(args, 0));
//                                    return true;
//                                }});
//         game::registerTour(300, "family", {"do-thing hello", "wait thing"});
//         return true;
//     }();
//     }  // namespace
//
// Game logic includes only plugin/include/TalvorIOS.h besides this header.
#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace game {

using Args = std::vector<std::string>;
// Returns false on a usage error; the shell then prints the command's usage.
using Handler = std::function<bool(const Args&)>;

struct Command {
    std::string family;  // groups the help listing ("channel", "voice", ...)
    std::string name;    // what the user types; unique
    std::string usage;   // the arguments, e.g. "INFO ORDER PRODUCT AMOUNT"
    std::string help;    // one line
    Handler run;
};

// Registers a command (a later one with the same name replaces the earlier one).
void registerCommand(Command command);
// Adds lines to the built-in tour. Steps run in ascending `order` (the launch splash 50,
// channel 100, device 200, network 300, voice 400, ui 500), lines of one step in the given
// order; each line is a command line exactly as in a script.
void registerTour(int order, std::string family, std::vector<std::string> lines);

// Runs before the first command, in ascending order (channel 100...), on the main thread after
// the launch: the place to register a family's callbacks.
void registerStartup(int order, std::function<void()> step);

// The argument at index i as a C string for an export: the literal word "NULL" gives a null
// pointer; a missing argument gives "" (the empty text).
const char* arg(const Args& args, std::size_t i);
double numberArg(const Args& args, std::size_t i, double fallback = 0);

// Output: one line each, whole, flushed, safe from any thread.
void print(std::string_view line);
// Prints "<- name(arg, arg...) [main thread|other thread]" and counts the callback for `wait`.
void printCallback(std::string_view name, std::initializer_list<std::string> args);
// A C string argument for printing: "NULL" or the text in double quotes (escaped).
std::string quote(const char* text);
// The login JSON with the value of "token" replaced by its length and a short fingerprint, so
// transcripts can show that a token arrived (and that two differ) without showing the secret.
std::string maskToken(std::string_view json);
bool onMainThread();

// How many callbacks of that name arrived so far.
int callbackCount(std::string_view name);
// Makes the shell hold the next command until `ready` is true (checked on the main thread every
// few milliseconds, while the main loop keeps running) or `timeout` passes, when it prints
// "wait: timed out for <what>" and the run will end with status 1.
void holdUntil(std::function<bool()> ready, std::chrono::milliseconds timeout, std::string what);

}  // namespace game
