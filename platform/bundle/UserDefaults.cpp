/*
 * Keeps settings in an in-memory dictionary guarded by one mutex, loaded from a property-list file
 * when constructed. Setters only change memory and mark it dirty; synchronize() writes the whole
 * dictionary back as a binary property list after creating its folder. The destructor writes again
 * only while changes are unwritten.
 */
#include "platform/bundle/UserDefaults.h"

#include "platform/bundle/AppHome.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"

namespace talvor {

UserDefaults& UserDefaults::standard() {
    // Kept for the process: the folders it lives in are fixed from now on.
    static UserDefaults defaults((fixAppFolders(), appPreferencesDirectory()) + "/" +
                                 appBundleIdentifierForFiles() + ".plist");
    return defaults;
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) {
    // A missing or unreadable file is an empty set of defaults, as on a first launch.
    auto stored = plist::readFile(path_);
    if (stored && stored->dictionary()) values_ = std::move(*stored->dictionary());
}

UserDefaults::~UserDefaults() {
    if (dirty_) synchronize();
}

std::optional<Value> UserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value* v = values_.find(key);
    if (!v) return std::nullopt;
    return *v;
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value* v = values_.find(key);
    if (!v || !v->text()) return std::nullopt;
    return *v->text();
}

void UserDefaults::setObject(std::string_view key, Value value) {
    std::lock_guard lock(mutex_);
    if (value.isNull())
        values_.erase(key);
    else
        values_.set(std::string(key), std::move(value));
    // Set even when a null value erases a key that was absent, so the next synchronize() still
    // writes.
    dirty_ = true;
}

void UserDefaults::removeObject(std::string_view key) {
    std::lock_guard lock(mutex_);
    // A key that was absent leaves the flag as it was, keeping any earlier unwritten change.
    dirty_ = values_.erase(key) || dirty_;
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    fs::makeDirectories(fs::dirName(path_), 0700);
    bool ok = plist::writeFile(path_, Value(values_), plist::Format::Binary);
    // After a failed write dirty_ stays set, so the destructor tries once more.
    if (ok) dirty_ = false;
    return ok;
}

}  // namespace talvor
