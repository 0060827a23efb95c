/*
 * Runs a test body in a forked child and reports back the string it produced, plus how the child
 * ended when that was not a normal exit. The child writes its result into a pipe and leaves with
 * _exit; the parent reads the pipe to its end before reaping the child. It also turns a local
 * wall-clock time into a system_clock instant through mktime.
 */
#include "support/ChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <ctime>
#include <stdexcept>

namespace talvor::testing {

std::string runInChild(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // In the child the read end is closed, and any std::exception from `body` becomes the result
    // text instead of escaping. Other throws reach std::terminate, and the parent sees that as a
    // signal.
    if (pid == 0) {
        ::close(fds[0]);
        std::string out;
        try {
            out = body();
        } catch (const std::exception& e) {
            out = std::string("exception: ") + e.what();
        }
        // A write may take only part of the buffer, so the loop advances by what was written and
        // retries on EINTR; any other failure gives up, leaving the parent with a shorter string.
        for (std::size_t at = 0; at < out.size();) {
            ssize_t n = ::write(fds[1], out.data() + at, out.size() - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        ::_exit(0);  // no exit handlers: they belong to the parent's test
    }
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    // The parent reads everything before waitpid, so a child whose output exceeds the pipe's
    // buffer is not left blocked on a write while the parent waits for it.
    for (;;) {
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    // The wait is retried while it is interrupted, so `status` describes the child's actual end.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) return out + " [signal " + std::to_string(WTERMSIG(status)) + "]";
    if (WEXITSTATUS(status) != 0)
        return out + " [exit status " + std::to_string(WEXITSTATUS(status)) + "]";
    return out;
}

std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour, int minute,
                                                int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // With tm_isdst at -1, mktime works out whether summer time applies. Its fields are 0-based
    // months and years counted from 1900, hence the offsets, and mktime also normalises
    // out-of-range fields.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

}  // namespace talvor::testing
