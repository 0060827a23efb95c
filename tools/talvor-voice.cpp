// talvor-voice: converts voice messages outside the game.
//   talvor-voice encode IN OUT.amr    CAF recording, or headerless 8 kHz mono s16le PCM
//   talvor-voice decode IN.amr OUT.wav
//   talvor-voice --help
// "-" names standard input (IN) or standard output (OUT). Any failure prints one line naming the
// file and the reason and exits non-zero.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "plugin/audio/AmrConversion.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kFailure = 1;

int fail(const std::string& file, const std::string& reason) {
    std::fprintf(stderr, "talvor-voice: %s: %s\n", file.c_str(), reason.c_str());
    return kFailure;
}

constexpr const char* kUsage =
    "usage: talvor-voice encode IN OUT.amr | talvor-voice decode IN.amr OUT.wav\n"
    "  encode: a CAF recording, or headerless 8 kHz mono s16le PCM, to AMR-NB\n"
    "  decode: AMR-NB to a WAV file\n"
    "  \"-\" for IN or OUT is standard input or standard output\n";

int usage() {
    std::fputs(kUsage, stderr);
    return kUsageError;
}

const char* displayName(const char* path, const char* stream) {
    return std::strcmp(path, "-") == 0 ? stream : path;
}

// Everything `fd` holds up to its end. A regular file goes in one read into a buffer of its exact
// size (the conversions are whole-file anyway); a pipe grows the buffer as it comes.
std::optional<talvor::Data> readFd(int fd, std::string& reason) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    if (S_ISDIR(st.st_mode)) {
        reason = std::strerror(EISDIR);
        return std::nullopt;
    }
    const bool regular = S_ISREG(st.st_mode);
    talvor::Data data(regular ? static_cast<std::size_t>(st.st_size) : 64 * 1024);
    std::size_t done = 0;
    for (;;) {
        if (done == data.size()) {
            if (regular) break;  // the size fstat gave; a file growing meanwhile is not followed
            data.resize(data.size() * 2);
        }
        const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = std::strerror(errno);
            return std::nullopt;
        }
        if (n == 0) break;  // the end (or a file that shrank while reading)
        done += static_cast<std::size_t>(n);
    }
    data.resize(done);
    return data;
}

// A named input must be a regular file; "-" is standard input, whatever it is.
std::optional<talvor::Data> readAll(const char* path, std::string& reason) {
    if (std::strcmp(path, "-") == 0) return readFd(STDIN_FILENO, reason);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    std::optional<talvor::Data> data;
    if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        reason = "not a regular file";
    } else {
        data = readFd(fd, reason);
    }
    ::close(fd);
    return data;
}

bool writeFd(int fd, const talvor::Data& data, int& error) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool writeAll(const char* path, const talvor::Data& data, std::string& reason) {
    int error = 0;
    if (std::strcmp(path, "-") == 0) {
        if (writeFd(STDOUT_FILENO, data, error)) return true;
        reason = std::strerror(error);
        return false;
    }
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    writeFd(fd, data, error);
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0) return true;
    reason = std::strerror(error);
    if (regular) ::unlink(path);  // leave no truncated file behind (never a device)
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : kFailure;
    }
    if (argc != 4) return usage();
    const std::string command = argv[1];
    const bool encode = command == "encode";
    if (!encode && command != "decode") return usage();
    const char* inPath = argv[2];
    const char* outPath = argv[3];

    std::string reason;
    const auto input = readAll(inPath, reason);
    if (!input) return fail(displayName(inPath, "standard input"), reason);
    const auto output = encode ? CafToAmr(*input) : AmrToWave(*input);
    if (!output) {
        return fail(displayName(inPath, "standard input"),
                    encode ? "no audio to encode (empty, or nothing after the CAF header)"
                           : "not an AMR-NB file with a whole speech frame");
    }
    if (!writeAll(outPath, *output, reason))
        return fail(displayName(outPath, "standard output"), reason);
    return 0;
}
