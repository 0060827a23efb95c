#include "game/Transcript.h"

#include <deque>
#include <mutex>
#include <string>

#include "platform/dispatch/Dispatch.h"
#include "platform/ui/TextView.h"

namespace game {
namespace {

constexpr std::size_t kShownLines = 200;

// Lines from any thread wait here for the main thread, which alone touches the view.
struct Feed {
    std::mutex mutex;
    std::deque<std::string> pending;
    bool flushPosted = false;
    std::shared_ptr<talvor::TextView> view;  // main thread only
};

Feed& feed() {
    static auto* f = new Feed;  // lines may still arrive from other threads during exit
    return *f;
}

void flush() {
    auto& f = feed();
    std::deque<std::string> lines;
    {
        std::lock_guard lock(f.mutex);
        if (!f.view) {
            f.flushPosted = false;  // kept until a view shows them
            return;
        }
        lines.swap(f.pending);
        f.flushPosted = false;
    }
    for (const auto& line : lines)
        f.view->appendLine(line);
}

}  // namespace

void transcriptAppend(std::string_view line) {
    auto& f = feed();
    {
        std::lock_guard lock(f.mutex);
        f.pending.emplace_back(line);
        while (f.pending.size() > kShownLines)
            f.pending.pop_front();
        if (f.flushPosted) return;
        f.flushPosted = true;
    }
    talvor::DispatchQueue::main().async(flush);
}

void showTranscriptIn(const std::shared_ptr<talvor::View>& view) {
    auto text = std::make_shared<talvor::TextView>(view->bounds());
    text->setFillsSuperview(true);
    text->setMaximumLines(kShownLines);
    // Whole 8-bit values, so a screenshot shows exactly these.
    text->setBackgroundColor({18 / 255.0, 20 / 255.0, 26 / 255.0, 1});
    text->setTextColor({216 / 255.0, 224 / 255.0, 230 / 255.0, 1});
    text->setFontSize(11);
    view->addSubview(text);
    {
        std::lock_guard lock(feed().mutex);
        feed().view = text;
    }
    flush();
}

}  // namespace game
