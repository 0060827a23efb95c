/*
 * Resolves the game framework step by step and stops at the first failure, leaving framework null
 * and a reason in error: find the folder, load its executable, read NSPrincipalClass, build that
 * class from the registry and take its shared instance.
 */
#include "host/GameHostLoader.h"

#include <elf.h>
#include <link.h>

#include "platform/bundle/Bundle.h"
#include "platform/runtime/ClassRegistry.h"

// The linker's symbol for the first byte of this executable's image: its ELF header.
extern "C" const ElfW(Ehdr) __ehdr_start __attribute__((visibility("hidden")));

GameHostLoadResult GameHostLoader() {
    GameHostLoadResult result;
    auto main = talvor::Bundle::mainBundle();
    // Without a main bundle, the folder is looked for under the current directory ".".
    result.path =
        (main ? main->bundlePath() : std::string(".")) + "/Frameworks/UnityFramework.framework";

    auto bundle = talvor::Bundle::bundleWithPath(result.path);
    if (!bundle) {
        result.error = "no framework folder there";
        return result;
    }
    // A failed load that gives no reason still gets one, so error is never empty on this path.
    if (!bundle->isLoaded() && !bundle->load(&result.error)) {
        if (result.error.empty()) result.error = "the framework's executable did not load";
        return result;
    }
    const auto* principal = bundle->objectForInfoDictionaryKey("NSPrincipalClass");
    if (!principal || !principal->text() || principal->text()->empty()) {
        result.error = "its Info.plist names no NSPrincipalClass";
        return result;
    }
    auto cls = talvor::ClassRegistry::createAs<GameFrameworkProtocol>(*principal->text());
    if (!cls) {
        result.error = "principal class " + *principal->text() + " is not registered";
        return result;
    }
    auto framework = cls->getInstance();
    if (!framework) {
        result.error = "principal class " + *principal->text() + " gave no shared object";
        return result;
    }
    if (!framework->appController()) framework->setExecuteHeader(&__ehdr_start);
    result.framework = std::move(framework);
    return result;
}
