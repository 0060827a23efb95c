// Where the app's sandbox lives: one home folder per bundle identifier, holding preferences,
// the private temporary folder, the key store and the photo album.
#pragma once

#include <string>

namespace talvor {

// The folder chosen with chooseAppHomeDirectory(), else $TALVOR_HOME if set, else
// $XDG_DATA_HOME (or ~/.local/share) + "/talvor/<bundle identifier>". Created with mode 0700 on
// first use. Looking does not fix it; fixAppFolders() does.
std::string appHomeDirectory();
// Fixes the main bundle and the home for the life of the process: by a host once it chose them,
// and by whatever keeps a file in the home open for good (the user defaults). Any thread.
void fixAppFolders();
// Chooses the home before it is first read (a host that loads the plugin names it). True when it
// is or already was `path`; false with *whyNot set when the home is fixed elsewhere already.
bool chooseAppHomeDirectory(const std::string& path, std::string* whyNot);
// <home>/tmp, mode 0700: private to this user, never a folder shared with others.
std::string appTemporaryDirectory();
// <home>/Library/Preferences
std::string appPreferencesDirectory();
// <home>/Media/DCIM: the saved-photos album of the headless device.
std::string appPhotoAlbumDirectory();
// The main bundle's CFBundleIdentifier made safe as a file name ("unknown" when missing).
std::string appBundleIdentifierForFiles();

}  // namespace talvor
