// Crash safety of what is persisted: a writer killed with SIGKILL at any moment leaves either the
// old file or the new one, never a torn one, and the temporaries of killed writers do not pile
// up. A child process rewrites the file in a loop and reports each write through a pipe; the
// test kills it at varied points of varied writes, many times, and checks the file after each.
// The photo album adds files instead of replacing one: there, every picture is whole or absent.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bundle/AppHome.h"
#include "platform/bundle/UserDefaults.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/security/KeyStore.h"
#include "platform/ui/PhotoLibrary.h"
#include "support/TestApp.h"

using talvor::Array;
using talvor::Data;
using talvor::Dictionary;
using talvor::Value;

namespace {

constexpr int kKills = 200;

// The kills test process death, not power loss, so the app may live in memory: on a disk every
// write's fsync costs milliseconds, and the test hundreds of writes.
void preferMemoryBackedTemporaryFolder() {
    if (::access("/dev/shm", W_OK | X_OK) == 0) ::setenv("TMPDIR", "/dev/shm", 1);
}

// The content of write n: large enough that a write takes a while, and different for every n.
Data payload(std::uint32_t n, std::size_t size = 16 * 1024) {
    Data out(size);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<std::uint8_t>((n * 131u + i * 7u) >> 3);
    return out;
}

// One step a writer reports: write n is about to start, or has finished.
struct Step {
    std::uint32_t n;
    bool done;
};

// A child process that performs writes first, first + 1, ... for ever, reporting each step.
class Writer {
  public:
    Writer(std::uint32_t first, const std::function<bool(std::uint32_t)>& write) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::close(fds[0]);
            // If the test goes away, the next report ends the child (SIGPIPE). The child never
            // returns into the test.
            try {
                for (std::uint32_t n = first;; ++n) {
                    report(fds[1], {n, false});
                    if (!write(n)) ::_exit(1);
                    report(fds[1], {n, true});
                }
            } catch (...) {
                ::_exit(2);
            }
        }
        ::close(fds[1]);
        fd_ = fds[0];
    }
    ~Writer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(fd_);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // The next step; waits for it when `wait`, else nullopt when none is there yet.
    std::optional<Step> next(bool wait) {
        pollfd p{fd_, POLLIN, 0};
        if (!wait && ::poll(&p, 1, 0) == 0) return std::nullopt;
        std::uint32_t message;
        std::size_t got = 0;
        while (got < sizeof message) {
            ssize_t n = ::read(fd_, reinterpret_cast<char*>(&message) + got, sizeof message - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw std::runtime_error("the writer ended on its own");
            got += static_cast<std::size_t>(n);
        }
        return Step{message >> 1, (message & 1) != 0};
    }

    // Kills the child and hands every step it reported before it died to `seen`.
    void kill(const std::function<void(Step)>& seen) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        if (!WIFSIGNALED(status)) throw std::runtime_error("the writer failed a write");
        for (;;) {
            std::uint32_t message;
            ssize_t n = ::read(fd_, &message, sizeof message);
            if (n < 0 && errno == EINTR) continue;
            if (n != static_cast<ssize_t>(sizeof message)) break;
            seen(Step{message >> 1, (message & 1) != 0});
        }
    }

  private:
    static void report(int fd, Step step) {
        const std::uint32_t message = (step.n << 1) | (step.done ? 1u : 0u);
        while (::write(fd, &message, sizeof message) < 0 && errno == EINTR) {
        }
    }

    pid_t pid_ = -1;
    int fd_ = -1;
};

// Temporaries of `path` beside it.
int temporariesOf(const std::string& path) {
    const std::string prefix = talvor::fs::baseName(path) + ".tmp-";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(talvor::fs::dirName(path)))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) ++count;
    return count;
}

// A delay measured in loop turns, not in time.
void spin(unsigned turns) {
    for (unsigned i = 0; i < turns; ++i)
        std::atomic_signal_fence(std::memory_order_seq_cst);  // keeps the loop
}

// Whether the file parses and holds exactly what write n wrote; if not, `problem` says why.
using Holds = std::function<bool(std::uint32_t n, std::string* problem)>;

