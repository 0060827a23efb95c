#include "platform/dispatch/RunLoop.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

namespace talvor {
namespace {

std::mutex& registryMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::set<RunLoop*>& registry() {
    static auto* r = new std::set<RunLoop*>;
    return *r;
}

std::atomic<RunLoop::SourceId> nextId{1};

// The main thread's id; 0 until a host hands the role over: the process's first thread.
std::atomic<pid_t> mainThreadId{0};

std::uint32_t epollEvents(short events) {
    std::uint32_t out = 0;
    if (events & POLLIN) out |= EPOLLIN;
    if (events & POLLOUT) out |= EPOLLOUT;
    if (events & POLLPRI) out |= EPOLLPRI;
    return out;
}

}  // namespace

struct RunLoop::Impl {
    struct Source {
        int fd;
        std::shared_ptr<std::function<void()>> fn;
    };
    struct Timer {
        Clock::time_point deadline;
        Clock::duration repeat;
        std::shared_ptr<std::function<void()>> fn;
    };

    mutable std::mutex mutex;
    int wakeFd = -1;
    std::deque<std::function<void()>> performs;
    std::map<SourceId, Source> sources;
    std::map<SourceId, Timer> timers;
    bool stopRequested = false;
    bool ended = false;  // the thread is gone: nothing is kept or run any more
    int runDepth = 0;
    // Touched on the loop's thread only.
    ExternalPoll* external = nullptr;
    int turnDepth = 0;           // turns under way (a callback may pump again)
    std::uint64_t discards = 0;  // discardPending() calls, so a turn drops what it took already
    int externalTimeoutMs = -1;  // what the external poll asked for at the last turn
    bool externalRan = false;    // whether the external poll dispatched at the last turn
    std::vector<std::pair<int, short>> watched;  // what the wake descriptor holds
    std::atomic<int> epollFd{-1};                // the wake descriptor, once asked for

    // Keeps the wake descriptor's set equal to what this turn polls; nothing when unchanged.
    void watch(const std::vector<pollfd>& fds) {
        const int epfd = epollFd.load(std::memory_order_acquire);
        if (epfd < 0) return;
        std::vector<std::pair<int, short>> wanted;
        wanted.reserve(fds.size());
        for (const auto& p : fds)
            wanted.emplace_back(p.fd, p.events);
        std::sort(wanted.begin(), wanted.end());
        // One entry per descriptor: a descriptor polled twice is watched for both.
        std::vector<std::pair<int, short>> merged;
        for (const auto& [fd, events] : wanted) {
            if (!merged.empty() && merged.back().first == fd)
                merged.back().second = static_cast<short>(merged.back().second | events);
            else
                merged.emplace_back(fd, events);
        }
        if (merged == watched) return;
        for (const auto& [fd, events] : watched)
            ::epoll_ctl(epfd, EPOLL_CTL_DEL, fd, nullptr);  // a closed one is gone already
        for (const auto& [fd, events] : merged) {
            epoll_event ev{};
            ev.events = epollEvents(events);
            ev.data.fd = fd;
            ::epoll_ctl(epfd, EPOLL_CTL_ADD, fd, &ev);
        }
        watched = std::move(merged);
    }

    void wake() const {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd, &one, sizeof one);
    }
    void drainWake() const {
        std::uint64_t value;
        [[maybe_unused]] auto n = ::read(wakeFd, &value, sizeof value);
    }
};

// The calling thread's reference to its loop; ending the thread ends the loop.
struct RunLoop::ThreadHolder {
    std::shared_ptr<RunLoop> loop;
    ~ThreadHolder() {
        if (loop && loop.get() != &RunLoop::main()) loop->end();
    }
};

RunLoop::ThreadHolder& RunLoop::thisThread() {
    thread_local ThreadHolder holder;
    return holder;
}

bool RunLoop::isMainThread() {
    // Asked on every pump: the thread's id is read from the kernel once per thread.
    thread_local const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    const pid_t main = mainThreadId.load(std::memory_order_acquire);
    return self == (main != 0 ? main : ::getpid());
}

