// What asks the person for a permission: the photo library's, the microphone's and the camera's
// prompts. The model (PhotoLibrary, AudioSession, CameraPermission) holds the state and the
// requests waiting for an answer; a backend shows a prompt while requests wait and gives the
// person's answer through the same paths the person driver uses (HeadlessPhotoLibrary::answer,
// AudioSessionControl::answerPrompt, CameraPermission::answer). Headless: nothing is shown, the
// driver answers.
#pragma once

#include <string_view>

namespace talvor {

enum class Permission { Photos, Microphone, Camera };

class PermissionPromptBackend {
  public:
    static constexpr std::string_view kBackendFamily = "permission-prompt";
    // Shows nothing; lives for the whole process.
    static PermissionPromptBackend& headless();

    virtual ~PermissionPromptBackend() = default;
    // The first request while the permission is undecided: the model now waits for the person's
    // answer. Called once per prompt, on the thread that asked, without the model's locks held.
    virtual void promptRaised(Permission permission) = 0;
    // The waiting requests were answered (`granted`), by whichever path: a prompt still showing
    // goes. Called on the answering thread, without the model's locks held.
    virtual void promptAnswered(Permission permission, bool granted) = 0;
    // The waiting requests were dropped unanswered (a host ended the application): a prompt
    // still showing goes and nothing is kept. Main thread.
    virtual void promptWithdrawn(Permission /*permission*/) {}
};

}  // namespace talvor
