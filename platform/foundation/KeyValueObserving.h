// Key-value observation: an object announces changes of its named properties to the observers
// registered for them, with a change record shaped as on the device. Main thread only, like the
// objects that use it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

namespace talvor {

class Object;

enum KeyValueObservingOptions : std::uint32_t {
    kKeyValueObservingOptionNew = 0x01,      // the change record holds the new value
    kKeyValueObservingOptionOld = 0x02,      // ... and the old one
    kKeyValueObservingOptionInitial = 0x04,  // one call at registration with the current value
};

// Keys of the change record. "kind" is 1 (a setting) for every change these objects announce.
inline constexpr std::string_view kKeyValueChangeKindKey = "kind";
inline constexpr std::string_view kKeyValueChangeNewKey = "new";
inline constexpr std::string_view kKeyValueChangeOldKey = "old";

class KeyValueObserver {
  public:
    virtual ~KeyValueObserver() = default;
    // Called on the changing object's thread after each change of an observed key. The base
    // implementation drops the call: a change nobody handles is not an error.
    virtual void observeValueForKeyPath_ofObject_change_context(const std::string& keyPath,
                                                                Object* object,
                                                                const Dictionary& change,
                                                                void* context);
};

// The registrations of one observed object. The object owns it and calls didChange after every
// change; an observer must remove itself before it goes away (it is held by plain pointer).
class KeyValueObservers {
  public:
    // The same observer may register for a key more than once (it is then called once per
    // registration), as on the device.
    void add(KeyValueObserver* observer, std::string keyPath, std::uint32_t options, void* context,
             Object* object, const Value& current);
    // Removes the observer's latest registration for the key; nothing when there is none.
    void remove(KeyValueObserver* observer, std::string_view keyPath);
    std::size_t count(std::string_view keyPath) const;

    // Tells every observer of `keyPath`. Observers may add or remove registrations from inside
    // the call: one removed during the round is not called after its removal.
    void didChange(Object* object, std::string_view keyPath, const Value& oldValue,
                   const Value& newValue);

  private:
    struct Registration {
        std::uint64_t id;
        KeyValueObserver* observer;
        std::string keyPath;
        std::uint32_t options;
        void* context;
    };
    static Dictionary changeRecord(std::uint32_t options, const Value* oldValue,
                                   const Value& newValue);
    std::vector<Registration> registrations_;
    std::uint64_t nextId_ = 1;
};

}  // namespace talvor
