// Runs build/GameHost.app/GameHost as a separate process on a script, in a private home, and
// keeps its standard output and log (one file, so the order of lines across both is kept).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/TempDir.h"

namespace integration {

struct HostRun {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::vector<std::string> lines;

    // Lines containing `needle`, in order.
    std::vector<std::string> matching(std::string_view needle) const;
    int count(std::string_view needle) const { return static_cast<int>(matching(needle).size()); }
    // Index of the first line containing `needle` at or after `from`, or -1.
    int find(std::string_view needle, int from = 0) const;
    std::string text() const;
};

struct RunOptions {
    std::string script;       // the commands, one a line
    std::string sdkSettings;  // JSON written as the home's PublisherSdk.json when not empty
    std::string mainBundle;   // TALVOR_MAIN_BUNDLE for the child when not empty
    // The arguments; by default "--script FILE" with the script above.
    std::optional<std::vector<std::string>> args;
    std::string home;  // the app's home when not empty (kept), else a fresh one
};

HostRun runGameHost(const RunOptions& options);

class TempDir;
// A copy of the built GameHost.app inside `dir` whose channel_info.plist has `entries` (text
// values) set; returns its path, for RunOptions::mainBundle.
std::string copyAppWithChannelInfo(const TempDir& dir,
                                   const std::vector<std::pair<std::string, std::string>>& entries);
inline HostRun runScript(const std::string& script, const std::string& sdkSettings = {}) {
    return runGameHost({script, sdkSettings, {}, {}, {}});
}

// A fresh temporary folder, removed with its content at destruction.
class TempDir : public talvor::testing::TempDir {
  public:
    TempDir() : talvor::testing::TempDir("gamehost-") {}
};

}  // namespace integration
