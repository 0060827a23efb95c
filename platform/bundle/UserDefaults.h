// User defaults: a property-list dictionary in the app's home, read at first use and written
// atomically by synchronize() (and at exit when changed).
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace talvor {

class UserDefaults {
  public:
    // <home>/Library/Preferences/<bundle identifier>.plist
    static UserDefaults& standard();

    explicit UserDefaults(std::string path);
    ~UserDefaults();

    std::optional<Value> objectForKey(std::string_view key) const;
    // The value when it is text, else nullopt.
    std::optional<std::string> stringForKey(std::string_view key) const;
    void setObject(std::string_view key, Value value);
    void removeObject(std::string_view key);
    // Writes the dictionary to storage; false when the write failed.
    bool synchronize();

    const std::string& path() const { return path_; }

  private:
    std::string path_;
    mutable std::mutex mutex_;
    Dictionary values_;
    bool dirty_ = false;
};

}  // namespace talvor
