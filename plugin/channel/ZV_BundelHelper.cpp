/*
 * Loads a resource or Info dictionary and copies out the key's value, so a result never refers
 * into the loaded file. findValue chains these lookups in a fixed order and stops at the first
 * hit. findBundle walks the same bundle sequence but returns the bundle and checks only Info
 * dictionaries. traversingPlist_Key lists a folder with opendir/readdir and resolves each plist
 * file through the main bundle's resources.
 */
#include "plugin/channel/ZV_BundelHelper.h"

#include <dirent.h>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"

using talvor::Bundle;
using talvor::Value;

namespace {

// The key's value in the main bundle's resource `name`.`type`, when it loads as a dictionary.
std::optional<Value> valueInResource(const std::string& name, const std::string& type,
                                     std::string_view key) {
    auto path = Bundle::mainBundle()->pathForResource(name, type);
    // A missing resource, a file that does not load, and a missing key all give nullopt, so the
    // search moves on.
    if (!path) return std::nullopt;
    auto plist = talvor::plist::readFile(*path);
    if (!plist) return std::nullopt;
    if (const Value* v = plist->member(key)) return *v;
    return std::nullopt;
}

std::optional<Value> valueInInfo(const Bundle& bundle, std::string_view key) {
    if (const Value* v = bundle.objectForInfoDictionaryKey(key)) return *v;
    return std::nullopt;
}

}  // namespace

std::optional<Value> ZV_BundelHelper::findValue(std::string_view key) {
    if (auto v = valueInResource("channel_info", "plist", key)) return v;
    auto main = Bundle::mainBundle();
    if (auto v = valueInInfo(*main, key)) return v;
    if (auto v = traversingPlist_Key(main->bundlePath(), key)) return v;
    for (const auto& framework : Bundle::allFrameworks())
        if (auto v = valueInInfo(*framework, key)) return v;
    for (const auto& bundle : Bundle::allBundles())
        if (auto v = valueInInfo(*bundle, key)) return v;
    return std::nullopt;
}

std::shared_ptr<Bundle> ZV_BundelHelper::findBundle(std::string_view key) {
    auto main = Bundle::mainBundle();
    if (main->objectForInfoDictionaryKey(key)) return main;
    for (const auto& framework : Bundle::allFrameworks())
        if (framework->objectForInfoDictionaryKey(key)) return framework;
    for (const auto& bundle : Bundle::allBundles())
        if (bundle->objectForInfoDictionaryKey(key)) return bundle;
    return nullptr;
}

std::optional<Value> ZV_BundelHelper::traversingPlist_Key(const std::string& directory,
                                                          std::string_view key) {
    if (!talvor::fs::isDirectory(directory)) return std::nullopt;
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) return std::nullopt;
    std::optional<Value> found;
    // Stops at the first file that holds the key. When several files hold it, readdir's order, not
    // the file name, decides which one wins.
    while (!found) {
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        std::string name = entry->d_name;
        // The stem drops the six characters of ".plist", so "Config.plist" is looked up as
        // resource "Config" of type "plist".
        if (talvor::fs::extension(name) != "plist") continue;
        // Entries are looked up as resources of the main bundle, by name and extension.
        found = valueInResource(name.substr(0, name.size() - 6), "plist", key);
    }
    ::closedir(dir);
    return found;
}
