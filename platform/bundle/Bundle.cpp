#include "platform/bundle/Bundle.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/bundle/ChosenFolder.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"

namespace talvor {

namespace {

std::string realPath(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

std::string executableFolder() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    return fs::dirName(std::string(buf, static_cast<std::size_t>(n)));
}

// The real paths of loaded objects and of the folders they were found in, kept for the process.
struct ResolvedObjects {
    std::mutex mutex;
    std::map<std::pair<std::string, ElfW(Addr)>, std::string> objects;  // by name and address
    std::map<std::string, std::string> folders;
};

// realpath() of an object's file, its folder taken from the folders already resolved: the
// loaded objects share a few folders, and realpath() reads every folder of every path again.
// Nothing when the file is not there.
std::optional<std::string> resolveObjectPath(const std::string& path,
                                             std::map<std::string, std::string>& folders) {
    std::string current = path;
    // A link to a link is followed; a loop ends with realpath()'s own answer.
    for (int hops = 0; hops < 40; ++hops) {
        const auto slash = current.rfind('/');
        if (slash == std::string::npos) break;
        const std::string name = current.substr(slash + 1);
        if (name.empty() || name == "." || name == "..") break;
        const std::string folder = slash == 0 ? "/" : current.substr(0, slash);
        auto known = folders.find(folder);
        if (known == folders.end()) {
            char buf[PATH_MAX];
            if (!::realpath(folder.c_str(), buf)) return std::nullopt;
            known = folders.emplace(folder, buf).first;
        }
        const std::string base = known->second == "/" ? std::string() : known->second;
        const std::string joined = base + "/" + name;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(joined.c_str(), target, sizeof target - 1);
        if (n < 0) {
            // EINVAL: there, and no link.
            if (errno == EINVAL) return joined;
            return std::nullopt;
        }
        target[n] = '\0';
        current = target[0] == '/' ? std::string(target) : base + "/" + target;
    }
    char buf[PATH_MAX];
    if (!::realpath(path.c_str(), buf)) return std::nullopt;
    return std::string(buf);
}

// Paths of every loaded shared object, in load order (the executable itself has no name here).
// Each object's real path is resolved once, when first seen: a desktop process holds about
// ninety objects, and every configuration look-up asks for them all.
std::vector<std::string> loadedObjects() {
    using Object = std::pair<std::string, ElfW(Addr)>;  // name as loaded, where it was mapped
    std::vector<Object> objects;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && info->dlpi_name[0])
                static_cast<std::vector<Object>*>(data)->emplace_back(info->dlpi_name,
                                                                      info->dlpi_addr);
            return 0;
        },
        &objects);
    // Resolved outside dl_iterate_phdr: the loader's lock is not held while this one is taken.
    static auto* resolved =
        new ResolvedObjects;  // never destroyed: other threads may look up at exit
    std::vector<std::string> paths;
    paths.reserve(objects.size());
    std::lock_guard lock(resolved->mutex);
    for (Object& object : objects) {
        if (auto known = resolved->objects.find(object); known != resolved->objects.end()) {
            paths.push_back(known->second);
            continue;
        }
        auto real = resolveObjectPath(object.first, resolved->folders);
        if (!real) {
            // Not kept: a path that does not resolve now may later.
            paths.push_back(object.first);
            continue;
        }
        paths.push_back(
            resolved->objects.emplace(std::move(object), std::move(*real)).first->second);
    }
    return paths;
}

bool endsWith(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::shared_ptr<Bundle>> loadedBundlesWithSuffix(std::string_view suffix,
                                                             bool needInfo) {
    std::vector<std::shared_ptr<Bundle>> result;
    for (const std::string& object : loadedObjects()) {
        std::string folder = fs::dirName(object);
        if (!endsWith(folder, suffix)) continue;
        if (needInfo && !fs::isFile(folder + "/Info.plist")) continue;
        auto bundle = Bundle::bundleWithPath(folder);
        bool seen = false;
        for (const auto& b : result)
            seen = seen || b == bundle;
        if (bundle && !seen) result.push_back(bundle);
    }
    return result;
}

ChosenFolder& mainChoice() {
    static auto* choice = new ChosenFolder("the main bundle");
    return *choice;
}

}  // namespace

Bundle::Bundle(std::string path) : path_(std::move(path)) {}

