/*
 * Keeps one observed object's registrations in a vector and calls the observers when the object
 * reports a change. Each registration gets a fresh id, so duplicates stay distinguishable.
 * didChange delivers by id, which lets observers add or remove registrations while they are being
 * called.
 */
#include "platform/foundation/KeyValueObserving.h"

#include <algorithm>

namespace talvor {

void KeyValueObserver::observeValueForKeyPath_ofObject_change_context(const std::string&, Object*,
                                                                      const Dictionary&, void*) {}

// kind is always 1. new appears only with the New option; old appears only with the Old option and
// a non-null oldValue. Options New|Old give {kind: 1, new: ..., old: ...}, and options 0 give
// {kind: 1}.
Dictionary KeyValueObservers::changeRecord(std::uint32_t options, const Value* oldValue,
                                           const Value& newValue) {
    Dictionary change;
    change.set(std::string(kKeyValueChangeKindKey), Value(1));
    if (options & kKeyValueObservingOptionNew)
        change.set(std::string(kKeyValueChangeNewKey), newValue);
    if (oldValue && (options & kKeyValueObservingOptionOld))
        change.set(std::string(kKeyValueChangeOldKey), *oldValue);
    return change;
}

void KeyValueObservers::add(KeyValueObserver* observer, std::string keyPath, std::uint32_t options,
                            void* context, Object* object, const Value& current) {
    if (!observer) return;
    const auto id = nextId_++;
    registrations_.push_back({id, observer, keyPath, options, context});
    // The registration is stored before the initial call, so the observer can remove it from
    // inside that call.
    if (options & kKeyValueObservingOptionInitial) {
        // The initial call carries no old value.
        observer->observeValueForKeyPath_ofObject_change_context(
            keyPath, object, changeRecord(options, nullptr, current), context);
    }
}

void KeyValueObservers::remove(KeyValueObserver* observer, std::string_view keyPath) {
    // Searching from the back finds the latest matching registration. std::next(it).base() turns
    // the reverse iterator into the forward iterator for the same element.
    auto it = std::find_if(registrations_.rbegin(), registrations_.rend(), [&](const auto& r) {
        return r.observer == observer && r.keyPath == keyPath;
    });
    if (it != registrations_.rend()) registrations_.erase(std::next(it).base());
}

std::size_t KeyValueObservers::count(std::string_view keyPath) const {
    return static_cast<std::size_t>(
        std::count_if(registrations_.begin(), registrations_.end(),
                      [&](const auto& r) { return r.keyPath == keyPath; }));
}

void KeyValueObservers::didChange(Object* object, std::string_view keyPath, const Value& oldValue,
                                  const Value& newValue) {
    // Ids are collected first, so registrations added during the round are not in it. Each id is
    // looked up again because the vector may have changed since.
    std::vector<std::uint64_t> round;
    for (const auto& r : registrations_) {
        if (r.keyPath == keyPath) round.push_back(r.id);
    }
    for (auto id : round) {
        auto it = std::find_if(registrations_.begin(), registrations_.end(),
                               [id](const auto& r) { return r.id == id; });
        if (it == registrations_.end()) continue;  // removed by an earlier observer
        // Copied, since the call may erase from or reallocate the vector and so invalidate the
        // element.
        const Registration r = *it;
        r.observer->observeValueForKeyPath_ofObject_change_context(
            r.keyPath, object, changeRecord(r.options, &oldValue, newValue), r.context);
    }
}

}  // namespace talvor
