#include "platform/runtime/ClassRegistry.h"

#include <map>
#include <mutex>

namespace talvor {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, ClassRegistry::Factory, std::less<>> factories;
};

Registry& registry() {
    // Never destroyed: its factories' code belongs to the libraries that registered them, which
    // a host may unload before this library's exit handlers run (Mono unloads the plugin first).
    static auto* r = new Registry;
    return *r;
}

}  // namespace

void ClassRegistry::registerClass(std::string name, Factory factory) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.factories[std::move(name)] = std::move(factory);
}

bool ClassRegistry::hasClass(std::string_view name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.factories.find(name) != r.factories.end();
}

std::shared_ptr<Object> ClassRegistry::create(std::string_view name) {
    Factory factory;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.factories.find(name);
        if (it == r.factories.end()) return nullptr;
        factory = it->second;
    }
    // The factory runs outside the lock: a constructor may itself look classes up.
    try {
        return factory ? factory() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace talvor
