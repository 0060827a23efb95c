// The kernel-backed reachability in a private network namespace of this test process: links,
// addresses and routes are made with iproute2, and the state the game receives follows them.
// Each test case runs in a process of its own, so the namespace ends with it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/system/Reachability.h"
#include "plugin/device/ZV_Reachability.h"
#include "plugin/include/TalvorIOS.h"

extern char** environ;

using namespace talvor;

namespace {

using Report = std::pair<int, std::string>;
std::vector<Report> reports;
void record(int32_t state, const char* name) {
    reports.emplace_back(state, name);
}

const char* findIp() {
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
        if (::access(path, X_OK) == 0) return path;
    }
    return nullptr;
}

class NamespaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ip_ = findIp();
        if (ip_ == nullptr) GTEST_SKIP() << "iproute2's ip is not installed";
        if (::unshare(CLONE_NEWNET) != 0) {
            GTEST_SKIP() << "this machine refuses a private network namespace (unshare: "
                         << std::strerror(errno) << "); run as root to test the kernel backend";
        }
        reports.clear();
    }

    // Runs ip with these arguments (no shell) and waits for it to finish.
    void ip(std::vector<std::string> args) {
        args.insert(args.begin(), "ip");
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        ASSERT_EQ(::posix_spawn(&child, ip_, nullptr, nullptr, argv.data(), environ), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "ip " << args[1] << " " << args[2] << " failed";
    }

    // A veth pair `name`/`name`p, both up, with 10.9.<net>.2/24 on `name`.
    void addLink(const std::string& name, int net) {
        ip({"link", "add", name, "type", "veth", "peer", "name", name + "p"});
        ip({"link", "set", name + "p", "up"});
        ip({"link", "set", name, "up"});
        ip({"addr", "add", "10.9." + std::to_string(net) + ".2/24", "dev", name});
    }
    void addDefaultRoute(const std::string& name, int net) {
        ip({"route", "add", "default", "via", "10.9." + std::to_string(net) + ".1", "dev", name});
    }

    // Turns the main loop until a report arrives; the netlink socket is polled with a bound.
    void waitForReport(std::size_t count) {
        for (int turn = 0; turn < 50 && reports.size() < count; ++turn) {
            RunLoop::current().runOnce(std::chrono::milliseconds(100));
        }
    }

    static std::uint32_t flagsOf(const char* address) {
        sockaddr_in target{};
        target.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &target.sin_addr);
        auto reachability = ReachabilityTarget::createWithAddress(
            reinterpret_cast<sockaddr*>(&target), sizeof target);
        std::uint32_t flags = 0xffffffff;
        EXPECT_TRUE(reachability->getFlags(&flags)) << address;
        return flags;
    }

    const char* ip_ = nullptr;
};

TEST_F(NamespaceTest, NoRouteIsOffline) {
    TalvorIOS_SetNetWorkStateReceiver(record);
    EXPECT_EQ(reports, std::vector<Report>{Report(0, "")});
    EXPECT_EQ(flagsOf("0.0.0.0"), 0u);
    EXPECT_EQ(flagsOf("192.0.2.7"), 0u);

    // A name that does not resolve cannot be reached, and that is a readable answer.
    auto name = ReachabilityTarget::createWithName("no-such-host.invalid");
    std::uint32_t flags = 0xffffffff;
    EXPECT_TRUE(name->getFlags(&flags));
    EXPECT_EQ(flags, 0u);
    EXPECT_FALSE(TalvorIOS_GetNetworkAccessibility());
}

TEST_F(NamespaceTest, InterfaceKindDecidesTheState) {
    const std::pair<const char*, Report> cases[] = {
        {"wlan0", {2, "WIFI"}},    {"eth0", {2, "WIFI"}},   {"wwan0", {1, "MOBILE"}},
        {"rmnet0", {1, "MOBILE"}}, {"ppp0", {1, "MOBILE"}},
    };
    int net = 0;
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        ++net;
        addLink(name, net);
        addDefaultRoute(name, net);
        reports.clear();
        TalvorIOS_SetNetWorkStateReceiver(record);
        EXPECT_EQ(reports, std::vector<Report>{expected});
        ip({"link", "del", name});  // takes its peer and its routes along
    }
}

TEST_F(NamespaceTest, AddressTargetsSayLocalDirectAndCellular) {
    ip({"link", "set", "lo", "up"});
    addLink("wwan0", 1);
    const std::uint32_t R = kReachabilityFlagsReachable, W = kReachabilityFlagsIsWWAN,
                        l = kReachabilityFlagsIsLocalAddress, d = kReachabilityFlagsIsDirect;
    EXPECT_EQ(flagsOf("127.0.0.1"), R | l | d);
    EXPECT_EQ(flagsOf("10.9.1.2"), R | l | d);
    EXPECT_EQ(flagsOf("10.9.1.77"), R | d | W);
    EXPECT_EQ(flagsOf("192.0.2.7"), 0u) << "no default route yet";
    addDefaultRoute("wwan0", 1);
    EXPECT_EQ(flagsOf("192.0.2.7"), R | W);
    EXPECT_EQ(flagsOf("0.0.0.0"), R | W);

    // A link that is down carries nothing, even with its routes in place.
    ip({"link", "set", "wwan0p", "down"});
    EXPECT_EQ(flagsOf("10.9.1.77"), 0u);
}

TEST_F(NamespaceTest, RouteChangesReachTheRegisteredCallback) {
    addLink("wlan0", 1);
    addDefaultRoute("wlan0", 1);
    TalvorIOS_SetNetWorkStateReceiver(record);
    ASSERT_EQ(reports, std::vector<Report>{Report(2, "WIFI")});

    ip({"route", "del", "default"});
    waitForReport(2);
    ASSERT_EQ(reports, (std::vector<Report>{{2, "WIFI"}, {0, ""}}));

    // Messages that leave the flags as they were (another address) call nobody.
    ip({"addr", "add", "10.9.1.3/24", "dev", "wlan0"});
    while (RunLoop::current().runOnce(std::chrono::milliseconds(0))) {
    }
    EXPECT_EQ(reports.size(), 2u);

    addLink("wwan0", 2);
    addDefaultRoute("wwan0", 2);
    waitForReport(3);
    EXPECT_EQ(reports, (std::vector<Report>{{2, "WIFI"}, {0, ""}, {1, "MOBILE"}}));
}

}  // namespace
