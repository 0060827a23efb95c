/*
 * Keeps the process-wide registry of commands, tour lines and startup steps, which command files
 * fill under its mutex while they load. It also holds the helpers commands share: argument
 * reading, whole-line output, callback counts and text quoting. Output and callback counts share
 * one mutex. A callback line is therefore written, flushed and added to the transcript before its
 * count grows where callbackCount can see it. The registry, that mutex and the count map are
 * allocated on first use and never freed, so they exist whenever a static initialiser first calls
 * in.
 */
#include "game/Commands.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "game/Registry.h"
#include "game/Transcript.h"

namespace game {

Registry& registry() {
    static Registry* r = new Registry;  // filled by static initialisers of every command file
    return *r;
}

void registerCommand(Command command) {
    std::lock_guard lock(registry().mutex);
    auto name = command.name;
    // The name is copied before the move empties the command; an existing entry of that name is
    // overwritten.
    registry().commands[name] = std::move(command);
}

void registerTour(int order, std::string family, std::vector<std::string> lines) {
    std::lock_guard lock(registry().mutex);
    registry().tour.push_back({order, std::move(family), std::move(lines)});
}

void registerStartup(int order, std::function<void()> step) {
    std::lock_guard lock(registry().mutex);
    registry().startup.emplace_back(order, std::move(step));
}

// The returned pointer is into `args` itself and is valid only while that vector and its string
// stay unchanged.
const char* arg(const Args& args, std::size_t i) {
    if (i >= args.size()) return "";
    if (args[i] == "NULL") return nullptr;
    return args[i].c_str();
}

// The whole argument must parse: "12" gives 12, while "12x" (end at 'x') and "" (end at the start)
// give `fallback`.
double numberArg(const Args& args, std::size_t i, double fallback) {
    if (i >= args.size()) return fallback;
    char* end = nullptr;
    double v = std::strtod(args[i].c_str(), &end);
    return end && *end == '\0' && end != args[i].c_str() ? v : fallback;
}

namespace {
std::mutex& outputMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::map<std::string, int, std::less<>>& counts() {
    static auto* c = new std::map<std::string, int, std::less<>>;
    return *c;
}
}  // namespace

void print(std::string_view line) {
    std::string out(line);
    out += '\n';
    std::lock_guard lock(outputMutex());
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    transcriptAppend(line);
}

bool onMainThread() {
    // On Linux the main thread's thread id equals the process id; every other thread's id differs.
    return ::syscall(SYS_gettid) == ::getpid();
}

void printCallback(std::string_view name, std::initializer_list<std::string> args) {
    std::string line = "<- ";
    line += name;
    line += '(';
    bool first = true;
    for (const auto& a : args) {
        if (!first) line += ", ";
        line += a;
        first = false;
    }
    line += onMainThread() ? ") [main thread]" : ") [other thread]";
    line += '\n';
    // Counted only once the line is out: a `wait` that sees the count may let the run end at
    // once, and the exit must not overtake the line it waited for.
    std::lock_guard lock(outputMutex());
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    // Drops the newline so the transcript gets the same bare line that print passes it.
    line.pop_back();
    transcriptAppend(line);
    ++counts()[std::string(name)];
}

int callbackCount(std::string_view name) {
    std::lock_guard lock(outputMutex());
    auto it = counts().find(name);
    return it == counts().end() ? 0 : it->second;
}

// Only newline, backslash and other control octets are escaped (a tab becomes \x09); double quotes
// and octets of 0x80 and up pass through unchanged.
std::string quote(const char* text) {
    if (!text) return "NULL";
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Masks only the first "token" key, and only when blanks, a colon, blanks and an opening quote
// follow it; any other shape returns the text unchanged. The value ends at the next quote, so
// {"token": "abc"} keeps both quotes around "<secret 3 chars #…>".
std::string maskToken(std::string_view json) {
    const std::string_view key = "\"token\"";
    auto at = json.find(key);
    if (at == std::string_view::npos) return std::string(json);
    auto start = at + key.size();
    auto skipBlanks = [&] {
        while (start < json.size() && (json[start] == ' ' || json[start] == '\t'))
            ++start;
    };
    skipBlanks();
    if (start >= json.size() || json[start] != ':') return std::string(json);
    ++start;
    skipBlanks();
    if (start >= json.size() || json[start] != '"') return std::string(json);
    ++start;
    auto end = json.find('"', start);
    if (end == std::string_view::npos) return std::string(json);
    const auto token = json.substr(start, end - start);
    std::uint32_t hash = 2166136261u;  // FNV-1a: a fingerprint to tell tokens apart, not a secret
    for (unsigned char c : token)
        hash = (hash ^ c) * 16777619u;
    char buf[64];
    // Fits in 64 octets: the fixed text plus at most 20 digits for the length and 8 hex digits.
    std::snprintf(buf, sizeof buf, "<secret %zu chars #%08x>", token.size(), hash);
    return std::string(json.substr(0, start)) + buf + std::string(json.substr(end));
}

}  // namespace game
