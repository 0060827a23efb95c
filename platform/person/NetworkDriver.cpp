/*
 * Acts as the network through static forwarders onto ReachabilityTarget's overrides. connect()
 * turns a Connection into reachability flags, sets them, then signals every scheduled target.
 */
#include "platform/person/NetworkDriver.h"

#include "platform/system/Reachability.h"

namespace talvor::person {

void NetworkDriver::setFlags(std::uint32_t flags) {
    ReachabilityTarget::overrideFlags(flags);
}

void NetworkDriver::setFlagsUnreadable() {
    ReachabilityTarget::overrideUnreadable(true);
}

void NetworkDriver::useKernel() {
    ReachabilityTarget::overrideFlags(std::nullopt);
}

void NetworkDriver::refuseTargets(bool refuse) {
    ReachabilityTarget::overrideRefuseTargets(refuse);
}

std::size_t NetworkDriver::connect(Connection connection) {
    // None sets no flags, Wi-Fi sets reachable only, and cellular adds the WWAN flag.
    switch (connection) {
        case Connection::None:
            setFlags(0);
            break;
        case Connection::Wifi:
            setFlags(kReachabilityFlagsReachable);
            break;
        case Connection::Cellular:
            setFlags(kReachabilityFlagsReachable | kReachabilityFlagsIsWWAN);
            break;
    }
    // Signals even when the flags did not change, and returns how many targets were signalled.
    return signalChange();
}

std::size_t NetworkDriver::signalChange() {
    return ReachabilityTarget::signalChangeToScheduled();
}

}  // namespace talvor::person
