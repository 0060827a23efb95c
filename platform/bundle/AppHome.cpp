/*
 * Works out the app's home folder and the folders under it. The home goes through one
 * ChosenFolder: a path passed to chooseAppHomeDirectory, else $TALVOR_HOME, else the XDG data
 * folder plus "talvor/<identifier>". appHomeDirectory only peeks at it, while fixAppFolders fixes
 * the main bundle first and then the home. Every folder is created with mode 0700 when missing.
 */
#include "platform/bundle/AppHome.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>

#include "platform/bundle/Bundle.h"
#include "platform/bundle/ChosenFolder.h"
#include "platform/foundation/FileSystem.h"

namespace talvor {

std::string appBundleIdentifierForFiles() {
    auto id = Bundle::mainBundle()->bundleIdentifier();
    if (!id || id->empty()) return "unknown";
    // The identifier comes from a file anyone can edit: keep it to one plain path component.
    std::string safe;
    for (char c : *id) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-' || c == '_';
        safe += ok ? c : '_';
    }
    // "." and ".." pass the character filter but would name the data folder or its parent; "a/b"
    // becomes "a_b".
    if (safe == "." || safe == "..") safe = "unknown";
    return safe;
}

namespace {

std::string userHome() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    // Used only when neither $HOME nor the password entry gives a home.
    return "/tmp";
}

std::string privateFolder(const std::string& path) {
    fs::makeDirectories(path, 0700);
    ::chmod(path.c_str(), 0700);
    return path;
}

ChosenFolder& homeChoice() {
    static auto* choice = new ChosenFolder("the app home");
    return *choice;
}

std::string fixedHome(const std::string& chosen) {
    if (!chosen.empty()) return privateFolder(chosen);
    if (const char* env = std::getenv("TALVOR_HOME"); env && *env) return privateFolder(env);
    std::string data;
    // A relative $XDG_DATA_HOME is ignored, as the XDG spec requires.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && xdg[0] == '/')
        data = xdg;
    else
        data = userHome() + "/.local/share";
    return privateFolder(data + "/talvor/" + appBundleIdentifierForFiles());
}

}  // namespace

bool chooseAppHomeDirectory(const std::string& path, std::string* whyNot) {
    return homeChoice().choose(path, whyNot);
}

std::string appHomeDirectory() {
    return homeChoice().peek(fixedHome);
}

void fixAppFolders() {
    Bundle::fixMainBundle();
    homeChoice().fix(fixedHome);
}

std::string appTemporaryDirectory() {
    return privateFolder(appHomeDirectory() + "/tmp");
}

std::string appPreferencesDirectory() {
    std::string path = appHomeDirectory() + "/Library/Preferences";
    // Unlike the temporary folder, it is only created here, never chmod-ed.
    fs::makeDirectories(path, 0700);
    return path;
}

}  // namespace talvor

namespace talvor {

std::string appPhotoAlbumDirectory() {
    std::string path = appHomeDirectory() + "/Media/DCIM";
    fs::makeDirectories(path, 0700);
    return path;
}

}  // namespace talvor
