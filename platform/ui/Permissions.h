// The photo library, microphone and camera permissions as the person decided them, kept between
// runs (the desktop keeps them in the app home) and changed from a settings page. The model
// (PhotoLibrary, AudioSession, CameraPermission) stays the one place that holds them while the
// process runs.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/system/PermissionPromptBackend.h"

namespace talvor {

// nullopt: not decided yet (the app's next request asks).
struct DecidedPermissions {
    std::optional<bool> photos;
    std::optional<bool> microphone;
    std::optional<bool> camera = std::nullopt;  // defaulted: shorter brace lists leave it undecided
    bool operator==(const DecidedPermissions&) const = default;
};

class PermissionStore {
  public:
    PermissionStore() = delete;

    // <home>/Library/Preferences/talvor.permissions.plist
    static std::string defaultPath();
    // What the file holds; nothing decided for what is missing, of the wrong type, or when the
    // file is missing or no property list. Any thread.
    static DecidedPermissions read(const std::string& path);
    // Replaces the file atomically, mode 0600. False when it cannot be written. Any thread.
    static bool write(const std::string& path, const DecidedPermissions& decided);

    // The model's decisions now (a restricted photo library counts as refused). Any thread.
    static DecidedPermissions current();
    // Makes the model hold the decided entries; undecided ones are left as they are. Meant for
    // the start, before the app asks. Any thread.
    static void apply(const DecidedPermissions& decided);
};

// The camera's permission (the device's video capture authorisation). Only the desktop's camera
// asks for it: the headless picker takes its photos from the person driver without asking.
class CameraPermission {
  public:
    CameraPermission() = delete;
    // nullopt while undecided. Any thread.
    static std::optional<bool> decided();
    // Decided: `handler` hears the decision at once. Undecided: the prompt backend is told once,
    // however many requests wait, and `handler` hears the answer on the thread that gives it.
    // Called without the model's lock held. Any thread.
    static void request(std::function<void(bool granted)> handler);
    // The person answers the prompt: the decision is kept and the waiting requests hear it.
    // False when no request waited. Any thread.
    static bool answer(bool granted);
    static int pendingRequests();
    // The decision changes without a prompt (the settings, an earlier run). Any thread.
    static void set(std::optional<bool> granted);
};

// The person changes a permission in the settings: a prompt waiting for it is answered with the
// new value through the prompt's own path (its requests hear it), otherwise the decision simply
// changes. Any thread.
void setPermission(Permission permission, bool granted);

}  // namespace talvor