void RunLoop::makeCurrentThreadMain() {
    mainThreadId.store(static_cast<pid_t>(::syscall(SYS_gettid)), std::memory_order_release);
    auto& mine = thisThread();
    if (mine.loop.get() == &main()) return;
    // The thread's own loop ends here: from now on its work is the main loop's.
    if (mine.loop) mine.loop->end();
    mine.loop = main().shared_from_this();
}

RunLoop::RunLoop() : impl_(new Impl) {
    impl_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl_->wakeFd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    std::lock_guard lock(registryMutex());
    registry().insert(this);
}

RunLoop::~RunLoop() {
    {
        std::lock_guard lock(registryMutex());
        registry().erase(this);
    }
    ::close(impl_->wakeFd);
    if (const int epfd = impl_->epollFd.load(); epfd >= 0) ::close(epfd);
    delete impl_;
}

RunLoop& RunLoop::main() {
    // Never destroyed: other threads may still post to it while the process exits.
    static auto* loop = new std::shared_ptr<RunLoop>(new RunLoop);
    return **loop;
}

RunLoop& RunLoop::current() {
    auto& mine = thisThread();
    if (!mine.loop) {
        mine.loop =
            isMainThread() ? main().shared_from_this() : std::shared_ptr<RunLoop>(new RunLoop);
    }
    return *mine.loop;
}

RunLoop* RunLoop::currentIfAny() {
    auto& mine = thisThread();
    if (!mine.loop && isMainThread()) return &current();
    return mine.loop.get();
}

void RunLoop::end() {
    {
        std::lock_guard lock(registryMutex());
        registry().erase(this);
    }
    // Taken out under the lock, released outside it: a callback's captures may call back in.
    std::deque<std::function<void()>> performs;
    std::map<SourceId, Impl::Source> sources;
    std::map<SourceId, Impl::Timer> timers;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->ended = true;
        performs.swap(impl_->performs);
        sources.swap(impl_->sources);
        timers.swap(impl_->timers);
    }
}

bool RunLoop::hasEnded() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->ended;
}

void RunLoop::wakeAll() {
    std::lock_guard lock(registryMutex());
    for (auto* loop : registry())
        loop->impl_->wake();
}

RunLoop::SourceId RunLoop::addReadSource(int fd, std::function<void()> onReadable) {
    const auto id = nextId++;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->ended) return id;
        impl_->sources.emplace(
            id, Impl::Source{fd, std::make_shared<std::function<void()>>(std::move(onReadable))});
    }
    impl_->wake();
    return id;
}

void RunLoop::removeSource(SourceId id) {
    // The callback is released outside the lock: its captures may call back into this loop.
    std::shared_ptr<std::function<void()>> released;
    std::lock_guard lock(impl_->mutex);
    if (auto it = impl_->sources.find(id); it != impl_->sources.end()) {
        released = std::move(it->second.fn);
        impl_->sources.erase(it);
    }
    if (auto it = impl_->timers.find(id); it != impl_->timers.end()) {
        released = std::move(it->second.fn);
        impl_->timers.erase(it);
    }
}

void RunLoop::perform(std::function<void()> fn) {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->ended) return;  // fn is destroyed here, outside the lock
        impl_->performs.push_back(std::move(fn));
    }
    impl_->wake();
}

RunLoop::SourceId RunLoop::addTimer(Clock::duration after, std::function<void()> fn,
                                    Clock::duration repeat) {
    const auto id = nextId++;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->ended) return id;
        impl_->timers.emplace(id,
                              Impl::Timer{Clock::now() + std::max(after, Clock::duration::zero()),
                                          std::max(repeat, Clock::duration::zero()),
                                          std::make_shared<std::function<void()>>(std::move(fn))});
    }
    impl_->wake();
    return id;
}

