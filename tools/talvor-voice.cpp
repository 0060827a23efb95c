// talvor-voice: converts voice messages outside the game.
//   talvor-voice encode IN OUT.amr    CAF recording, or headerless 8 kHz mono s16le PCM
//   talvor-voice decode IN.amr OUT.wav
// Any failure prints one line naming the file and the reason and exits non-zero.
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

int usage() {
    std::fputs("usage: talvor-voice encode IN OUT.amr | talvor-voice decode IN.amr OUT.wav\n",
               stderr);
    return kUsageError;
}

// Whole file in one read into a buffer of its exact size: the conversions are whole-file anyway.
std::optional<talvor::Data> readAll(const char* path, std::string& reason) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        ::close(fd);
        return std::nullopt;
    }
    talvor::Data data(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;  // shrank while reading
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    data.resize(done);
    return data;
}

bool writeAll(const char* path, const talvor::Data& data, std::string& reason) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    std::size_t done = 0;
    int error = 0;
    while (done < data.size() && error == 0) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0) return true;
    reason = std::strerror(error);
    if (regular) ::unlink(path);  // leave no truncated file behind (never a device)
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return usage();
    const std::string command = argv[1];
    const bool encode = command == "encode";
    if (!encode && command != "decode") return usage();
    const char* inPath = argv[2];
    const char* outPath = argv[3];

    std::string reason;
    const auto input = readAll(inPath, reason);
    if (!input) return fail(inPath, reason);
    const auto output = encode ? CafToAmr(*input) : AmrToWave(*input);
    if (!output) {
        return fail(inPath, encode ? "no audio to encode (empty, or nothing after the CAF header)"
                                   : "not an AMR-NB file with a whole speech frame");
    }
    if (!writeAll(outPath, *output, reason)) return fail(outPath, reason);
    return 0;
}