struct Outcome {
    int killedWithATemporaryLeft = 0;
};

// Kills writers kKills times at varied points and checks the file after each kill; `temporaries`
// counts the files of unfinished writes.
void killRepeatedly(const std::function<int()>& temporaries,
                    const std::function<bool(std::uint32_t)>& write, const Holds& holds,
                    Outcome& outcome) {
    std::uint32_t state = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const auto k = static_cast<unsigned>(kill);
        std::uint32_t begun = state, done = state;
        auto seen = [&](Step s) { (s.done ? done : begun) = s.n; };
        Writer writer(state + 1, write);
        // Kill during the first, second or third write of this writer...
        const std::uint32_t target = state + 1 + k % 3;
        while (begun < target)
            seen(*writer.next(true));
        // ...at a varied point of it: at once, after a varied number of loop turns, while a
        // temporary file exists (of this write or a later one), or after it finished (so between
        // writes or early in the next).
        switch ((k / 3) % 4) {
            case 0:
                break;
            case 1:
                spin((k * 7919u) % 200000u);
                break;
            case 2:
                // A write can begin and end between two looks at the folder (a slow look under
                // the sanitizers, a small file): look on through later writes until one is seen.
                while (done < target + 1000 && temporaries() == 0)
                    if (auto s = writer.next(false)) seen(*s);
                spin(k % 2 == 0 ? 0 : (k * 31u) % 3000u);
                break;
            case 3:
                while (done < target)
                    seen(*writer.next(true));
                spin((k * 131u) % 50000u);
                break;
        }
        writer.kill(seen);

        // The old content or the new one: the last finished write, or the one under way.
        std::string asOld, asNew;
        const bool old = holds(done, &asOld);
        const bool fresh = begun != done && holds(begun, &asNew);
        ASSERT_TRUE(old || fresh) << "after kill " << kill << ": as write " << done << ", " << asOld
                                  << "; as write " << begun << ", " << asNew;
        const int left = temporaries();
        EXPECT_LE(left, 1) << "after kill " << kill;
        if (left > 0) ++outcome.killedWithATemporaryLeft;
        state = fresh ? begun : done;
    }
}

std::set<std::string> filesBeside(const std::string& path) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(talvor::fs::dirName(path)))
        files.insert(entry.path().filename().string());
    return files;
}

TEST(CrashSafety, UserDefaultsSurviveAWriterKilledAtAnyMoment) {
    preferMemoryBackedTemporaryFolder();
    talvor::testing::TestApp app;
    const std::string path = app.homePath() + "/Library/Preferences/com.talvor.testgame.plist";
    ASSERT_EQ(talvor::appPreferencesDirectory(), talvor::fs::dirName(path));
    {
        // Write 0 here also settles the app's location and binds every function a write calls,
        // so the children (copies of this process) start at once.
        talvor::UserDefaults first(path);
        first.setObject("counter", 0);
        first.setObject("payload", Value(payload(0)));
        ASSERT_TRUE(first.synchronize());
    }

    // The child writes as the app does: the standard defaults, first used in the child.
    auto write = [](std::uint32_t n) {
        auto& defaults = talvor::UserDefaults::standard();
        defaults.setObject("counter", Value(static_cast<std::int64_t>(n)));
        defaults.setObject("payload", Value(payload(n)));
        return defaults.synchronize();
    };
    auto holds = [&](std::uint32_t n, std::string* problem) {
        auto stored = talvor::plist::readFile(path);
        if (!stored || !stored->dictionary()) return *problem = "not a property list", false;
        const Value* counter = stored->member("counter");
        const Value* data = stored->member("payload");
        if (!counter || !counter->integer() || !data || !data->data())
            return *problem = "members missing", false;
        if (*counter->integer() != n || *data->data() != payload(n))
            return *problem = "another write (" + counter->description() + ")", false;
        return true;
    };

    Outcome outcome;
    killRepeatedly([&] { return temporariesOf(path); }, write, holds, outcome);
    if (::testing::Test::HasFatalFailure()) return;
    // The kills did land inside writes (else this test shows nothing).
    EXPECT_GT(outcome.killedWithATemporaryLeft, 0);

    // The next write removes what the last killed writer left.
    talvor::UserDefaults defaults(path);
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(temporariesOf(path), 0);
    EXPECT_EQ(filesBeside(path), std::set<std::string>{"com.talvor.testgame.plist"});
}