void RunLoop::run() {
    {
        std::lock_guard lock(impl_->mutex);
        ++impl_->runDepth;
    }
    for (;;) {
        turn(-1);
        std::lock_guard lock(impl_->mutex);
        if (impl_->stopRequested) {
            impl_->stopRequested = false;
            --impl_->runDepth;
            return;
        }
    }
}

void RunLoop::stop() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopRequested = true;
    }
    impl_->wake();
}

bool RunLoop::isRunning() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->runDepth > 0;
}

bool RunLoop::runOnce(std::chrono::milliseconds maxWait) {
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(maxWait.count(), 0, INT_MAX);
    return turn(static_cast<int>(ms));
}

void RunLoop::setExternalPoll(ExternalPoll* poll) {
    impl_->external = poll;
    impl_->wake();
}

int RunLoop::pump() {
    if (impl_->turnDepth > 0) return 0;
    // Turns until nothing more is ready: a toolkit hands over one event per dispatch, and a
    // click is a handful of them, which must not take a frame each. Bounded, so that work that
    // posts itself again cannot keep the engine's frame.
    constexpr int kMostTurns = 32;
    int turns = 0;
    while (turn(0) && ++turns < kMostTurns) {
    }
    if (turns == kMostTurns || impl_->externalRan) return 0;
    int next = impl_->externalTimeoutMs;
    std::lock_guard lock(impl_->mutex);
    if (!impl_->performs.empty() || impl_->stopRequested) return 0;
    if (impl_->timers.empty()) return next;
    Clock::time_point earliest = Clock::time_point::max();
    for (const auto& [id, timer] : impl_->timers)
        earliest = std::min(earliest, timer.deadline);
    const auto now = Clock::now();
    if (earliest <= now) return 0;
    // Rounded up: a host that sleeps this long finds the timer due.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(earliest - now).count();
    left = std::min<decltype(left)>(left, INT_MAX);
    if (next < 0 || left < next) next = static_cast<int>(left);
    return next;
}

int RunLoop::wakeDescriptor() {
    int epfd = impl_->epollFd.load(std::memory_order_acquire);
    if (epfd >= 0) return epfd;
    std::lock_guard lock(impl_->mutex);
    epfd = impl_->epollFd.load();
    if (epfd >= 0) return epfd;
    epfd = ::epoll_create1(EPOLL_CLOEXEC);
    if (epfd < 0) throw std::system_error(errno, std::generic_category(), "epoll_create1");
    // The loop's own wake is watched from the start; the rest joins at the next turn.
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = impl_->wakeFd;
    ::epoll_ctl(epfd, EPOLL_CTL_ADD, impl_->wakeFd, &ev);
    impl_->epollFd.store(epfd, std::memory_order_release);
    impl_->wake();  // the next turn fills the set
    return epfd;
}

void RunLoop::discardPending() {
    // Released outside the lock: a callback's captures may call back in.
    std::deque<std::function<void()>> performs;
    std::map<SourceId, Impl::Timer> timers;
    {
        std::lock_guard lock(impl_->mutex);
        performs.swap(impl_->performs);
        timers.swap(impl_->timers);
        impl_->stopRequested = false;
    }
    performs.clear();
    timers.clear();
    impl_->drainWake();
    ++impl_->discards;
}

std::optional<Clock::time_point> RunLoop::nextTimerDeadline() const {
    std::lock_guard lock(impl_->mutex);
    std::optional<Clock::time_point> earliest;
    for (const auto& [id, timer] : impl_->timers)
        if (!earliest || timer.deadline < *earliest) earliest = timer.deadline;
    return earliest;
}

