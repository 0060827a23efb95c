// Classes found by name at run time. A library registers its classes when it loads
// (TALVOR_REGISTER_CLASS at namespace scope); lookup gives a new instance or nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/runtime/Object.h"

namespace talvor {

class ClassRegistry {
  public:
    using Factory = std::function<std::shared_ptr<Object>()>;

    // A later registration under the same name replaces the earlier one.
    static void registerClass(std::string name, Factory factory);
    static bool hasClass(std::string_view name);
    // New instance of the named class, or nullptr when no such class is registered or its
    // factory gives nothing (or throws).
    static std::shared_ptr<Object> create(std::string_view name);

    // New instance viewed as T; an instance of another kind counts as none.
    template <class T>
    static std::shared_ptr<T> createAs(std::string_view name) {
        return std::dynamic_pointer_cast<T>(create(name));
    }
};

}  // namespace talvor

#define TALVOR_REGISTER_CLASS(Class)                                                      \
    [[maybe_unused]] static const bool talvorRegistered_##Class = [] {                    \
        ::talvor::ClassRegistry::registerClass(#Class, [] {                               \
            return std::static_pointer_cast<::talvor::Object>(std::make_shared<Class>()); \
        });                                                                               \
        return true;                                                                      \
    }()
