// Run loops: one per thread, poll()-based, with thread-safe performs, readable fd sources and
// timers on the platform Clock. The main thread's loop is the application's main loop.
//
// A loop is shared-owned: whoever keeps a loop beyond the current call holds it through
// shared_from_this() or weak_from_this(). When a worker thread ends, its loop ends with it: the
// sources, timers and pending performs are dropped (their callbacks released), and what arrives
// later is dropped too, so a loop that outlived its thread is safe to call and runs nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <poll.h>

#include "platform/dispatch/Clock.h"

namespace talvor {

class RunLoop : public std::enable_shared_from_this<RunLoop> {
  public:
    using SourceId = std::uint64_t;

    // Another event system whose wait this loop's wait takes over, such as a toolkit's main
    // context: one poll() serves both, on this loop's thread.
    class ExternalPoll {
      public:
        virtual ~ExternalPoll() = default;
        // Before the wait: appends the descriptors to watch to `fds`, and lowers `timeoutMs`
        // (-1: no limit) when it must wake sooner.
        virtual void prepare(std::vector<pollfd>& fds, int& timeoutMs) = 0;
        // Right after the wait, before the loop runs anything of its own: `fds` are the
        // descriptors prepare() appended, with what poll() saw. Returns whether anything is ready
        // to dispatch. Between prepare() and check() the other system may hold a claim on its
        // descriptors (GDK's Wayland source holds a read intent on its connection), so the loop
        // runs none of its own work in between.
        virtual bool check(std::span<const pollfd> fds) = 0;
        // After the loop's own work of the turn, when check() found something ready: runs it.
        virtual void dispatch() = 0;
    };

    // The calling thread's loop, made on first use; the thread's reference to it is dropped when
    // the thread ends (see above). Keep it past the call with shared_from_this()/weak_from_this().
    static RunLoop& current();
    // The main thread's loop (the process's first thread); lives until the process ends.
    static RunLoop& main();
    // The calling thread's loop if it already has one.
    static RunLoop* currentIfAny();
    // True on the main thread: the process's first thread, or the thread that took the role with
    // makeCurrentThreadMain().
    static bool isMainThread();
    // The calling thread becomes the main thread and main() its loop: a host that owns its own
    // loop hands the role to the thread it pumps from. Call it before that thread asks for its
    // loop, or it ends the loop it had.
    static void makeCurrentThreadMain();
    // Wakes every loop so it looks at its timers again (the clock moved or changed mode).
    static void wakeAll();

    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // True once the loop's thread has ended; the main loop never ends.
    bool hasEnded() const;

    // Calls onReadable on this loop's thread while fd is readable (or hung up), until removed.
    // On an ended loop nothing is kept and the id is never called.
    SourceId addReadSource(int fd, std::function<void()> onReadable);
    // Removes a read source or a timer; unknown ids are ignored. Safe from any thread, and from
    // inside the callback itself.
    void removeSource(SourceId id);
    // Thread-safe: runs fn on this loop's thread at its next turn (wakes the loop). Order kept.
    // On an ended loop fn is dropped (destroyed on the caller's thread) and never runs.
    void perform(std::function<void()> fn);
    // One-shot or repeating timer on the platform Clock. Thread-safe.
    SourceId addTimer(Clock::duration after, std::function<void()> fn, Clock::duration repeat = {});
    // Runs turns until stop(). A stop() that arrives before run() makes the next run() return
    // after one turn.
    void run();
    void stop();  // thread-safe
    bool isRunning() const;
    // Handles what is ready now (performs, readable sources, due timers), waiting at most
    // maxWait for something to become ready; returns whether anything ran. Tests use
    // runOnce(0ms) to drain without waiting for time.
    bool runOnce(std::chrono::milliseconds maxWait);
    // Shares this loop's wait with another event system (nullptr: none). On this loop's thread;
    // the poll is not owned and must outlive its use here.
    void setExternalPoll(ExternalPoll* poll);
    // Turns that never wait, until nothing more is ready (at most a few dozen), for a host that
    // turns this loop from its own.
    // Returns the milliseconds until the next timer of the loop or of its external poll is due:
    // 0 when more is ready now, -1 when no timer is set. Called from inside a callback of this
    // loop's turn, it runs nothing and returns 0. On this loop's thread.
    int pump();
    // A descriptor that is readable while work waits for this loop: a perform or a wake, a
    // readable source, or a descriptor of the external poll, as of the last turn. Made on the
    // first call (until then turns pay nothing for it) and owned by the loop. Any thread.
    int wakeDescriptor();
    // Drops the performs and timers waiting (their callbacks released, never run) and a stop
    // asked for; read sources stay. On this loop's thread.
    void discardPending();
    // Deadline of the earliest timer, if any.
    std::optional<Clock::time_point> nextTimerDeadline() const;

  private:
    struct ThreadHolder;
    static ThreadHolder& thisThread();
    RunLoop();
    // Called once on the loop's own thread as it ends.
    void end();
    bool turn(int timeoutMs);
    struct Impl;
    Impl* impl_;
};

}  // namespace talvor
