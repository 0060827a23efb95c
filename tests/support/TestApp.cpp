/*
 * Builds a disposable app on disk: a temporary root holding a bundle folder and a private home,
 * with files written into the bundle as XML property lists or raw bytes. The constructor publishes
 * both paths through environment variables, and the destructor deletes the whole root.
 */
#include "support/TestApp.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"

namespace talvor::testing {

Dictionary TestApp::defaultInfo() {
    return Dictionary{{"CFBundleIdentifier", "com.talvor.testgame"},
                      {"CFBundleDisplayName", "Test Game"},
                      {"CFBundleName", "TestGame"},
                      {"CFBundleVersion", "42"},
                      {"CFBundleShortVersionString", "1.0"}};
}

TestApp::TestApp(const Dictionary& info) {
    // mkdtemp replaces the trailing XXXXXX in the buffer in place, so the string's writable data
    // is passed and then holds the created folder's name.
    std::string pattern = (std::filesystem::temp_directory_path() / "talvor-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    bundle_ = root_ + "/Test.app";
    home_ = root_ + "/home";
    fs::makeDirectories(bundle_);
    // The home is created with mode 0700, so only the owner can read it.
    fs::makeDirectories(home_, 0700);
    // Info.plist is written before the environment variables are set, so code reading them finds a
    // complete bundle.
    writePlist("Info.plist", Value(info));
    ::setenv("TALVOR_MAIN_BUNDLE", bundle_.c_str(), 1);
    ::setenv("TALVOR_HOME", home_.c_str(), 1);
}

TestApp::~TestApp() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(root_, ignored);
}

void TestApp::writeChannelInfo(const Dictionary& values) const {
    writePlist("channel_info.plist", Value(values));
}

void TestApp::writePlist(std::string_view name, const Value& value) const {
    auto bytes = plist::serialize(value, plist::Format::Xml);
    if (!bytes) throw std::runtime_error("value cannot be a property list");
    writeFile(name, *bytes);
}

void TestApp::writeFile(std::string_view name, std::string_view bytes) const {
    std::string path = bundle_ + "/" + std::string(name);
    // Missing parent folders are created, so `name` may contain subfolders inside the bundle.
    fs::makeDirectories(fs::dirName(path));
    if (!fs::writeFileAtomically(path, bytes)) throw std::runtime_error("cannot write " + path);
}

}  // namespace talvor::testing
