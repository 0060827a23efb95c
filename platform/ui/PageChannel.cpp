/*
 * Carries traffic between a web view's pages and the game through one shared State per channel.
 * Page messages and requests are checked, repaired and queued in `waiting`, then handed to the
 * delegate on a later main run-loop turn by drain(). Each item and evaluation records the page
 * counter, so pageChanged() and close() can end what belongs to an earlier page through endPage().
 * Open requests sit in a process-wide, mutex-guarded map that refers to their channel weakly,
 * which lets answer() run on any thread while the settle itself is posted to the main loop.
 */
#include "platform/ui/PageChannel.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Utf8.h"
#include "platform/runtime/Backend.h"
#include "platform/ui/WebView.h"
#include "platform/ui/WebViewBackend.h"

namespace talvor {

namespace {

// Requests and evaluations of every web view share one sequence: an id names one thing only.
std::atomic<std::int64_t> lastId{0};

// Pre-increment on a counter starting at 0 makes the first id 1, so 0 is never issued;
// pageRequested and oldestPendingEvaluation use 0 to mean none.
std::int64_t nextId() {
    return ++lastId;
}

// One rule for lone surrogates from a page, wherever they come: each becomes U+FFFD. In JSON
// (request arguments, evaluation results) the engine writes one as an escape ("\ud800"), which
// is made "\ufffd" here; a pair of escapes stays as it is.
std::string repairSurrogateEscapes(std::string_view json) {
    if (json.find("\\u") == std::string_view::npos) return std::string(json);
    auto unitAt = [&](std::size_t i, unsigned& unit) {
        if (i + 6 > json.size() || json[i] != '\\' || json[i + 1] != 'u') return false;
        unit = 0;
        for (std::size_t k = i + 2; k < i + 6; ++k) {
            const char c = json[k];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return false;
            unit = unit * 16 + static_cast<unsigned>(digit);
        }
        return true;
    };
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size();) {
        if (json[i] != '\\') {
            out += json[i++];
            continue;
        }
        unsigned unit = 0, low = 0;
        if (!unitAt(i, unit)) {  // another escape, whole
            out.append(json.substr(i, 2));
            i += 2;
            continue;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF && unitAt(i + 6, low) && low >= 0xDC00 &&
            low <= 0xDFFF) {
            out.append(json.substr(i, 12));
            i += 12;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            out += "\\ufffd";
            i += 6;
        } else {
            out.append(json.substr(i, 6));
            i += 6;
        }
    }
    return out;
}

// Only a lowercase scheme prefix matches.
bool isWebAddress(std::string_view url) {
    return url.starts_with("http://") || url.starts_with("https://");
}

}  // namespace

// Held behind a shared_ptr so posted work and open requests can refer to it weakly and find it
// gone once the channel is destroyed.
struct PageChannel::State {
    struct Item {
        std::int64_t requestId;  // 0: a message
        std::string name;
        std::string text;
        std::string pageURL;
        // The page number the item was sent from; drain drops the item if the channel has moved on
        // since.
        std::uint64_t page;
    };
    struct Evaluation {
        std::int64_t id;
        std::uint64_t page;
        EvaluationDone done;
    };

    WebView* view;
    PageChannelDelegate* delegate = nullptr;
    bool closed = false;
    // Incremented by pageChanged; anything recorded with an older number is ended or dropped.
    std::uint64_t page = 0;  // counts the pages that came on screen
    std::deque<Item> waiting;
    // Counts since the last drain, reported in its log line and then reset.
    std::size_t droppedMessages = 0;
    std::size_t droppedRequests = 0;
    // True while a posted drain has not run yet, so a burst of enqueues posts a single drain.
    bool drainPosted = false;
    std::deque<Evaluation> evaluations;  // oldest first

    explicit State(WebView* v) : view(v) {}

    // A page is on screen while the view's current item index is not negative.
    bool hears(std::string_view pageURL, bool mainFrame) const {
        return !closed && view && mainFrame && isWebAddress(pageURL) &&
               view->currentItemIndex() >= 0;
    }

    // Queues for the main thread; false (and counted) when the queue is full.
    bool enqueue(const std::shared_ptr<State>& self, Item item) {
        // A full queue still posts a drain, so the dropped count is logged on the next turn.
        if (waiting.size() >= kMaxWaiting) {
            ++(item.requestId ? droppedRequests : droppedMessages);
            postDrain(self);
            return false;
        }
        waiting.push_back(std::move(item));
        postDrain(self);
        return true;
    }

