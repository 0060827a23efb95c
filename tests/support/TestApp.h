// A throw-away app for one test: a bundle folder with an Info.plist and a private home, both in a
// fresh temporary folder, published through TALVOR_MAIN_BUNDLE and TALVOR_HOME. Create it before
// the first call into the plugin or the platform: both read their location once per process.
#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace talvor::testing {

class TestApp {
  public:
    // Identifier "com.talvor.testgame", display name "Test Game", build version "42".
    static Dictionary defaultInfo();

    explicit TestApp(const Dictionary& info = defaultInfo());
    ~TestApp();
    TestApp(const TestApp&) = delete;
    TestApp& operator=(const TestApp&) = delete;

    const std::string& root() const { return root_; }
    const std::string& bundlePath() const { return bundle_; }
    const std::string& homePath() const { return home_; }

    // Writes <bundle>/channel_info.plist (XML).
    void writeChannelInfo(const Dictionary& values) const;
    // Writes any property list (XML) or raw file inside the bundle.
    void writePlist(std::string_view name, const Value& value) const;
    void writeFile(std::string_view name, std::string_view bytes) const;

  private:
    std::string root_, bundle_, home_;
};

}  // namespace talvor::testing
