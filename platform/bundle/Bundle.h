// Bundles are directories: an Info.plist, resources, and for frameworks a shared object.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

namespace talvor {

class Bundle {
  public:
    // The folder chosen with chooseMainBundlePath(), else $TALVOR_MAIN_BUNDLE if set, else the
    // folder of the running executable. Looking does not fix it: fixMainBundle() does.
    static std::shared_ptr<Bundle> mainBundle();
    // Fixes the main bundle for the life of the process (nothing when fixed already) and gives
    // it. Any thread.
    static std::shared_ptr<Bundle> fixMainBundle();
    // Chooses the main bundle's folder before it is fixed (a host that loads the plugin names
    // its bundle). True when it is or already was that folder; false with *whyNot set when
    // `path` is no folder, cannot be read or holds no readable Info.plist, or the main bundle is
    // fixed elsewhere already. Any thread.
    static bool chooseMainBundlePath(const std::string& path, std::string* whyNot);
    // The bundle at a folder, or nullptr when it is not a folder. One object per folder.
    static std::shared_ptr<Bundle> bundleWithPath(const std::string& path);
    // Every loaded shared object whose folder is a "*.framework" with an Info.plist, in load order.
    static std::vector<std::shared_ptr<Bundle>> allFrameworks();
    // The main bundle, then every loaded shared object's "*.bundle" folder, in load order.
    static std::vector<std::shared_ptr<Bundle>> allBundles();

    const std::string& bundlePath() const { return path_; }
    // Info.plist as a dictionary (empty when missing or not a dictionary); read once.
    const Dictionary& infoDictionary() const;
    const Value* objectForInfoDictionaryKey(std::string_view key) const;
    std::optional<std::string> bundleIdentifier() const;

    // "<bundle>/<name>.<type>" when that file exists; type may be empty.
    std::optional<std::string> pathForResource(std::string_view name, std::string_view type) const;

    // The shared object named by CFBundleExecutable.
    std::optional<std::string> executablePath() const;
    // dlopen()s the executable unless already loaded. On failure *error says why.
    bool load(std::string* error = nullptr);
    bool isLoaded() const;

    explicit Bundle(std::string path);

  private:
    std::string path_;
    mutable std::once_flag infoOnce_;
    mutable Dictionary info_;
};

}  // namespace talvor