    void postDrain(const std::shared_ptr<State>& self) {
        if (drainPosted) return;
        drainPosted = true;
        // Held weakly: if the channel is destroyed before the turn comes, the posted drain does
        // nothing.
        std::weak_ptr<State> weak = self;
        RunLoop::main().perform([weak] {
            if (auto s = weak.lock()) s->drain();
        });
    }

    // "3 page messages and 1 page request", as many as were dropped of each.
    std::string droppedText() const {
        auto count = [](std::size_t n, const char* one) {
            return std::to_string(n) + " page " + one + (n == 1 ? "" : "s");
        };
        if (!droppedRequests) return count(droppedMessages, "message");
        if (!droppedMessages) return count(droppedRequests, "request");
        return count(droppedMessages, "message") + " and " + count(droppedRequests, "request");
    }

    void drain() {
        // Cleared first, so an enqueue made from a delegate call below posts a fresh drain.
        drainPosted = false;
        if (droppedMessages || droppedRequests) {
            logLine("web view: " + droppedText() + " dropped, " + std::to_string(kMaxWaiting) +
                    " were waiting");
            droppedMessages = droppedRequests = 0;
        }
        // The delegate may close the browser or change the page: each item looks again.
        while (!waiting.empty()) {
            Item item = std::move(waiting.front());
            waiting.pop_front();
            // Items of an earlier page, and every item once closed or once the view is gone, are
            // discarded without reaching the delegate.
            if (closed || !view || item.page != page) continue;
            // With no delegate set, items are consumed and lost rather than kept.
            if (!delegate) continue;
            if (item.requestId)
                delegate->pageChannel_didReceiveRequest(view, item.requestId, item.name, item.text,
                                                        item.pageURL);
            else
                delegate->pageChannel_didReceiveMessage(view, item.text, item.pageURL);
        }
    }

    // Ends what belongs to the pages before `page` (all of them when closed).
    void endPage(const std::string& reason);
};

namespace {

// The open requests of every web view, answerable from any thread.
struct Requests {
    struct Open {
        std::weak_ptr<PageChannel::State> channel;
        std::uint64_t page;
        bool answered = false;
    };
    std::mutex mutex;
    std::map<std::int64_t, Open> open;
};

Requests& requests() {
    static auto* r = new Requests;
    return *r;
}

void settleInPage(const std::shared_ptr<PageChannel::State>& s, std::int64_t id, bool success,
                  const std::string& text) {
    if (!s->view) return;
    Backend::get<WebViewBackend>().settleRequest(*s->view, id, success, text);
}

}  // namespace

