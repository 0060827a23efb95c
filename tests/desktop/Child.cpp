/*
 * Runs a program as a child process, feeding its stdin from a pipe and merging stdout and stderr
 * into a second pipe that is read into lines on demand. Both waitForLine and wait pull output
 * through readSome. readSome keeps a raw copy of everything read and splits off complete lines,
 * holding an unfinished tail until end of file. wait reaps the child once and caches its exit
 * status. The destructor closes input and waits up to three seconds for a child not yet reaped.
 */
#include "Child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace desktop_tests {
namespace {

// Returns the parent's entries, minus any named in unset or redefined by env, followed by env's
// own entries. named needs "NAME=" exactly, so unsetting PATH leaves "PATHX=1" alone.
std::vector<std::string> childEnvironment(const ChildOptions& options) {
    std::vector<std::string> env;
    auto named = [](std::string_view entry, std::string_view name) {
        return entry.size() > name.size() && entry.substr(0, name.size()) == name &&
               entry[name.size()] == '=';
    };
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        bool drop = false;
        for (const auto& name : options.unset)
            drop = drop || named(entry, name);
        for (const auto& added : options.env)
            drop = drop || named(entry, added.substr(0, added.find('=')));
        if (!drop) env.emplace_back(entry);
    }
    env.insert(env.end(), options.env.begin(), options.env.end());
    return env;
}

}  // namespace

Child::Child(const ChildOptions& options) {
    int in[2], out[2];
    // Close-on-exec keeps the parent's pipe ends out of the child; the dup2'd copies on
    // descriptors 0–2 do not carry the flag and stay open.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // stdout and stderr share one pipe, so their lines interleave in a single stream.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);

    // Copied because argv and envp need mutable char pointers into strings that outlive the spawn
    // call.
    auto args = options.args;
    auto env = childEnvironment(options);
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // posix_spawnp searches PATH and returns an error number instead of setting errno, hence
    // strerror(failed) below.
    const int failed = ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // With the child's ends closed in the parent, the output pipe reaches end of file once the
    // child side closes it.
    input_ = in[1];
    output_ = out[0];
    if (failed != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + options.args[0] + ": " + std::strerror(failed));
    }
    // A child that ends early must not take the test down with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    if (!options.input.empty()) send(options.input);
    if (!options.keepInputOpen) closeInput();
}

Child::~Child() {
    closeInput();
    if (pid_ > 0 && !status_) wait(3000ms);
    if (output_ >= 0) ::close(output_);
}

// Loops over partial writes and retries on EINTR. Any other failure, such as EPIPE from a child
// that has exited, ends the send silently, since SIGPIPE is ignored.
void Child::send(std::string_view text) {
    while (input_ >= 0 && !text.empty()) {
        const auto n = ::write(input_, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void Child::closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
}

// Returns true only when bytes arrived. A timeout returns false with output still open. End of
// file or a read error saves any unfinished last line and closes the pipe. A deadline already past
// polls without waiting.
bool Child::readSome(std::chrono::steady_clock::time_point deadline) {
    if (output_ < 0) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd fd{output_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0) return false;
    char buffer[4096];
    const auto n = ::read(output_, buffer, sizeof buffer);
    if (n <= 0) {
        if (!partial_.empty()) lines_.push_back(std::move(partial_));
        partial_.clear();
        ::close(output_);
        output_ = -1;
        return false;
    }
    raw_.append(buffer, static_cast<std::size_t>(n));
    partial_.append(buffer, static_cast<std::size_t>(n));
    std::size_t nl;
    // For example, "ab\ncd" yields the line "ab" and keeps "cd" until a newline or end of file.
    while ((nl = partial_.find('\n')) != std::string::npos) {
        lines_.push_back(partial_.substr(0, nl));
        partial_.erase(0, nl + 1);
    }
    return true;
}

std::optional<std::string> Child::waitForLine(std::string_view needle,
                                              std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // next_ persists across calls, so each line matches at most once and the next search
        // starts after the last match.
        for (; next_ < lines_.size(); ++next_) {
            if (lines_[next_].find(needle) != std::string::npos) return lines_[next_++];
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        // False with output still open is only a timeout; the loop then re-checks the deadline.
        if (!readSome(deadline) && output_ < 0) return std::nullopt;
    }
}

int Child::wait(std::chrono::milliseconds limit) {
    if (status_) return *status_;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Output is drained first so that a child blocked on a full pipe can finish.
    while (output_ >= 0 && std::chrono::steady_clock::now() < deadline)
        readSome(deadline);
    int raw = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
        if (done == pid_) break;
        // Past the deadline the child is killed and reaped, and its status is recorded as -1.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &raw, 0);
            status_ = -1;
            return -1;
        }
        std::this_thread::sleep_for(10ms);
    }
    // A child ended by a signal also gives -1.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return *status_;
}

int Child::terminate(std::chrono::milliseconds grace) {
    if (status_) return *status_;
    ::kill(pid_, SIGTERM);
    return wait(grace);
}

ToolRun runTool(const std::vector<std::string>& args, std::chrono::milliseconds limit,
                const std::string& input) {
    // Runs the tool once with the given input and no environment changes.
    Child child({args, {}, {}, input, false});
    ToolRun run;
    run.status = child.wait(limit);
    run.output = child.output();
    return run;
}

}  // namespace desktop_tests