bool Bundle::chooseMainBundlePath(const std::string& path, std::string* whyNot) {
    const std::string real = realPath(path);
    if (!fs::isDirectory(real)) {
        if (whyNot) *whyNot = "the bundle folder " + path + " does not exist";
        return false;
    }
    // A folder whose Info.plist cannot be read would give an app without identifier or version,
    // and its home would be shared with every other such app.
    if (::access(real.c_str(), R_OK | X_OK) != 0) {
        if (whyNot) *whyNot = "the bundle folder " + path + " cannot be read";
        return false;
    }
    const std::string info = real + "/Info.plist";
    if (!fs::isFile(info) || ::access(info.c_str(), R_OK) != 0) {
        if (whyNot) *whyNot = "the bundle folder " + path + " has no readable Info.plist";
        return false;
    }
    return mainChoice().choose(real, whyNot);
}

namespace {

std::string defaultMainBundlePath(const std::string& chosen) {
    const char* env = std::getenv("TALVOR_MAIN_BUNDLE");
    return !chosen.empty() ? chosen : env && *env ? realPath(env) : realPath(executableFolder());
}

std::shared_ptr<Bundle> bundleAt(const std::string& path) {
    auto bundle = Bundle::bundleWithPath(path);
    return bundle ? bundle : std::make_shared<Bundle>(path);
}

std::mutex fixedMainMutex;
std::shared_ptr<Bundle> fixedMain;

}  // namespace

std::shared_ptr<Bundle> Bundle::mainBundle() {
    {
        std::lock_guard lock(fixedMainMutex);
        if (fixedMain) return fixedMain;
    }
    return bundleAt(mainChoice().peek(defaultMainBundlePath));
}

std::shared_ptr<Bundle> Bundle::fixMainBundle() {
    std::lock_guard lock(fixedMainMutex);
    if (!fixedMain) fixedMain = bundleAt(mainChoice().fix(defaultMainBundlePath));
    return fixedMain;
}

std::shared_ptr<Bundle> Bundle::bundleWithPath(const std::string& path) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<Bundle>> bundles;
    std::string key = realPath(path);
    if (!fs::isDirectory(key)) return nullptr;
    std::lock_guard lock(mutex);
    auto& slot = bundles[key];
    if (!slot) slot = std::make_shared<Bundle>(key);
    return slot;
}

std::vector<std::shared_ptr<Bundle>> Bundle::allFrameworks() {
    return loadedBundlesWithSuffix(".framework", true);
}

std::vector<std::shared_ptr<Bundle>> Bundle::allBundles() {
    std::vector<std::shared_ptr<Bundle>> result{mainBundle()};
    for (auto& b : loadedBundlesWithSuffix(".bundle", false))
        if (b != result.front()) result.push_back(std::move(b));
    return result;
}

const Dictionary& Bundle::infoDictionary() const {
    std::call_once(infoOnce_, [this] {
        auto info = plist::readFile(path_ + "/Info.plist");
        if (info && info->dictionary()) info_ = std::move(*info->dictionary());
    });
    return info_;
}

const Value* Bundle::objectForInfoDictionaryKey(std::string_view key) const {
    return infoDictionary().find(key);
}

std::optional<std::string> Bundle::bundleIdentifier() const {
    const Value* id = objectForInfoDictionaryKey("CFBundleIdentifier");
    if (id && id->text()) return *id->text();
    return std::nullopt;
}

std::optional<std::string> Bundle::pathForResource(std::string_view name,
                                                   std::string_view type) const {
    // Names come from configuration: refuse anything that would leave the bundle.
    if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..")
        return std::nullopt;
    if (type.find('/') != std::string_view::npos) return std::nullopt;
    std::string path = path_ + "/" + std::string(name);
    if (!type.empty()) path += "." + std::string(type);
    if (!fs::isFile(path)) return std::nullopt;
    return path;
}

std::optional<std::string> Bundle::executablePath() const {
    const Value* exe = objectForInfoDictionaryKey("CFBundleExecutable");
    if (!exe || !exe->text() || exe->text()->empty()) return std::nullopt;
    const std::string& name = *exe->text();
    if (name.find('/') != std::string::npos || name == "..") return std::nullopt;
    return path_ + "/" + name;
}

bool Bundle::isLoaded() const {
    auto exe = executablePath();
    if (!exe) return false;
    std::string target = realPath(*exe);
    for (const std::string& object : loadedObjects())
        if (object == target) return true;
    return false;
}

bool Bundle::load(std::string* error) {
    auto exe = executablePath();
    if (!exe) {
        if (error) *error = "no CFBundleExecutable in " + path_ + "/Info.plist";
        return false;
    }
    if (isLoaded()) return true;
    // Never closed: classes registered by the library live for the process.
    if (!::dlopen(exe->c_str(), RTLD_NOW | RTLD_GLOBAL)) {
        if (error) {
            const char* why = ::dlerror();
            *error = why ? why : "dlopen failed";
        }
        return false;
    }
    return true;
}

}  // namespace talvor
