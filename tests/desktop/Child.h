// A child process for the desktop tests, in real time with bounded waits: its standard input is a
// pipe the test writes, its standard output and error one pipe the test reads line by line. The
// destructor never leaves it behind: it closes the input, waits a little, then kills it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop_tests {

using namespace std::chrono_literals;

struct ChildOptions {
    std::vector<std::string> args;   // args[0] is the program (a path, or a name on PATH)
    std::vector<std::string> env;    // NAME=VALUE added to (or replacing in) ours
    std::vector<std::string> unset;  // names removed from ours
    std::string input;               // written to its standard input at start
    bool keepInputOpen = false;      // else standard input ends after `input`
};

class Child {
  public:
    explicit Child(const ChildOptions& options);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Writes to the child's standard input (which must have been kept open).
    void send(std::string_view text);
    void closeInput();
    // The next line (after the last one a wait returned) that contains `needle`, waiting at most
    // `limit`; nullopt when none came in time or the output ended first.
    std::optional<std::string> waitForLine(std::string_view needle,
                                           std::chrono::milliseconds limit = 5000ms);
    // Waits at most `limit` for the child to end and its output to close; its exit status, or
    // -1 when it was killed (it is then killed on time-out).
    int wait(std::chrono::milliseconds limit = 5000ms);
    // Ends it now (SIGTERM, then SIGKILL after `grace`); its exit status or -1.
    int terminate(std::chrono::milliseconds grace = 1000ms);
    const std::vector<std::string>& lines() const { return lines_; }
    pid_t pid() const { return pid_; }
    // Everything it wrote so far, exactly.
    const std::string& output() const { return raw_; }

  private:
    bool readSome(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string raw_;
    std::string partial_;
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
    std::optional<int> status_;
};

// Runs a program to its end (at most `limit`) and gives its exit status and output.
struct ToolRun {
    int status = -1;
    std::string output;
};
ToolRun runTool(const std::vector<std::string>& args, std::chrono::milliseconds limit = 5000ms,
                const std::string& input = {});

}  // namespace desktop_tests
