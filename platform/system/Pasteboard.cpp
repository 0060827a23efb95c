/*
 * Sends the general pasteboard's reads and writes to the PasteboardBackend that the Backend
 * registry selects, and supplies the in-process backend used headless. Pasteboard itself keeps
 * only an atomic change counter, which each write or clear raises whether or not the contents
 * differ.
 */
#include "platform/system/Pasteboard.h"

#include <mutex>

#include "platform/runtime/Backend.h"
#include "platform/system/PasteboardBackend.h"

namespace talvor {

namespace {

// The mutex lets any thread read or write the text; nullopt means empty.
class InProcessPasteboard final : public PasteboardBackend {
  public:
    std::optional<std::string> readString() override {
        std::lock_guard lock(mutex_);
        return text_;
    }
    void writeString(const std::string& text) override {
        std::lock_guard lock(mutex_);
        text_ = text;
    }
    void clear() override {
        std::lock_guard lock(mutex_);
        text_.reset();
    }

  private:
    std::mutex mutex_;
    std::optional<std::string> text_;
};

PasteboardBackend& backend() {
    return Backend::get<PasteboardBackend>();
}

}  // namespace

PasteboardBackend& PasteboardBackend::headless() {
    // Never deleted, so it stays usable during static destruction.
    static auto* pasteboard = new InProcessPasteboard;  // SDK threads may copy text at exit
    return *pasteboard;
}

Pasteboard& Pasteboard::generalPasteboard() {
    static Pasteboard pasteboard;
    return pasteboard;
}

std::optional<std::string> Pasteboard::string() const {
    return backend().readString();
}

void Pasteboard::setString(std::string text) {
    backend().writeString(text);
    // The count rises after the backend write returns, even when the text is unchanged.
    ++changeCount_;
}

void Pasteboard::clear() {
    backend().clear();
    ++changeCount_;
}

void Pasteboard::setNonTextItem() {
    // A non-text item is represented as having no text, so string() returns nullopt afterwards and
    // the count rises once.
    clear();
}

unsigned long Pasteboard::changeCount() const {
    return changeCount_.load();
}

}  // namespace talvor
