/*
 * Feeds command lines, from the built-in tour, a script or an interactive standard input, to the
 * registered commands one at a time and ends the application when they run out. startShell picks
 * the source, runs the registered startup steps in their order, then postStep queues step on the
 * main dispatch queue. Each step runs one line through runLine, which splits it, looks the command
 * up under the registry mutex and runs it, then queues the next step. A command can set a hold
 * through holdUntil, and step polls it on a 5 ms timer until it is ready or its deadline passes.
 * Every parse error, unknown command, usage failure, exception, timeout or unreadable script sets
 * failed, so finish ends with status 1 instead of 0.
 */
#include "game/Shell.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>
#include <sstream>

#include "game/Registry.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Application.h"

namespace game {
namespace {

using namespace std::chrono_literals;

// A pending wait: no further line runs until ready returns true or the deadline passes; what names
// it in the timeout message.
struct Hold {
    std::function<bool()> ready;
    talvor::Clock::time_point deadline;
    std::string what;
};

struct Shell {
    std::deque<std::string> lines;
    bool interactive = false;
    // Starts true because the tour and scripts load every line up front; only interactive mode
    // sets it false, until standard input ends or quit is typed.
    bool inputEnded = true;  // no more lines will come
    bool failed = false;
    bool finished = false;
    // Keeps at most one step queued or timed at a time: postStep checks it and step clears it on
    // entry.
    bool stepPosted = false;
    std::optional<Hold> hold;
    std::string partial;  // interactive input not yet ended by a line break
    talvor::RunLoop::SourceId stdinSource = 0;
};

Shell& shell() {
    // Made on first call and never freed; every function reaches the same state through this
    // accessor.
    static auto* s = new Shell;
    return *s;
}

// Splits a command line into words: blanks separate, double quotes group (with backslash
// escapes), single quotes group literally.
bool tokenize(const std::string& line, Args& out, std::string& error) {
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t') {
            // A quote does not start a new word, so ab"c d" is the single word abc d, and ""
            // yields an empty word.
            if (inWord) out.push_back(std::move(word)), word.clear(), inWord = false;
        } else if (c == '"' || c == '\'') {
            inWord = true;
            const char q = c;
            for (++i; i < line.size() && line[i] != q; ++i) {
                // Inside double quotes a backslash escapes only a double quote or another
                // backslash: "a \"b\"" gives a "b", while "c\d" keeps c\d.
                if (q == '"' && line[i] == '\\' && i + 1 < line.size() &&
                    (line[i + 1] == '"' || line[i + 1] == '\\'))
                    ++i;
                word += line[i];
            }
            // The inner loop ran off the end without meeting the closing quote.
            if (i >= line.size()) {
                error = "unterminated quote";
                return false;
            }
        } else {
            inWord = true;
            word += c;
        }
    }
    if (inWord) out.push_back(std::move(word));
    return true;
}

// Runs once: later calls return at once, and the stdin source is removed before the application is
// asked to terminate.
void finish() {
    auto& s = shell();
    if (s.finished) return;
    s.finished = true;
    if (s.stdinSource) talvor::RunLoop::main().removeSource(s.stdinSource);
    talvor::Application::shared().terminate(s.failed ? 1 : 0);
}

void prompt() {
    if (shell().interactive && !shell().finished) {
        std::fputs("game> ", stdout);
        std::fflush(stdout);
    }
}

// Trims blanks and carriage returns, skips empty and # lines, and echoes the rest with "> "
// outside interactive mode so the transcript shows what ran.
void runLine(const std::string& raw) {
    auto& s = shell();
    auto begin = raw.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return;
    auto end = raw.find_last_not_of(" \t\r");
    const std::string line = raw.substr(begin, end - begin + 1);
    if (line[0] == '#') return;
    if (!s.interactive) print("> " + line);

    Args words;
    std::string error;
    if (!tokenize(line, words, error)) {
        print("error: " + error);
        s.failed = true;
        return;
    }
    // The trimmed line starts with a non-blank, so tokenize gave at least one word.
    const std::string name = words.front();
    words.erase(words.begin());
    // Drops the queued lines and marks input ended; the step posted after this line then sees
    // nothing left and calls finish.
    if (name == "quit" || name == "exit") {
        s.lines.clear();
        s.inputEnded = true;
        return;
    }
    // The command is copied out and run after the lock is released, because help locks the same
    // non-recursive mutex again.
    Command command;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.commands.find(name);
        if (it == r.commands.end()) {
            print("unknown command: " + name + " (try help)");
            s.failed = true;
            return;
        }
        command = it->second;
    }
    try {
        // A false return means bad arguments: the usage line is printed and the run counts as
        // failed.
        if (!command.run(words)) {
            print("usage: " + command.name + (command.usage.empty() ? "" : " " + command.usage));
            s.failed = true;
        }
    } catch (const std::exception& e) {
        print("error: " + command.name + ": " + e.what());
        s.failed = true;
    }
}

void postStep();

