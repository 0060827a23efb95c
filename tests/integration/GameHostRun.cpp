/*
 * Runs the built GameHost as a child process and collects everything it printed as lines, for the
 * integration tests to search. runGameHost writes the script and any SDK settings into a fresh
 * temporary folder, passes the child our environment minus its bundle and home overrides, and
 * sends both stdout and stderr into one output file. It waits for the child to end, then reads
 * that file back into a HostRun. The three HostRun helpers are plain substring searches over those
 * lines. copyAppWithChannelInfo builds a changed copy of the app bundle whose path the caller then
 * passes as RunOptions::mainBundle.
 */
#include "GameHostRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/foundation/PropertyList.h"

extern char** environ;

namespace integration {

std::vector<std::string> HostRun::matching(std::string_view needle) const {
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.find(needle) != std::string::npos) out.push_back(l);
    return out;
}

// A negative `from` is clamped to 0. Callers compare the results with EXPECT_GT/LT, so a missing
// line (-1) sorts before every found one.
int HostRun::find(std::string_view needle, int from) const {
    for (int i = std::max(from, 0); i < static_cast<int>(lines.size()); ++i)
        if (lines[i].find(needle) != std::string::npos) return i;
    return -1;
}

std::string HostRun::text() const {
    std::string out;
    for (const auto& l : lines)
        out += l + "\n";
    return out;
}

std::string copyAppWithChannelInfo(
    const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::string app = dir.path() + "/GameHost.app";
    // The whole bundle is copied so that editing its channel_info.plist leaves the shared build
    // untouched; the copy lives only as long as `dir`.
    std::filesystem::copy(TALVOR_APP_DIR, app, std::filesystem::copy_options::recursive);
    const std::string channelInfo = app + "/channel_info.plist";
    auto plist = talvor::plist::readFile(channelInfo);
    // The plist must parse and have a dictionary root; otherwise the test fails here with an
    // exception rather than running with unedited settings.
    if (!plist || !plist->dictionary()) throw std::runtime_error("unreadable " + channelInfo);
    for (const auto& [key, value] : entries)
        plist->dictionary()->set(key, talvor::Value(value));
    if (!talvor::plist::writeFile(channelInfo, *plist))
        throw std::runtime_error("cannot write " + channelInfo);
    return app;
}

HostRun runGameHost(const RunOptions& options) {
    TempDir dir;
    // When no home is given, it sits inside `dir` and is deleted with it on return; a caller-given
    // home is kept so that its files can be checked after the run.
    const std::string home = options.home.empty() ? dir.path() + "/home" : options.home;
    std::filesystem::create_directories(home);
    const std::string script = dir.path() + "/script.txt";
    std::ofstream(script) << options.script;
    if (!options.sdkSettings.empty())
        std::ofstream(home + "/PublisherSdk.json") << options.sdkSettings;
    const std::string output = dir.path() + "/output.txt";

    // The child's environment: ours without any bundle or home override, then its own.
    std::vector<std::string> env;
    // Inherited TALVOR_HOME and TALVOR_MAIN_BUNDLE are dropped so that the child never sees two
    // values, and the private home always applies.
    for (char** e = environ; *e; ++e) {
        std::string_view v(*e);
        if (v.starts_with("TALVOR_HOME=") || v.starts_with("TALVOR_MAIN_BUNDLE=")) continue;
        env.emplace_back(v);
    }
    env.push_back("TALVOR_HOME=" + home);
    if (!options.mainBundle.empty()) env.push_back("TALVOR_MAIN_BUNDLE=" + options.mainBundle);

    const std::string exe = std::string(TALVOR_APP_DIR) + "/GameHost";
    std::vector<std::string> args{exe};
    if (options.args) {
        args.insert(args.end(), options.args->begin(), options.args->end());
    } else {
        args.push_back("--script");
        args.push_back(script);
    }

    // argv and envp point into the strings held by `args` and `env`, so those vectors must not
    // change until posix_spawn has returned.
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With stdin on /dev/null, the child cannot wait for keyboard input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
    // stderr shares the stdout descriptor, so log and output lines land in one file in the order
    // they were written.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid;
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + exe);

    int status = 0;
    // Retries only when interrupted by a signal; any other failure leaves status at 0.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    HostRun run;
    // A child killed by a signal gives -1, which no test expects.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(output);
    for (std::string line; std::getline(in, line);)
        run.lines.push_back(line);
    return run;
}

}  // namespace integration
