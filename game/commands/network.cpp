// The network family: the accessibility check, the state watch, and the console's stand-in for
// the network moving (Wi-Fi, cellular, offline) on machines whose real network stays put.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/Commands.h"
#include "platform/person/NetworkDriver.h"
#include "platform/system/Reachability.h"
#include "plugin/include/TalvorIOS.h"

namespace {

void onNetworkState(int32_t state, const char* name) {
    game::printCallback("network", {std::to_string(state), game::quote(name)});
}

// Returns false only for a missing argument or an unparsable flag word; every accepted word prints
// one summary line.
bool setNetwork(const game::Args& args) {
    if (args.empty()) return false;
    using talvor::person::NetworkDriver;
    const std::string& word = args[0];
    // The number of watchers told of the change, as returned by the driver call of whichever
    // branch runs. It appears in the summary line, so "0 watched" means nothing was listening.
    std::size_t signalled = 0;
    if (word == "wifi") {
        signalled = NetworkDriver::connect(NetworkDriver::Connection::Wifi);
    } else if (word == "cellular") {
        signalled = NetworkDriver::connect(NetworkDriver::Connection::Cellular);
    } else if (word == "none") {
        signalled = NetworkDriver::connect(NetworkDriver::Connection::None);
    } else if (word == "real") {
        // The "real" and flags branches call signalChange themselves and take its count. The
        // connect branches take the count straight from connect.
        NetworkDriver::useKernel();
        signalled = NetworkDriver::signalChange();
    } else {
        char* end = nullptr;
        // Base 0 lets the flags be written in decimal, hex or octal, so "0x2" and "2" both give 2.
        // A word with trailing text such as "12x" leaves end short of the terminator and is
        // refused. An empty word leaves end at the start and is refused. A value above UINT32_MAX
        // is also refused.
        unsigned long flags = std::strtoul(word.c_str(), &end, 0);
        if (end == word.c_str() || *end != '\0' || flags > UINT32_MAX) return false;
        NetworkDriver::setFlags(static_cast<std::uint32_t>(flags));
        signalled = NetworkDriver::signalChange();
    }
    // The word is echoed exactly as typed, so a flags word appears in its own notation rather than
    // as the parsed number.
    game::print("= network-set " + word + " (" + std::to_string(signalled) + " watched)");
    return true;
}

// Runs once during static initialisation, so the commands and the tour exist before the console
// reads its first line. The bool only gives the lambda something to initialise.
const bool registered = [] {
    game::registerCommand({"network", "network-check", "",
                           "prints TalvorIOS_GetNetworkAccessibility() (probes a public host)",
                           [](const game::Args&) {
                               // Prints 1 or 0 and never fails, so the command ignores any
                               // arguments it is given.
                               const bool reachable = TalvorIOS_GetNetworkAccessibility();
                               game::print(std::string("= network-check ") +
                                           (reachable ? "1" : "0"));
                               return true;
                           }});
    game::registerCommand(
        {"network", "network-watch", "",
         "calls TalvorIOS_SetNetWorkStateReceiver: reports now and at every change",
         [](const game::Args&) {
             // Installs onNetworkState as the receiver. Each report after that arrives as a
             // "network" callback line rather than as output of this command.
             TalvorIOS_SetNetWorkStateReceiver(onNetworkState);
             return true;
         }});
    game::registerCommand({"network", "network-set", "wifi|cellular|none|real|FLAGS",
                           "makes the network look so (real: the machine's own) and signals it",
                           setNetwork});
    // The tour fixes the network first, so that it shows the same on every machine.
    game::registerTour(300, "network",
                       {"network-set wifi", "network-check", "network-watch", "wait network",
                        "network-set cellular", "wait network", "network-set none", "wait network",
                        "network-check", "network-set wifi", "wait network"});
    // Reaching here means every registration in this family has been made.
    return true;
}();

}  // namespace
