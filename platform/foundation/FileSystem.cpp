#include "platform/foundation/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <random>

namespace talvor::fs {

std::optional<std::string> readFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

namespace {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A writer killed between creating its temporary and renaming it leaves the temporary behind.
// Every write removes those of the same file whose writer process has ended, so they cannot pile
// up; the temporary of a live writer (another thread, another process) is left alone.
void removeStaleTemporaries(const std::string& path) {
    const std::string prefix = baseName(path) + ".tmp-";
    DIR* dir = ::opendir(dirName(path).c_str());
    if (!dir) return;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const char* digits = name.data() + prefix.size();
        const char* end = name.data() + name.size();
        pid_t pid = 0;
        auto [after, ec] = std::from_chars(digits, end, pid);
        if (ec != std::errc() || after == end || *after != '-' || pid <= 0) continue;
        if (pid == self || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// A flushed temporary beside `path`, named <name>.tmp-<pid>-<random>: the process id tells a later
// write whether the writer is gone. Stale ones are removed first.
std::optional<std::string> writeTemporaryBeside(const std::string& path, std::string_view bytes,
                                                mode_t mode) {
    removeStaleTemporaries(path);
    std::string tmp =
        path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return std::nullopt;
    bool ok = writeAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        errno = error;
        return std::nullopt;
    }
    return tmp;
}

// A rename must reach the disk too, or a crash could bring back the old state of the folder.
void syncFolder(const std::string& folder) {
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// Gives `from` the name `to` unless a file has it (EEXIST). Where the file system cannot rename
// without replacing, a hard link claims the name just as atomically; the temporary then goes.
bool renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

}  // namespace

bool writeFileAtomically(const std::string& path, std::string_view bytes, mode_t mode) {
    auto tmp = writeTemporaryBeside(path, bytes, mode);
    if (!tmp) return false;
    if (::rename(tmp->c_str(), path.c_str()) != 0) {
        ::unlink(tmp->c_str());
        return false;
    }
    syncFolder(dirName(path));
    return true;
}

std::optional<std::string> writeNewFile(const std::string& folder, std::string_view temporaryName,
                                        const std::function<std::string(int)>& nameFor, int limit,
                                        std::string_view bytes, mode_t mode) {
    auto tmp = writeTemporaryBeside(folder + "/" + std::string(temporaryName), bytes, mode);
    if (!tmp) return std::nullopt;
    int error = EEXIST;
    for (int n = 1; n <= limit; ++n) {
        std::string path = folder + "/" + nameFor(n);
        if (renameNoReplace(*tmp, path)) {
            syncFolder(folder);
            return path;
        }
        if (errno != EEXIST) {
            error = errno;
            break;
        }
    }
    ::unlink(tmp->c_str());
    errno = error;
    return std::nullopt;
}

bool makeDirectories(const std::string& path, mode_t mode) {
    if (path.empty()) return false;
    if (isDirectory(path)) return true;
    std::string parent = dirName(path);
    if (parent != path && !parent.empty() && !makeDirectories(parent, mode)) return false;
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return false;
    return isDirectory(path);
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string dirName(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string baseName(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string extension(std::string_view path) {
    std::string base = baseName(path);
    auto dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return base.substr(dot + 1);
}

}  // namespace talvor::fs
