// Acts as the network for tests and the console game: fixes the reachability flags every target
// reads (for machines with no network to change) and signals a change to the scheduled targets.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvor::person {

class NetworkDriver {
  public:
    NetworkDriver() = delete;

    // Every target reads `flags` from now on instead of the kernel's answer.
    static void setFlags(std::uint32_t flags);
    // Every flag read fails (the platform cannot answer) until setFlags() or useKernel().
    static void setFlagsUnreadable();
    // Back to the kernel's real answer.
    static void useKernel();
    // While on, target creation fails as if the platform refused the target.
    static void refuseTargets(bool refuse);
    // The network as a person sees it: Wi-Fi (or any other interface), cellular, or none.
    enum class Connection { None, Wifi, Cellular };
    // Every target reads the flags of `connection` from now on, and the change is signalled.
    // Returns the number of targets signalled.
    static std::size_t connect(Connection connection);
    // Signals a change to every scheduled target: its callback runs at its run loop's next
    // turn, even when the flags stay the same. Returns the number of targets signalled.
    static std::size_t signalChange();
};

}  // namespace talvor::person
