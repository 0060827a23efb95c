// A folder a host may choose until it is fixed; from then on it is fixed for the life of the
// process (the bundle and the app home are kept by everything that keeps files in them). A
// lookup before that (an engine asking the version before it attaches) reads the folder as the
// choice stands without fixing it.
#pragma once

#include <mutex>
#include <string>
#include <utility>

namespace talvor {

class ChosenFolder {
  public:
    // `what` names the folder in the reason a late choice is refused ("the app home").
    explicit ChosenFolder(std::string what) : what_(std::move(what)) {}

    // True when `path` is taken, or is already the folder fixed; false with *whyNot set once
    // another folder was fixed.
    bool choose(const std::string& path, std::string* whyNot) {
        std::lock_guard lock(mutex_);
        if (fixed_.empty()) {
            chosen_ = path;
            return true;
        }
        if (fixed_ == path) return true;
        if (whyNot) *whyNot = what_ + " is " + fixed_ + " for the life of the process";
        return false;
    }

    // Fixes the folder unless fixed already: `decide` gets the chosen path (empty when none) and
    // gives the folder.
    template <typename Decide>
    std::string fix(Decide decide) {
        std::lock_guard lock(mutex_);
        if (fixed_.empty()) fixed_ = decide(chosen_);
        return fixed_;
    }

    // The fixed folder, else what `decide` gives for the choice as it stands, leaving it open.
    template <typename Decide>
    std::string peek(Decide decide) {
        std::lock_guard lock(mutex_);
        return fixed_.empty() ? decide(chosen_) : fixed_;
    }

  private:
    std::mutex mutex_;
    std::string what_;
    std::string chosen_;
    std::string fixed_;
};

}  // namespace talvor