// Open requests that ended are collected under the map's lock, and the page is told outside it in
// one backend call. Entries whose channel was already destroyed are erased without settling. Ended
// evaluations are moved out the same way, and each done callback is posted to a later turn with
// `reason` as its error, so none runs inside pageChanged or close.
void PageChannel::State::endPage(const std::string& reason) {
    std::vector<std::pair<std::int64_t, std::shared_ptr<State>>> ended;
    {
        auto& r = requests();
        std::lock_guard lock(r.mutex);
        for (auto it = r.open.begin(); it != r.open.end();) {
            auto channel = it->second.channel.lock();
            // An entry ends when its channel is gone, or when it belongs to this channel and
            // either the channel is closed or the entry was opened on a different page number.
            if (!channel || (channel.get() == this && (closed || it->second.page != page))) {
                if (channel) ended.emplace_back(it->first, std::move(channel));
                it = r.open.erase(it);
            } else {
                ++it;
            }
        }
    }
    // In one step for this view: a page may hold a thousand open requests.
    std::vector<std::int64_t> ids;
    ids.reserve(ended.size());
    for (const auto& entry : ended)
        ids.push_back(entry.first);
    // Skipped when the view was cleared, as in the destructor; the entries are still erased.
    if (!ids.empty() && view)
        Backend::get<WebViewBackend>().settleRequests(*view, ids, false, reason);

    std::deque<Evaluation> finished;
    for (auto it = evaluations.begin(); it != evaluations.end();) {
        // Since pageChanged increments page before this runs, every evaluation started earlier
        // carries the old number and is finished here.
        if (closed || it->page != page) {
            finished.push_back(std::move(*it));
            it = evaluations.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& e : finished) {
        RunLoop::main().perform([e = std::move(e), reason] {
            if (e.done) e.done(e.id, std::nullopt, reason);
        });
    }
}

PageChannel::PageChannel(WebView& view) : state_(std::make_shared<State>(&view)) {}

// close() ends what is still open while the view is known; clearing view afterwards makes any copy
// of the state still held by posted work skip the backend.
PageChannel::~PageChannel() {
    close();
    state_->view = nullptr;
}

PageChannelDelegate* PageChannel::delegate() const {
    return state_->delegate;
}

void PageChannel::setDelegate(PageChannelDelegate* delegate) {
    state_->delegate = delegate;
}

// The id comes from the shared sequence, so a refused evaluation's id never matches a real one.
std::int64_t PageChannel::refuseEvaluation(EvaluationDone done, std::string error) {
    const std::int64_t id = nextId();
    RunLoop::main().perform([id, done = std::move(done), error = std::move(error)] {
        if (done) done(id, std::nullopt, error);
    });
    return id;
}

std::int64_t PageChannel::evaluate(const std::optional<std::string>& script, EvaluationDone done) {
    auto s = state_;
    // The checks run in order: closed browser, absent script, then no page on screen; the first
    // that applies gives the error.
    if (s->closed || !s->view) return refuseEvaluation(std::move(done), "the browser is closed");
    if (!script) return refuseEvaluation(std::move(done), "the script is absent or not UTF-8");
    if (s->view->currentItemIndex() < 0)
        return refuseEvaluation(std::move(done), "no page is on screen");
    const std::int64_t id = nextId();
    // Recorded before the backend is asked, so a result reported even from within that call finds
    // the entry; its page number lets endPage finish it if the page changes first.
    s->evaluations.push_back({id, s->page, std::move(done)});
    Backend::get<WebViewBackend>().evaluate(*s->view, id, *script);
    return id;
}

bool PageChannel::evaluationFinished(std::int64_t evaluationId,
                                     std::optional<std::string> resultJson,
                                     std::optional<std::string> error) {
    auto& list = state_->evaluations;
    // An id already finished by endPage, or never issued here, is not found, and the call returns
    // false.
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const State::Evaluation& e) { return e.id == evaluationId; });
    if (it == list.end()) return false;
    State::Evaluation e = std::move(*it);
    list.erase(it);
    bool valid = true;
    if (resultJson) resultJson = repairSurrogateEscapes(*resultJson);
    // A result that is not one JSON value becomes an error and makes the call return false; no
    // result keeps the page's error, repaired to UTF-8, or an empty one when absent; a valid
    // result drops any error, so done sees exactly one of the two.
    if (resultJson && !isJsonValue(*resultJson)) {
        resultJson.reset();
        error = "the result is not JSON";
        valid = false;
    } else if (!resultJson) {
        error = repairUtf8(error.value_or(std::string()));
    } else {
        error.reset();
    }
    RunLoop::main().perform(
        [e = std::move(e), resultJson = std::move(resultJson), error = std::move(error)] {
            if (e.done) e.done(e.id, resultJson, error);
        });
    return valid;
}

std::int64_t PageChannel::oldestPendingEvaluation() const {
    // The front is the oldest because evaluations are appended as they start.
    return state_->evaluations.empty() ? 0 : state_->evaluations.front().id;
}

bool PageChannel::answer(std::int64_t requestId, bool success, std::string_view json) {
    // A failure's text may be any message, so only a success is checked as JSON; failure text is
    // repaired to UTF-8 instead.
    if (success && !isJsonValue(json)) return false;
    std::string text = success ? std::string(json) : repairUtf8(json);
    auto& r = requests();
    std::lock_guard lock(r.mutex);
    auto it = r.open.find(requestId);
    // The answered flag makes a second answer for the same id fail at once, before the first is
    // delivered; the entry stays until the posted turn, so endPage can still end it.
    if (it == r.open.end() || it->second.answered) return false;
    it->second.answered = true;
    // Posted under the lock: answers reach the page in the order they were accepted.
    RunLoop::main().perform([requestId, success, text = std::move(text)] {
        std::shared_ptr<State> channel;
        std::uint64_t page = 0;
        {
            auto& r = requests();
            std::lock_guard lock(r.mutex);
            auto it = r.open.find(requestId);
            if (it == r.open.end()) return;  // the page went away in between
            channel = it->second.channel.lock();
            page = it->second.page;
            r.open.erase(it);
        }
        // The answer is dropped if by now the channel is destroyed, closed or on a newer page.
        if (!channel || channel->closed || channel->page != page) return;
        settleInPage(channel, requestId, success, text);
    });
    return true;
}

bool PageChannel::pagePosted(std::string_view text, std::string_view pageURL, bool mainFrame) {
    auto s = state_;
    if (!s->hears(pageURL, mainFrame)) return false;
    // The limit applies after repair, since a single bad byte may become the three bytes of
    // U+FFFD.
    std::string repaired = repairUtf8(text);
    if (repaired.size() > kMaxTextBytes) {
        logLine("web view: a page message of " + std::to_string(repaired.size()) +
                " bytes dropped, at most " + std::to_string(kMaxTextBytes) + " are taken");
        return false;
    }
    return s->enqueue(s, {0, {}, std::move(repaired), std::string(pageURL), s->page});
}