TEST(CrashSafety, KeyStoreSurvivesAWriterKilledAtAnyMoment) {
    preferMemoryBackedTemporaryFolder();
    talvor::testing::TestApp app;
    const std::string path = talvor::KeyStore::storePath();
    auto query = [](const char* account) {
        return Dictionary{{std::string(talvor::kSecClass), talvor::kSecClassGenericPassword},
                          {std::string(talvor::kSecAttrService), "crash-safety"},
                          {std::string(talvor::kSecAttrAccount), account}};
    };
    // An item no write touches: it must come through every kill intact.
    const Data kept = payload(0xFFFF);
    Dictionary keep = query("kept");
    keep.set(std::string(talvor::kSecValueData), Value(kept));
    ASSERT_EQ(talvor::SecItemAdd(keep, nullptr), talvor::errSecSuccess);
    ASSERT_EQ(talvor::SecItemDelete(query("written")), talvor::errSecItemNotFound);

    // Write n adds the item "written" holding payload(n) when n is odd, and deletes it when n is
    // even: each one rewrites the whole store.
    auto write = [&](std::uint32_t n) {
        if (n % 2 == 0) return talvor::SecItemDelete(query("written")) == talvor::errSecSuccess;
        Dictionary item = query("written");
        item.set(std::string(talvor::kSecValueData), Value(payload(n, 4 * 1024)));
        return talvor::SecItemAdd(item, nullptr) == talvor::errSecSuccess;
    };
    auto holds = [&](std::uint32_t n, std::string* problem) {
        auto stored = talvor::plist::readFile(path);
        if (!stored || !stored->array()) return *problem = "not a property list", false;
        std::optional<Data> keptData, writtenData;
        for (const Value& item : *stored->array()) {
            const Value* account = item.member(talvor::kSecAttrAccount);
            const Value* data = item.member(talvor::kSecValueData);
            if (!account || !account->text() || !data || !data->data())
                return *problem = "an item without account or data", false;
            if (*account->text() == "kept" && !keptData)
                keptData = *data->data();
            else if (*account->text() == "written" && !writtenData)
                writtenData = *data->data();
            else
                return *problem = "an unexpected item", false;
        }
        if (keptData != kept) return *problem = "the kept item is gone or changed", false;
        if (n % 2 == 0 ? writtenData.has_value() : writtenData != payload(n, 4 * 1024))
            return *problem = "another write", false;
        return true;
    };

    Outcome outcome;
    killRepeatedly([&] { return temporariesOf(path); }, write, holds, outcome);
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_GT(outcome.killedWithATemporaryLeft, 0);

    ASSERT_EQ(talvor::SecItemDelete(query("kept")), talvor::errSecSuccess);
    EXPECT_EQ(temporariesOf(path), 0);
    EXPECT_EQ(filesBeside(path), (std::set<std::string>{"items.plist", "items.lock"}));
}

// Picture n of the album test: its number as a row of 16 black or white cells (which survive JPEG
// compression), over a texture that makes the file large enough for a write to take a while.
constexpr int kPictureSide = 192;
constexpr int kCell = kPictureSide / 16;

std::shared_ptr<talvor::Image> numberedPicture(std::uint32_t n) {
    talvor::graphics::Bitmap bitmap(kPictureSide, kPictureSide);
    for (int y = 0; y < kPictureSide; ++y)
        for (int x = 0; x < kPictureSide; ++x) {
            std::uint8_t* p = bitmap.pixel(x, y);
            const auto texture =
                static_cast<std::uint8_t>((x * 37u + y * 91u + n * 13u) * 2654435761u >> 24);
            const bool bit = (n >> (x / kCell)) & 1u;
            const std::uint8_t v = y < kCell ? (bit ? 255 : 0) : texture;
            p[0] = v;
            p[1] = y < kCell ? v : static_cast<std::uint8_t>(v ^ 0x5A);
            p[2] = v;
            p[3] = 255;
        }
    return std::make_shared<talvor::Image>(std::move(bitmap));
}

