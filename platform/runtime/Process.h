// Ending the process with an exit status, as the C library's exit() does: stdio is flushed and
// the exit handlers run; the application gets no terminate event. Tests put an ExitTrap in the
// way to see the status without losing their process.
#pragma once

#include <optional>

namespace talvor {

// Ends the process with `status`. Under an ExitTrap it records the status and returns instead.
// Any thread.
void exitProcess(int status);

namespace testing {

// While it lives, exitProcess() records its status here and returns. One at a time.
class ExitTrap {
  public:
    ExitTrap();
    ~ExitTrap();
    ExitTrap(const ExitTrap&) = delete;
    ExitTrap& operator=(const ExitTrap&) = delete;

    // The status of the first exit asked for, if any.
    std::optional<int> status() const;
    int exits() const;
};

}  // namespace testing
}  // namespace talvor