std::int64_t PageChannel::pageRequested(std::string_view name, std::string_view argumentsJson,
                                        std::string_view pageURL, bool mainFrame) {
    auto s = state_;
    if (!s->hears(pageURL, mainFrame)) return 0;
    std::string repairedName = repairUtf8(name);
    // The limit counts the repaired name plus the arguments as received, before their surrogate
    // repair.
    if (repairedName.size() + argumentsJson.size() > kMaxTextBytes) {
        logLine("web view: a page request of " +
                std::to_string(repairedName.size() + argumentsJson.size()) +
                " bytes dropped, at most " + std::to_string(kMaxTextBytes) + " are taken");
        return 0;
    }
    const std::string repairedArguments = repairSurrogateEscapes(argumentsJson);
    const auto arguments = json::parse(repairedArguments);
    // Arguments that do not parse, or that parse to anything but an array, are refused with 0
    // before an id is spent.
    if (!arguments || !arguments->isArray()) return 0;
    const std::int64_t id = nextId();
    {
        auto& r = requests();
        std::lock_guard lock(r.mutex);
        // Registered before the delegate can see the id, so an answer from any thread finds it.
        r.open.emplace(id, Requests::Open{s, s->page});
    }
    // On a full queue the id is still returned, the open entry is removed so answer() fails for
    // it, and the page hears a failure on a later turn unless the channel is gone by then.
    if (!s->enqueue(
            s, {id, std::move(repairedName), repairedArguments, std::string(pageURL), s->page})) {
        {
            auto& r = requests();
            std::lock_guard lock(r.mutex);
            r.open.erase(id);
        }
        std::weak_ptr<State> weak = s;
        RunLoop::main().perform([weak, id] {
            if (auto s = weak.lock()) settleInPage(s, id, false, "too many messages are waiting");
        });
    }
    return id;
}

void PageChannel::pageChanged() {
    auto s = state_;
    if (s->closed) return;
    // Incremented before endPage so everything recorded with the old number ends; waiting items
    // stay queued, and drain drops them by their page number.
    ++s->page;
    s->endPage("the page went away");
}

void PageChannel::close() {
    auto s = state_;
    if (s->closed) return;
    s->closed = true;
    // Cleared at once, since drain would discard them anyway once closed is set.
    s->waiting.clear();
    s->endPage("the browser closed");
}

bool PageChannel::isClosed() const {
    return state_->closed;
}

std::string PageChannel::utf8FromUtf16(std::u16string_view text) {
    return utf8::fromUtf16(text);
}

std::string PageChannel::repairUtf8(std::string_view bytes) {
    return utf8::repair(bytes);
}

std::optional<std::string> PageChannel::originOf(std::string_view pageURL) {
    const auto url = URL::URLWithString(pageURL);
    if (!url) return std::nullopt;
    std::string scheme = url->scheme();
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https") return std::nullopt;
    // The authority: after "//", up to the path, query or fragment; without user information.
    std::string_view rest = pageURL.substr(scheme.size() + 1);
    if (!rest.starts_with("//")) return std::nullopt;
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    // The port follows the last colon after the host (an IPv6 host is in brackets).
    std::string_view host = authority, port;
    const auto bracket = authority.rfind(']');
    const auto colon = authority.rfind(':');
    // A colon before the closing bracket belongs to an IPv6 host: "[::1]" stays whole,
    // "[::1]:8080" splits at the last colon.
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    // An empty port after a trailing colon passes and gives no port; any non-digit fails.
    if (host.empty() || port.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // Leading zeros are trimmed but one digit is kept, so "0443" becomes "443" and "000" becomes
    // "0".
    while (port.size() > 1 && port.front() == '0')
        port.remove_prefix(1);
    // The length test comes first, so stoi never sees a number too long for int; "99999" passes it
    // and fails the range test.
    if (port.size() > 5 || (!port.empty() && std::stoi(std::string(port)) > 65535))
        return std::nullopt;
    if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443")) port = {};
    std::string origin = scheme + "://";
    for (char c : host)
        origin += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!port.empty()) origin += ":" + std::string(port);
    return origin;
}

// Example: "1, 2" wraps to "[1, 2]" with two elements and fails; an empty text wraps to "[]" with
// none and fails; "true" gives one element and passes.
bool PageChannel::isJsonValue(std::string_view text) {
    // The parser takes arrays and objects only: one value inside brackets is one value.
    std::string wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped += '[';
    wrapped += text;
    wrapped += ']';
    const auto parsed = json::parse(wrapped);
    return parsed && parsed->isArray() && parsed->array()->size() == 1;
}

}  // namespace talvor
