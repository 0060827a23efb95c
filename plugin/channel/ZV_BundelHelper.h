// The single lookup of configuration keys across the app's bundles.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bundle/Bundle.h"
#include "platform/foundation/Value.h"
#include "plugin/channel/Visibility.h"

class TALVOR_CLASS_EXPORT ZV_BundelHelper {
  public:
    ZV_BundelHelper() = delete;

    // First hit wins: "channel_info.plist" of the main bundle, the main Info dictionary, the other
    // property lists of the main bundle's folder, then the Info dictionaries of the loaded
    // frameworks and of the loaded bundles. Read afresh on every call.
    static std::optional<talvor::Value> findValue(std::string_view key);
    // The first bundle (main, frameworks, all bundles) whose Info dictionary holds the key.
    static std::shared_ptr<talvor::Bundle> findBundle(std::string_view key);
    // The key's value from the first "*.plist" in `directory` (one level) that holds it.
    static std::optional<talvor::Value> traversingPlist_Key(const std::string& directory,
                                                            std::string_view key);
};