// One command per turn of the main loop, so that work the platform queues on the main thread
// (timers, deliveries) runs between commands as it would between frames.
void step() {
    auto& s = shell();
    // Cleared first so that postStep can queue the next step.
    s.stepPosted = false;
    if (s.finished) return;
    if (s.hold) {
        if (s.hold->ready()) {
            s.hold.reset();
        } else if (talvor::Clock::now() >= s.hold->deadline) {
            print("wait: timed out for " + s.hold->what);
            s.failed = true;
            s.hold.reset();
        } else {
            s.stepPosted = true;
            // Re-polls through a 5 ms timer, leaving the main loop free for the work that makes
            // the hold ready.
            talvor::RunLoop::main().addTimer(5ms, step);
            return;
        }
    }
    if (s.lines.empty()) {
        if (s.inputEnded)
            finish();
        else
            prompt();
        return;
    }
    auto line = std::move(s.lines.front());
    s.lines.pop_front();
    runLine(line);
    // A hold set by the command just run is seen at the start of the next step.
    postStep();
}

void postStep() {
    auto& s = shell();
    // Does nothing while a step is already pending or after finish.
    if (s.stepPosted || s.finished) return;
    s.stepPosted = true;
    talvor::DispatchQueue::main().async(step);
}

void onStdinReadable() {
    auto& s = shell();
    char buf[4096];
    const auto n = ::read(STDIN_FILENO, buf, sizeof buf);
    // An interrupted read is skipped; the source fires again while input is readable.
    if (n < 0 && errno == EINTR) return;
    // End of input or a read error: the source is removed and an unterminated last line still runs
    // as a command.
    if (n <= 0) {
        talvor::RunLoop::main().removeSource(s.stdinSource);
        s.stdinSource = 0;
        if (!s.partial.empty()) s.lines.push_back(std::move(s.partial));
        s.partial.clear();
        s.inputEnded = true;
        postStep();
        return;
    }
    s.partial.append(buf, static_cast<std::size_t>(n));
    bool added = false;
    std::size_t nl;
    // Splits off each complete line: reading "help\nec" queues help and keeps ec until the next
    // read; a trailing \r is trimmed later by runLine.
    while ((nl = s.partial.find('\n')) != std::string::npos) {
        s.lines.push_back(s.partial.substr(0, nl));
        s.partial.erase(0, nl + 1);
        added = true;
    }
    if (added) postStep();
}

void loadLines(std::istream& in) {
    std::string line;
    while (std::getline(in, line))
        shell().lines.push_back(line);
}

// Copies the tour under the lock; stable_sort keeps registration order among equal orders, and
// each family's lines follow an echo header.
void loadTour() {
    auto& r = registry();
    std::vector<TourStep> steps;
    {
        std::lock_guard lock(r.mutex);
        steps = r.tour;
    }
    std::stable_sort(steps.begin(), steps.end(),
                     [](const TourStep& a, const TourStep& b) { return a.order < b.order; });
    for (const auto& st : steps) {
        shell().lines.push_back("echo == tour: " + st.family + " ==");
        for (const auto& l : st.lines)
            shell().lines.push_back(l);
    }
    shell().lines.push_back("echo == tour finished ==");
}

void usage() {
    print(
        "usage: GameHost [--desktop] [--script FILE | --interactive]   (FILE \"-\" reads standard "
        "input)");
}

}  // namespace

// Replaces any hold already set; the deadline counts from this call.
void holdUntil(std::function<bool()> ready, std::chrono::milliseconds timeout, std::string what) {
    shell().hold = Hold{std::move(ready), talvor::Clock::now() + timeout, std::move(what)};
}

void startShell(int argc, char** argv) {
    auto& s = shell();
    // Skips argv[0]; min keeps argc 0 from reading past argv.
    Args args(argv + std::min(argc, 1), argv + argc);
    if (args.empty()) {
        loadTour();
    } else if (args[0] == "--script" && args.size() == 2) {
        if (args[1] == "-") {
            loadLines(std::cin);
        } else {
            std::ifstream file(args[1]);
            if (!file) {
                print("cannot read script " + args[1]);
                s.failed = true;
                // An unreadable script ends the run before any startup step runs.
                finish();
                return;
            }
            loadLines(file);
        }
    } else if (args[0] == "--interactive" && args.size() == 1) {
        s.interactive = true;
        s.inputEnded = false;
    } else {
        usage();
        s.failed = true;
        finish();
        return;
    }

    // Startup steps are copied under the lock and stable-sorted by order, so order 100 runs before
    // 200.
    std::vector<std::pair<int, std::function<void()>>> startup;
    {
        std::lock_guard lock(registry().mutex);
        startup = registry().startup;
    }
    std::stable_sort(startup.begin(), startup.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [order, fn] : startup)
        fn();

    if (s.interactive) {
        print("type help for the commands, quit to leave");
        // Standard input is watched only after the startup steps have run.
        s.stdinSource = talvor::RunLoop::main().addReadSource(STDIN_FILENO, onStdinReadable);
    }
    // The first command runs on a later turn of the main loop, not inside startShell.
    postStep();
}

}  // namespace game
