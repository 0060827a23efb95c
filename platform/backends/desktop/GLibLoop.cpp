#include "platform/backends/desktop/GLibLoop.h"

namespace talvor::desktop {

GLibLoop::GLibLoop(GMainContext* context) : context_(g_main_context_ref(context)) {
    g_main_context_acquire(context_);
    polled_.resize(8);
}

GLibLoop::~GLibLoop() {
    g_main_context_release(context_);
    g_main_context_unref(context_);
}

void GLibLoop::prepare(std::vector<pollfd>& fds, int& timeoutMs) {
    g_main_context_prepare(context_, &maxPriority_);
    gint timeout = -1;
    for (;;) {
        count_ = g_main_context_query(context_, maxPriority_, &timeout, polled_.data(),
                                      static_cast<gint>(polled_.size()));
        if (count_ <= static_cast<int>(polled_.size())) break;
        polled_.resize(static_cast<std::size_t>(count_));
    }
    for (int i = 0; i < count_; ++i)
        fds.push_back({polled_[i].fd, static_cast<short>(polled_[i].events), 0});
    if (timeout >= 0 && (timeoutMs < 0 || timeout < timeoutMs)) timeoutMs = timeout;
}

bool GLibLoop::check(std::span<const pollfd> fds) {
    for (int i = 0; i < count_ && static_cast<std::size_t>(i) < fds.size(); ++i)
        polled_[i].revents = static_cast<gushort>(fds[i].revents);
    return g_main_context_check(context_, maxPriority_, polled_.data(), count_);
}

// A nested iteration of the context between check() and here (a modal loop in the loop's own
// work) starts with a prepare, which drops the sources found ready; they are found again later.
void GLibLoop::dispatch() {
    g_main_context_dispatch(context_);
}

}  // namespace talvor::desktop
