// A fresh temporary folder for one test, removed with its content at destruction.
#pragma once

#include <string>
#include <string_view>

namespace talvor::testing {

class TempDir {
  public:
    // The folder is named `prefix` followed by random characters.
    explicit TempDir(std::string_view prefix = "talvor-test-");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace talvor::testing
