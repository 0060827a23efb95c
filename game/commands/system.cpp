// The system family: the console plays the operating system and sends application events.
#include "game/Commands.h"
#include "platform/ui/Application.h"

namespace {

// Every system command reaches the one shared Application instance through this.
talvor::Application& app() {
    return talvor::Application::shared();
}

const bool registered = [] {
    game::registerCommand({"system", "open-url", "URL",
                           "the system opens URL in the app (application:openURL:options:)",
                           [](const game::Args& args) {
                               // Exactly one argument, the URL. The printed true or false is what
                               // the app's open handler returned.
                               if (args.size() != 1) return false;
                               game::print(std::string("= open-url ") +
                                           (app().openURL(args[0]) ? "true" : "false"));
                               return true;
                           }});
    game::registerCommand(
        {"system", "background", "", "the app moves to the background", [](const game::Args&) {
             // Ignores arguments. Nothing here checks the current state, so calling background
             // twice in a row is passed straight to the application.
             app().enterBackground();
             return true;
         }});
    game::registerCommand(
        {"system", "foreground", "", "the app comes back to the foreground", [](const game::Args&) {
             app().enterForeground();
             return true;
         }});
    game::registerCommand(
        {"system", "memory-warning", "", "the system warns of low memory", [](const game::Args&) {
             // Delivers one memory warning per call. Any reaction shows up only through whatever
             // the app prints in response.
             app().receiveMemoryWarning();
             return true;
         }});
    return true;
}();

}  // namespace
