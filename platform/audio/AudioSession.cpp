/*
 * Keeps the process-wide audio session and microphone permission state that the driver controls.
 * SessionState holds what a device would decide (availability, record permission, capture
 * authorisation, an injected category error and the prompt count) under its own mutex. The leaked
 * AudioSession singleton holds the category, the active flag and the pending permission handlers.
 * requestRecordPermission queues handlers while the permission is undetermined and raises one
 * prompt through the PermissionPromptBackend. AudioSessionControl::answerPrompt settles the
 * permission and calls every queued handler, while withdrawRecordPermissionRequests drops them
 * unanswered; where both mutexes are held, state().mutex is taken first.
 */
#include "platform/audio/AudioSession.h"

#include <optional>

#include "platform/runtime/Backend.h"
#include "platform/system/PermissionPromptBackend.h"

namespace talvor {

namespace {

// Process-wide and never destroyed: player threads may still touch the audio state at exit.
struct SessionState {
    std::mutex mutex;
    bool available = true;
    bool respondsToRecordPermission = true;
    AudioSessionRecordPermission permission = AudioSessionRecordPermission::Undetermined;
    CaptureAuthorizationStatus capture = CaptureAuthorizationStatus::NotDetermined;
    std::optional<Error> categoryError;
    int promptsRaised = 0;
};

SessionState& state() {
    static auto* s = new SessionState;
    return *s;
}

}  // namespace

AudioSession& AudioSession::instance() {
    static auto* session = new AudioSession;
    return *session;
}

// An unavailable session gives nullptr; the lock is released before the instance is returned.
AudioSession* AudioSession::sharedInstance() {
    {
        std::lock_guard lock(state().mutex);
        if (!state().available) return nullptr;
    }
    return &instance();
}

// While an error is injected, every category change fails and the category stays as it was.
bool AudioSession::setCategory(AudioSessionCategory category, Error* error) {
    {
        std::lock_guard lock(state().mutex);
        if (state().categoryError) {
            if (error) *error = *state().categoryError;
            return false;
        }
    }
    std::lock_guard lock(mutex_);
    category_ = category;
    return true;
}

AudioSessionCategory AudioSession::category() const {
    std::lock_guard lock(mutex_);
    return category_;
}

// Never fails; the Error argument is ignored.
bool AudioSession::setActive(bool active, Error*) {
    std::lock_guard lock(mutex_);
    active_ = active;
    return true;
}

bool AudioSession::isActive() const {
    std::lock_guard lock(mutex_);
    return active_;
}

bool AudioSession::respondsToRecordPermission() const {
    std::lock_guard lock(state().mutex);
    return state().respondsToRecordPermission;
}

AudioSessionRecordPermission AudioSession::recordPermission() const {
    std::lock_guard lock(state().mutex);
    return state().permission;
}

// Dropped handlers are never called and the permission stays undetermined, so the next request
// raises a new prompt; the backend hears of a withdrawal only when something was pending.
void AudioSession::withdrawRecordPermissionRequests() {
    std::vector<std::function<void(bool)>> waiting;
    {
        std::lock_guard lock(state().mutex);
        waiting.swap(instance().pendingRequests_);
    }
    if (!waiting.empty())
        Backend::get<PermissionPromptBackend>().promptWithdrawn(Permission::Microphone);
}

// While the permission is undetermined, only the first pending request counts and raises a prompt,
// and later requests are answered along with it; once the permission is decided, the handler runs
// at once on the caller's thread.
void AudioSession::requestRecordPermission(std::function<void(bool)> handler) {
    std::optional<bool> answered;
    {
        std::unique_lock lock(state().mutex);
        if (state().permission == AudioSessionRecordPermission::Undetermined) {
            const bool first = pendingRequests_.empty();
            if (first) ++state().promptsRaised;
            pendingRequests_.push_back(std::move(handler));
            // The prompt backend is called without the lock held.
            lock.unlock();
            if (first) Backend::get<PermissionPromptBackend>().promptRaised(Permission::Microphone);
            return;
        }
        answered = state().permission == AudioSessionRecordPermission::Granted;
    }
    // Called outside the lock, so the handler may call back into the session.
    if (handler) handler(*answered);
}

CaptureAuthorizationStatus CaptureDevice::authorizationStatusForMediaType(MediaType type) {
    // Only audio has a tracked status.
    if (type != MediaType::Audio) return CaptureAuthorizationStatus::NotDetermined;
    std::lock_guard lock(state().mutex);
    return state().capture;
}

void AudioSessionControl::setAvailable(bool available) {
    std::lock_guard lock(state().mutex);
    state().available = available;
}

void AudioSessionControl::setRespondsToRecordPermission(bool responds) {
    std::lock_guard lock(state().mutex);
    state().respondsToRecordPermission = responds;
}

void AudioSessionControl::setRecordPermission(AudioSessionRecordPermission permission) {
    std::lock_guard lock(state().mutex);
    state().permission = permission;
}

void AudioSessionControl::setCaptureAuthorization(CaptureAuthorizationStatus status) {
    std::lock_guard lock(state().mutex);
    state().capture = status;
}

void AudioSessionControl::failCategoryChanges(Error error) {
    std::lock_guard lock(state().mutex);
    // An error with neither a domain nor a description turns the injection off.
    if (error.domain.empty() && error.description.empty()) {
        state().categoryError.reset();
    } else {
        state().categoryError = std::move(error);
    }
}

// False when no prompt is pending; a grant or a denial sets the record permission and the capture
// authorisation alike.
bool AudioSessionControl::answerPrompt(bool granted) {
    std::vector<std::function<void(bool)>> handlers;
    {
        std::lock_guard lock(state().mutex);
        std::lock_guard sessionLock(AudioSession::instance().mutex_);
        if (AudioSession::instance().pendingRequests_.empty()) return false;
        handlers.swap(AudioSession::instance().pendingRequests_);
        state().permission =
            granted ? AudioSessionRecordPermission::Granted : AudioSessionRecordPermission::Denied;
        state().capture =
            granted ? CaptureAuthorizationStatus::Authorized : CaptureAuthorizationStatus::Denied;
    }
    // The backend hears the answer before the handlers run, and both happen with no lock held, so
    // handlers may query or request again.
    Backend::get<PermissionPromptBackend>().promptAnswered(Permission::Microphone, granted);
    for (auto& handler : handlers) {
        if (handler) handler(granted);
    }
    return true;
}

bool AudioSessionControl::promptShowing() {
    std::lock_guard lock(state().mutex);
    std::lock_guard sessionLock(AudioSession::instance().mutex_);
    return !AudioSession::instance().pendingRequests_.empty();
}

int AudioSessionControl::promptsRaised() {
    std::lock_guard lock(state().mutex);
    return state().promptsRaised;
}

// Pending handlers are dropped without being called and without telling the prompt backend.
void AudioSessionControl::reset() {
    {
        std::lock_guard lock(state().mutex);
        state().available = true;
        state().respondsToRecordPermission = true;
        state().permission = AudioSessionRecordPermission::Undetermined;
        state().capture = CaptureAuthorizationStatus::NotDetermined;
        state().categoryError.reset();
        state().promptsRaised = 0;
    }
    std::lock_guard sessionLock(AudioSession::instance().mutex_);
    AudioSession::instance().pendingRequests_.clear();
    AudioSession::instance().category_ = AudioSessionCategory::SoloAmbient;
    AudioSession::instance().active_ = false;
}

}  // namespace talvor
