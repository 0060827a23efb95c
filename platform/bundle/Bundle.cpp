#include "platform/bundle/Bundle.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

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

// Paths of every loaded shared object, in load order (the executable itself has no name here).
// Each object's real path is resolved once, when first seen: resolving costs a readlink per
// folder of the path, and a desktop process holds about ninety objects at every look-up.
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
    struct Resolved {
        std::mutex mutex;
        std::map<Object, std::string> paths;
    };
    static auto* resolved = new Resolved;  // never destroyed: other threads may look up at exit
    std::vector<std::string> paths;
    paths.reserve(objects.size());
    std::lock_guard lock(resolved->mutex);
    for (Object& object : objects) {
        if (auto known = resolved->paths.find(object); known != resolved->paths.end()) {
            paths.push_back(known->second);
            continue;
        }
        char buf[PATH_MAX];
        if (!::realpath(object.first.c_str(), buf)) {
            // Not kept: a path that does not resolve now may later.
            paths.push_back(object.first);
            continue;
        }
        paths.push_back(resolved->paths.emplace(std::move(object), buf).first->second);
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

// The main bundle's folder as a host chose it, and the folder it was fixed at.
struct MainChoice {
    std::mutex mutex;
    std::string chosen;
    std::string fixed;
};
MainChoice& mainChoice() {
    static auto* choice = new MainChoice;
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
    auto& choice = mainChoice();
    std::lock_guard lock(choice.mutex);
    if (choice.fixed.empty()) {
        choice.chosen = real;
        return true;
    }
    if (choice.fixed == real) return true;
    if (whyNot) *whyNot = "the main bundle is " + choice.fixed + " for the life of the process";
    return false;
}

std::shared_ptr<Bundle> Bundle::mainBundle() {
    static const std::shared_ptr<Bundle> main = [] {
        auto& choice = mainChoice();
        std::lock_guard lock(choice.mutex);
        const char* env = std::getenv("TALVOR_MAIN_BUNDLE");
        std::string path = !choice.chosen.empty() ? choice.chosen
                           : env && *env          ? realPath(env)
                                                  : realPath(executableFolder());
        choice.fixed = path;
        auto bundle = bundleWithPath(path);
        return bundle ? bundle : std::make_shared<Bundle>(path);
    }();
    return main;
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
