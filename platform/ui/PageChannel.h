// The page channel of a web view: what its pages and the game say to each other. The page posts
// messages and calls requests that the game answers later; the game evaluates scripts in the
// page on screen and hears their result. The backend carries each to and from the real page (the
// headless driver plays the page), the model decides what is accepted and keeps the order.
//
// - Only the main frame of an http or https page is heard. A message or request carries that
//   page's address as the page had it; what was sent by a page no longer on screen is dropped.
// - Text from the page is repaired to UTF-8: ill-formed sequences and lone surrogates become
//   U+FFFD, in messages, names, request arguments and evaluation results alike (a lone surrogate
//   escaped in JSON becomes the escape of U+FFFD) and may be at most kMaxTextBytes; at most
//   kMaxWaiting items wait for the main thread, the newest beyond that are dropped and counted in
//   one log line. The page is never held up.
// - Messages, requests, answers and evaluation results are delivered in the order they were sent.
// - Nothing the page sends is run, used as a path or an address, or logged.
//
// Main thread only, except answer().
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace talvor {

class WebView;

// The game's side of the channel. Held by plain pointer: clear it before it goes.
class PageChannelDelegate {
  public:
    virtual ~PageChannelDelegate() = default;
    virtual void pageChannel_didReceiveMessage(WebView* webView, const std::string& text,
                                               const std::string& pageURL) {
        (void)webView;
        (void)text;
        (void)pageURL;
    }
    // Answer it with PageChannel::answer (any thread, any time); unanswered, it is rejected when
    // the page goes away.
    virtual void pageChannel_didReceiveRequest(WebView* webView, std::int64_t requestId,
                                               const std::string& name,
                                               const std::string& argumentsJson,
                                               const std::string& pageURL) {
        (void)webView;
        (void)requestId;
        (void)name;
        (void)argumentsJson;
        (void)pageURL;
    }
};

class PageChannel {
  public:
    static constexpr std::size_t kMaxTextBytes = 1024 * 1024;
    static constexpr std::size_t kMaxWaiting = 1000;

    // Exactly one of resultJson and error is set.
    using EvaluationDone =
        std::function<void(std::int64_t evaluationId, const std::optional<std::string>& resultJson,
                           const std::optional<std::string>& error)>;

    explicit PageChannel(WebView& view);
    ~PageChannel();
    PageChannel(const PageChannel&) = delete;
    PageChannel& operator=(const PageChannel&) = delete;

    PageChannelDelegate* delegate() const;
    void setDelegate(PageChannelDelegate* delegate);

    // --- The game's side.

    // Runs `script` in the page on screen; `done` is called once, on a later turn of the main
    // run loop, with the result as JSON or an error (no page, a script that is absent or not
    // UTF-8, the page threw, went away or the browser closed). Returns the evaluation's id.
    std::int64_t evaluate(const std::optional<std::string>& script, EvaluationDone done);
    // The same where there is no web view at all: `done` hears `error` on a later turn.
    static std::int64_t refuseEvaluation(EvaluationDone done, std::string error);

    // Settles an open request of any web view: success with `json` (one JSON value, which the
    // page's promise resolves with), or failure with `json` as the page's Error's message (any
    // text). False for an unknown, already answered or finished id, or a success whose text is
    // not one JSON value. Any thread; the page hears it on the main thread, in the order of the
    // answers.
    static bool answer(std::int64_t requestId, bool success, std::string_view json);

    // --- The page's side (the backend or the headless driver).

    // The page posted `text` (UTF-8 as the engine gives it; repaired here). False when it was
    // not accepted (not the main frame, not http or https, not the page on screen, too large,
    // too many waiting).
    bool pagePosted(std::string_view text, std::string_view pageURL, bool mainFrame);
    // The page called request `name` with `argumentsJson` (a JSON array). Returns the request's
    // id, or 0 when it was not accepted (as for messages, or arguments that are not an array);
    // a request refused after its id was given (the queue was full) is rejected at once.
    std::int64_t pageRequested(std::string_view name, std::string_view argumentsJson,
                               std::string_view pageURL, bool mainFrame);
    // The page's answer to an evaluation: its value as JSON, or the error it ended with. False
    // for an evaluation that is not waiting or a result that is not one JSON value (which
    // finishes it with an error).
    bool evaluationFinished(std::int64_t evaluationId, std::optional<std::string> resultJson,
                            std::optional<std::string> error);
    // The oldest evaluation the page has not answered, or 0.
    std::int64_t oldestPendingEvaluation() const;

    // --- The web view's side.

    // A new page is on screen: requests and evaluations of the page before end (rejected, or
    // finished with an error), and its messages still waiting are dropped.
    void pageChanged();
    // The browser closed: the same, and nothing is heard from the pages any more.
    void close();
    bool isClosed() const;

    // UTF-16 from a page as UTF-8, unpaired surrogates replaced with U+FFFD.
    static std::string utf8FromUtf16(std::u16string_view text);
    // UTF-8 as an engine gives it, every ill-formed sequence (encoded surrogates included)
    // replaced with U+FFFD.
    static std::string repairUtf8(std::string_view bytes);
    // The origin of a page address ("https://shop.example:8443"): the scheme and host in lower
    // case and the port unless it is the scheme's default, which is all that identifies a page
    // (its path, query and fragment are the page's to change). Nothing for an address that is
    // not an absolute http or https address with a host.
    static std::optional<std::string> originOf(std::string_view pageURL);
    // Whether `text` is exactly one JSON value (of any kind).
    static bool isJsonValue(std::string_view text);

    // The channel's state, shared with the open requests that name it.
    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace talvor
