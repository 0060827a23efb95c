// Which backend shows this process's screen and plays its sound, and the registry of the
// contracts each family's backend implements.
//
// Every process starts headless: the platform's object model is all there is, and tests and the
// console game act as the person. A process that chooses the desktop (TALVOR_BACKEND=desktop, or
// GameHost --desktop) loads libTalvorDesktop.so from beside libTalvorPlatform.so; its start
// function installs its implementation of each family here. Families look theirs up with
// Backend::get<Contract>(), which falls back to the contract's headless implementation.
//
// A family plugs in with a contract class that names itself and has a headless implementation:
//
//     class AlertBackend {
//       public:
//         static constexpr std::string_view kBackendFamily = "alert";
//         static AlertBackend& headless();        // lives for the whole process
//         virtual ~AlertBackend() = default;
//         virtual void present(AlertController& alert) = 0;
//     };
//
//     Backend::get<AlertBackend>().present(*alert);               // the platform's call site
//     Backend::install<AlertBackend>(new DesktopAlerts);          // the desktop library's start
#pragma once

#include <string>
#include <string_view>

namespace talvor {

enum class BackendKind { Headless, Desktop };

class Backend {
  public:
    // The backend in charge. Headless until a desktop started; never changes after that. Any
    // thread.
    static BackendKind active();
    // "headless" or "desktop".
    static const char* name(BackendKind kind);

    // Main thread, before the launch (Application::run calls it). Chooses from TALVOR_BACKEND
    // once per process; later calls do nothing. "desktop" that cannot start (no display, library
    // missing, the toolkit refused the display) is logged and the process stays headless, as is
    // a value that names no backend. Unset or "headless": headless, and nothing is loaded.
    static void activateFromEnvironment();
    // Main thread. Starts the desktop backend now (and marks the environment's choice as made).
    // True when the desktop runs (also when it already did); false with *whyNot set to one line
    // when it cannot. Once the process stayed headless on a failed start, later calls fail too.
    static bool activateDesktop(std::string* whyNot);

    // The family registry. install() is for a backend's start function on the main thread; the
    // implementation is not owned and must live until the process ends. installed() gives the
    // implementation a backend installed, or nullptr; get() gives it, else the contract's headless
    // one. Lookups are thread-safe; what the implementation allows on which thread is the
    // contract's business.
    template <class Contract>
    static void install(Contract* implementation) {
        installErased(Contract::kBackendFamily, implementation);
    }
    template <class Contract>
    static Contract* installed() {
        return static_cast<Contract*>(installedErased(Contract::kBackendFamily));
    }
    template <class Contract>
    static Contract& get() {
        if (Contract* implementation = installed<Contract>()) return *implementation;
        return Contract::headless();
    }

  private:
    static void installErased(std::string_view family, void* implementation);
    static void* installedErased(std::string_view family);
};

// The desktop library's start function, looked up by this name after dlopen(). Main thread.
// Returns false with *whyNot set to one line when the desktop cannot run here; it installs
// nothing in that case.
using DesktopStartFunction = bool (*)(std::string* whyNot);
inline constexpr const char* kDesktopStartSymbol = "TalvorDesktop_Start";
inline constexpr const char* kDesktopLibraryName = "libTalvorDesktop.so";
// Where an installed tree keeps the desktop library and its modules: a folder of this name beside
// libTalvorPlatform.so (in a bundle's Frameworks folder they lie beside it directly).
inline constexpr const char* kModuleFolderName = "talvor-ios";

}  // namespace talvor
