// Reserve messages from the game's scripts: never crash, never throw across the C boundary.
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/foundation/PropertyList.h"
#include "plugin/include/TalvorIOS.h"

namespace {
void ignoreReserve(const char*) {}

// The bundle and home of this run; never destroyed, so that it is still there when removeRoot
// runs at exit.
const std::filesystem::path& root() {
    static const auto* path = new std::filesystem::path(
        std::filesystem::temp_directory_path() / ("talvor-fuzz-" + std::to_string(::getpid())));
    return *path;
}

void removeRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(root(), ignored);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A private bundle whose configuration gives the router something to work with, removed when
    // the run ends normally (a crash ends the process without exit handlers and leaves it).
    const auto& root = ::root();
    std::filesystem::create_directories(root / "bundle");
    std::atexit(removeRoot);
    talvor::plist::writeFile(
        (root / "bundle/Info.plist").string(),
        talvor::Value(talvor::Dictionary{{"CFBundleIdentifier", "com.talvor.fuzz"}}));
    talvor::plist::writeFile((root / "bundle/channel_info.plist").string(),
                             talvor::Value(talvor::Dictionary{{"Talvor_InitUrl", "http://a,"}}));
    ::setenv("TALVOR_MAIN_BUNDLE", (root / "bundle").c_str(), 1);
    ::setenv("TALVOR_HOME", (root / "home").c_str(), 1);
    TalvorIOS_ChannelAgent_SetReserveCallback(ignoreReserve);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string message(reinterpret_cast<const char*>(data), size);  // NUL-terminated copy
    TalvorIOS_ChannelAgent_Reserve(message.c_str());
    return 0;
}
