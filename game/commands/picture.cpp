// The picture family: the avatar picker and the photo album. The console plays the player in
// front of the picker (choosing a picture file and a crop, or cancelling) and at the permission
// prompt, and can make the album refuse writes.
#include <sys/stat.h>

#include <cmath>
#include <optional>
#include <string>

#include "game/Commands.h"
#include "platform/bundle/Bundle.h"
#include "platform/person/PictureDriver.h"
#include "plugin/include/TalvorIOS.h"

namespace {

using talvor::person::PhotoDriver;
using talvor::person::PickerDriver;

// Both paths come from the plugin's pick result and are printed quoted, in the order the plugin
// passes them.
void onPicked(const char* big, const char* small) {
    game::printCallback("picked", {game::quote(big), game::quote(small)});
}

// The success flag is spelled "true" or "false". The same printer serves both the permission
// request and the album write, so both print as photo-result.
void onPhotoResult(bool success, const char* message) {
    game::printCallback("photo-result", {success ? "true" : "false", game::quote(message)});
}

// A path as given, or else the name of a picture in the app's bundle (the tour picks the
// bundle's splash picture).
std::string pictureFile(const std::string& given) {
    // The path is returned untouched if a file exists there, if it is empty, or if it is absolute.
    // For example "/no/such/picture.jpg" goes through as is, so the album sees a missing file
    // rather than a bundle lookup.
    struct stat st;
    if (::stat(given.c_str(), &st) == 0 || given.empty() || given.front() == '/') return given;
    // Otherwise the name is looked up as a bundle resource with no separate extension:
    // "splash_image_0.jpg" resolves to that file inside the bundle. With no bundle, or no such
    // resource, the name is returned unchanged.
    if (auto bundle = talvor::Bundle::mainBundle())
        if (auto path = bundle->pathForResource(given, "")) return *path;
    return given;
}

bool choose(const game::Args& args) {
    // Only the file alone or the file plus all four crop numbers are accepted. Two to four
    // arguments, or six or more, are refused.
    if (args.size() != 1 && args.size() != 5) return false;
    std::optional<talvor::Rect> crop;
    if (args.size() == 5) {
        double v[4];
        for (std::size_t i = 0; i < 4; ++i) {
            // NaN is the default, so a missing value fails isfinite just like an infinite one, and
            // the whole command is refused.
            v[i] = game::numberArg(args, i + 1, NAN);
            if (!std::isfinite(v[i])) return false;
        }
        // The first pair is the origin and the second the size. Without the four numbers, crop
        // stays empty and the picker's own default crop applies.
        crop = talvor::Rect{{v[0], v[1]}, {v[2], v[3]}};
    }
    // No picker on screen is reported but still counts as success, since the arguments were well
    // formed.
    if (!PickerDriver::picker()) {
        game::print("= picker-choose ignored (no image picker on screen)");
        return true;
    }
    std::string error;
    // The driver explains a refusal through the error string, and that text is printed. The
    // command still returns true.
    if (!PickerDriver::choose(pictureFile(args[0]), crop, &error))
        game::print("= picker-choose refused (" + error + ")");
    return true;
}

const bool registered = [] {
    game::registerCommand(
        {"picture", "pick-photo", "",
         "calls TalvorIOS_ImagePicker_PickFromPhoto; a pick prints picked(BIG, SMALL)",
         [](const game::Args& args) {
             // The pick commands take no arguments. The pick itself is reported later through
             // onPicked, not by this command.
             if (!args.empty()) return false;
             TalvorIOS_ImagePicker_PickFromPhoto(0, 0, onPicked);
             return true;
         }});
    game::registerCommand(
        {"picture", "pick-camera", "",
         "calls TalvorIOS_ImagePicker_PickFromCamera; a pick prints picked(BIG, SMALL)",
         [](const game::Args& args) {
             if (!args.empty()) return false;
             TalvorIOS_ImagePicker_PickFromCamera(0, 0, onPicked);
             return true;
         }});
    game::registerCommand(
        {"picture", "picker-choose", "FILE [X Y W H]",
         "the player picks the picture FILE (a path or a picture of the bundle) in the picker, "
         "cropped to X Y W H (default: the centred square)",
         choose});
    game::registerCommand({"picture", "picker-cancel", "", "the player cancels the picker",
                           [](const game::Args& args) {
                               if (!args.empty()) return false;
                               // cancel reports false when there is no picker to dismiss. That
                               // case prints the ignored line instead of failing.
                               if (!PickerDriver::cancel())
                                   game::print(
                                       "= picker-cancel ignored (no image picker on "
                                       "screen)");
                               return true;
                           }});
    game::registerCommand({"picture", "photo-purview", "", "calls TalvorIOS_IsPhotoPurview",
                           [](const game::Args& args) {
                               if (!args.empty()) return false;
                               // Prints the current permission state at once; nothing is asked of
                               // the player.
                               game::print(std::string("= photo-purview ") +
                                           (TalvorIOS_IsPhotoPurview() ? "true" : "false"));
                               return true;
                           }});
    game::registerCommand(
        {"picture", "photo-request", "",
         "calls TalvorIOS_RequestPhotoPurview; the answer prints photo-result(OK, MESSAGE)",
         [](const game::Args& args) {
             // The answer arrives later as photo-result, once something such as photo-answer
             // settles the prompt.
             if (!args.empty()) return false;
             TalvorIOS_RequestPhotoPurview(onPhotoResult);
             return true;
         }});
    game::registerCommand({"picture", "photo-answer", "allow|deny",
                           "the player answers the photo permission prompt",
                           [](const game::Args& args) {
                               // Only the exact words allow or deny are accepted.
                               if (args.size() != 1 || (args[0] != "allow" && args[0] != "deny"))
                                   return false;
                               // answerPermission returns false when no prompt is showing, which
                               // is reported but not treated as an error.
                               if (!PhotoDriver::answerPermission(args[0] == "allow"))
                                   game::print("= photo-answer ignored (no permission prompt)");
                               return true;
                           }});
    game::registerCommand(
        {"picture", "add-to-photo", "PATH",
         "calls TalvorIOS_AddToPhoto with PATH (or a picture of the bundle by name); the result "
         "prints photo-result(OK, MESSAGE)",
         [](const game::Args& args) {
             if (args.size() != 1) return false;
             // NULL is the null pointer, as for every command; not a file of that name.
             const char* given = game::arg(args, 0);
             // The resolved path lives in this lambda's scope, so the pointer taken from it stays
             // valid for the whole AddToPhoto call.
             const std::string path = given ? pictureFile(given) : std::string();
             TalvorIOS_AddToPhoto(given ? path.c_str() : nullptr, onPhotoResult);
             return true;
         }});
    game::registerCommand(
        {"picture", "album-fail", "on|off", "the album refuses (on) or takes (off) new pictures",
         [](const game::Args& args) {
             if (args.size() != 1 || (args[0] != "on" && args[0] != "off")) return false;
             // "on" hands the driver an error to fail every album write with. "off" passes nullopt
             // so writes are taken again. The setting stays until changed.
             if (args[0] == "on")
                 PhotoDriver::failAlbumWrites(talvor::PhotoAlbumError{
                     "ALAssetsLibraryErrorDomain", -3301,
                     talvor::Dictionary{{"NSLocalizedDescription", "Write busy"},
                                        {"NSLocalizedFailureReason", "The album is busy."}}});
             else
                 PhotoDriver::failAlbumWrites(std::nullopt);
             // Both branches end here, so album-fail never reports anything itself.
             return true;
         }});
    game::registerTour(
        540, "picture",
        {"pick-photo", "screen", "picker-choose splash_image_0.jpg", "pick-camera", "picker-cancel",
         "screen", "photo-purview", "photo-request", "photo-answer allow", "wait photo-result",
         "photo-purview", "add-to-photo /no/such/picture.jpg", "wait photo-result",
         "add-to-photo splash_image_0.jpg", "wait photo-result"});
    return true;
}();

}  // namespace