// Whether the file is a whole JPEG (its end marker last) showing picture n.
bool showsPicture(const std::string& path, std::uint32_t n, std::string* problem) {
    const auto bytes = talvor::fs::readFile(path);
    if (!bytes || bytes->size() < 4) return *problem = path + " is empty", false;
    if (static_cast<unsigned char>((*bytes)[bytes->size() - 2]) != 0xFF ||
        static_cast<unsigned char>((*bytes)[bytes->size() - 1]) != 0xD9)
        return *problem = path + " is cut short", false;
    const auto decoded = talvor::graphics::decodeImageFile(path);
    if (!decoded || decoded->bitmap.width != kPictureSide || decoded->bitmap.height != kPictureSide)
        return *problem = path + " is no picture of the test", false;
    std::uint32_t shown = 0;
    for (int bit = 0; bit < 16; ++bit)
        if (decoded->bitmap.pixel(bit * kCell + kCell / 2, kCell / 2)[0] > 127) shown |= 1u << bit;
    if (shown != (n & 0xFFFFu))
        return *problem = path + " shows picture " + std::to_string(shown), false;
    return true;
}

// The album folder: its pictures by number (IMG_0001.JPG is 1), and how many other files it has
// (the temporaries of unfinished saves, whatever their names).
struct AlbumFolder {
    std::map<int, std::string> pictures;
    int others = 0;
};

AlbumFolder lookInto(const std::string& album) {
    AlbumFolder folder;
    for (const auto& entry : std::filesystem::directory_iterator(album)) {
        const std::string name = entry.path().filename().string();
        int number = 0, length = 0;
        if (std::sscanf(name.c_str(), "IMG_%d.JPG%n", &number, &length) == 1 &&
            static_cast<std::size_t>(length) == name.size())
            folder.pictures[number] = entry.path();
        else
            ++folder.others;
    }
    return folder;
}

TEST(CrashSafety, AlbumPicturesSurviveASaverKilledAtAnyMoment) {
    preferMemoryBackedTemporaryFolder();
    talvor::testing::TestApp app;
    const std::string album = talvor::appPhotoAlbumDirectory();
    // Save 0 here also makes the album folder and binds what a save calls, so the children
    // (copies of this process) start at once. Save n then is IMG_<n + 1>.
    ASSERT_FALSE(talvor::writeToSavedPhotosAlbumNow(numberedPicture(0).get()));

    auto save = [](std::uint32_t n) {
        return !talvor::writeToSavedPhotosAlbumNow(numberedPicture(n).get());
    };
    // After save n the album holds saves 0 to n, each whole, under consecutive names. The
    // pictures checked once are not read again: nothing may rewrite a picture.
    std::uint32_t checked = 0;
    auto holds = [&](std::uint32_t n, std::string* problem) {
        const auto pictures = lookInto(album).pictures;
        if (pictures.size() != n + 1 || pictures.rbegin()->first != static_cast<int>(n + 1))
            return *problem = std::to_string(pictures.size()) + " pictures", false;
        for (std::uint32_t m = checked; m <= n; ++m)
            if (!showsPicture(pictures.at(static_cast<int>(m + 1)), m, problem)) return false;
        checked = n + 1;
        return true;
    };

    Outcome outcome;
    killRepeatedly([&] { return lookInto(album).others; }, save, holds, outcome);
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_GT(outcome.killedWithATemporaryLeft, 0);

    // The next save removes what the last killed saver left: nothing but pictures remains.
    ASSERT_FALSE(talvor::writeToSavedPhotosAlbumNow(numberedPicture(0).get()));
    EXPECT_EQ(lookInto(album).others, 0);
}

}  // namespace