// One turn: wait (at most timeoutMs, -1 = no limit) until something is ready, then run it.
bool RunLoop::turn(int timeoutMs) {
    std::vector<pollfd> fds;
    std::vector<SourceId> fdIds;
    {
        std::lock_guard lock(impl_->mutex);
        fds.push_back({impl_->wakeFd, POLLIN, 0});
        for (const auto& [id, source] : impl_->sources) {
            fds.push_back({source.fd, POLLIN, 0});
            fdIds.push_back(id);
        }
        if (!impl_->performs.empty() || impl_->stopRequested) timeoutMs = 0;
        if (timeoutMs != 0 && !impl_->timers.empty()) {
            Clock::time_point earliest = Clock::time_point::max();
            for (const auto& [id, timer] : impl_->timers)
                earliest = std::min(earliest, timer.deadline);
            const auto now = Clock::now();
            if (earliest <= now) {
                timeoutMs = 0;
            } else if (!Clock::isManual()) {
                // Round up so a timer is never found not-yet-due after the wait.
                auto left = std::chrono::ceil<std::chrono::milliseconds>(earliest - now).count();
                left = std::min<decltype(left)>(left, INT_MAX);
                if (timeoutMs < 0 || left < timeoutMs) timeoutMs = static_cast<int>(left);
            }
            // Under a manual clock time moves only with advance(), which wakes every loop.
        }
    }

    ExternalPoll* const external = impl_->external;
    const std::size_t ownFds = fds.size();
    impl_->externalTimeoutMs = -1;
    impl_->externalRan = false;
    if (external != nullptr) {
        external->prepare(fds, impl_->externalTimeoutMs);
        const int asked = impl_->externalTimeoutMs;
        if (asked >= 0 && (timeoutMs < 0 || asked < timeoutMs)) timeoutMs = asked;
    }
    impl_->watch(fds);

    // Callbacks below may pump this loop again: that must not start a turn inside this one.
    ++impl_->turnDepth;
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{impl_->turnDepth};

    int ready = ::poll(fds.data(), fds.size(), timeoutMs);
    if (ready < 0) ready = 0;  // EINTR: just look again
    if (fds[0].revents & POLLIN) impl_->drainWake();
    // The external system's check comes first: until it, that system may hold its descriptors
    // (a Wayland connection's read intent) that our own callbacks could wait on for ever.
    const bool externalReady =
        external != nullptr && external->check(std::span<const pollfd>(fds).subspan(ownFds));

    bool ran = false;

    std::deque<std::function<void()>> performs;
    {
        std::lock_guard lock(impl_->mutex);
        performs.swap(impl_->performs);
    }
    // A perform may discard what waits (a host detaching): the rest of this turn's list goes too.
    const std::uint64_t discards = impl_->discards;
    for (auto& fn : performs) {
        if (impl_->discards != discards) break;
        if (fn) fn();
        ran = true;
    }

    for (std::size_t i = 1; i < ownFds; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        std::shared_ptr<std::function<void()>> fn;
        {
            std::lock_guard lock(impl_->mutex);
            auto it = impl_->sources.find(fdIds[i - 1]);
            if (it == impl_->sources.end()) continue;  // removed by an earlier callback
            fn = it->second.fn;
        }
        if (*fn) (*fn)();
        ran = true;
    }

    // Due timers, earliest first; each fires at most once per turn (a repeating timer that fell
    // behind catches up over the following turns, which then do not wait).
    const auto now = Clock::now();
    std::vector<std::pair<Clock::time_point, SourceId>> due;
    {
        std::lock_guard lock(impl_->mutex);
        for (const auto& [id, timer] : impl_->timers)
            if (timer.deadline <= now) due.emplace_back(timer.deadline, id);
    }
    std::sort(due.begin(), due.end());
    for (const auto& [deadline, id] : due) {
        std::shared_ptr<std::function<void()>> fn;
        {
            std::lock_guard lock(impl_->mutex);
            auto it = impl_->timers.find(id);
            if (it == impl_->timers.end()) continue;
            fn = it->second.fn;
            if (it->second.repeat > Clock::duration::zero())
                it->second.deadline += it->second.repeat;
            else
                impl_->timers.erase(it);
        }
        if (*fn) (*fn)();
        ran = true;
    }

    if (externalReady) {
        external->dispatch();
        impl_->externalRan = true;
        ran = true;
    }
    return ran;
}

}  // namespace talvor
