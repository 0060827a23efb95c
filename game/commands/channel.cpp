// The channel family: the publisher agent's login, pay, role reports and parameters.
#include <cstdlib>
#include <string>

#include "game/Commands.h"
#include "plugin/include/TalvorIOS.h"

namespace {

// Each callback prints through printCallback under its own name, which is also the name a wait
// command counts.
void onInit(bool initialised) {
    game::printCallback("init", {initialised ? "true" : "false"});
}
void onLogin(const char* json) {
    // The login text has its token masked before printing; a null pointer prints as NULL.
    game::printCallback("login", {json ? game::quote(game::maskToken(json).c_str()) : "NULL"});
}
void onLogout() {
    game::printCallback("logout", {});
}
void onPay(bool flag, const char* text) {
    game::printCallback("pay", {flag ? "true" : "false", game::quote(text)});
}
void onReserve(const char* json) {
    game::printCallback("reserve", {game::quote(json)});
}

// Prints a returned text and frees it, as the game owns it.
void printOwned(const std::string& name, char* text) {
    game::print("= " + name + " " + game::quote(text));
    std::free(text);
}

using TextExport = void (*)(const char*);

// Registers a command that hands its first word to a one-text export; with needsArgument false, as
// for login and logout, it runs even with no words and passes game::arg(args, 0) as is.
void textCommand(const std::string& name, const std::string& usage, const std::string& exportName,
                 TextExport fn, bool needsArgument = true) {
    game::registerCommand({"channel", name, usage, "calls " + exportName,
                           [fn, needsArgument](const game::Args& args) {
                               // Returning false makes the shell print the usage and mark the run
                               // failed.
                               if (needsArgument && args.empty()) return false;
                               fn(game::arg(args, 0));
                               return true;
                           }});
}

using OwnedExport = char* (*)();

// For exports that return a text the caller frees; the result prints as "= NAME text".
void queryCommand(const std::string& name, const std::string& exportName, OwnedExport fn) {
    game::registerCommand(
        {"channel", name, "", "prints " + exportName + "()", [name, fn](const game::Args&) {
             printOwned(name, fn());
             return true;
         }});
}

// Single quotes wrap the JSON so the shell's tokenizer keeps it as one word with its double quotes
// literal.
const char* kRole =
    R"('{"RoleID":1001,"RoleName":"Ayla","RoleLevel":12,"ZoneName":"North","ZoneID":3,"VIP":1,)"
    R"("Diamond":60,"CreateTime":1700000000,"roleCapability":900,"GuildName":"Owls"}')";
// Quoted the same way, so the pay line in the tour splits into exactly four words.
const char* kPayInfo =
    R"('{"ZoneID":3,"RoleID":1001,"RoleName":"Ayla","ProductName":"Gems","ProductDesc":"60 gems",)"
    R"("ZoneName":"North","RoleLevel":12,"Ratio":10,"VIP":1,"Diamond":60,"roleCapability":900}')";

const bool registered = [] {
    // Order 100: the callbacks are set before Init, so a callback that Init fires finds its
    // handler.
    game::registerStartup(100, [] {
        TalvorIOS_ChannelAgent_SetInitCallback(onInit);
        TalvorIOS_ChannelAgent_SetLoginCallback(onLogin);
        TalvorIOS_ChannelAgent_SetLogoutCallback(onLogout);
        TalvorIOS_ChannelAgent_SetPayCallback(onPay);
        TalvorIOS_ChannelAgent_SetReserveCallback(onReserve);
        TalvorIOS_ChannelAgent_Init();
    });

    // Lets a script call Init again after the startup step.
    game::registerCommand(
        {"channel", "init", "", "calls TalvorIOS_ChannelAgent_Init", [](const game::Args&) {
             TalvorIOS_ChannelAgent_Init();
             return true;
         }});
    textCommand("login", "[TEXT]", "TalvorIOS_ChannelAgent_Login", TalvorIOS_ChannelAgent_Login,
                false);
    textCommand("logout", "[TEXT]", "TalvorIOS_ChannelAgent_Logout", TalvorIOS_ChannelAgent_Logout,
                false);
    game::registerCommand({"channel", "pay", "INFO ORDER PRODUCT AMOUNT",
                           "calls TalvorIOS_ChannelAgent_Pay", [](const game::Args& args) {
                               // Exactly four words; the amount is read with numberArg.
                               if (args.size() != 4) return false;
                               TalvorIOS_ChannelAgent_Pay(game::arg(args, 0), game::arg(args, 1),
                                                          game::arg(args, 2),
                                                          game::numberArg(args, 3));
                               return true;
                           }});
    textCommand("reserve", "MESSAGE", "TalvorIOS_ChannelAgent_Reserve",
                TalvorIOS_ChannelAgent_Reserve);
    textCommand("game-community", "TEXT", "TalvorIOS_ChannelAgent_GameCommunity",
                TalvorIOS_ChannelAgent_GameCommunity);
    textCommand("enter-zone", "ROLE", "TalvorIOS_ChannelAgent_ReportEnterZone",
                TalvorIOS_ChannelAgent_ReportEnterZone);
    textCommand("create-role", "ROLE", "TalvorIOS_ChannelAgent_ReportCreateRole",
                TalvorIOS_ChannelAgent_ReportCreateRole);
    textCommand("login-role", "ROLE", "TalvorIOS_ChannelAgent_ReportLoginRole",
                TalvorIOS_ChannelAgent_ReportLoginRole);
    textCommand("logout-role", "ROLE", "TalvorIOS_ChannelAgent_ReportLogoutRole",
                TalvorIOS_ChannelAgent_ReportLogoutRole);
    textCommand("level-up", "ROLE", "TalvorIOS_ChannelAgent_ReportLevelUp",
                TalvorIOS_ChannelAgent_ReportLevelUp);
    textCommand("facebook-active", "TYPE", "TalvorIOS_ChannelAgent_FacebookActive",
                TalvorIOS_ChannelAgent_FacebookActive);
    queryCommand("channel-id", "TalvorIOS_ChannelAgent_GetChannelID",
                 TalvorIOS_ChannelAgent_GetChannelID);
    queryCommand("agent-id", "TalvorIOS_ChannelAgent_GetAgentID",
                 TalvorIOS_ChannelAgent_GetAgentID);
    queryCommand("init-url", "TalvorIOS_ChannelAgent_GetInitUrl",
                 TalvorIOS_ChannelAgent_GetInitUrl);
    queryCommand("init-data", "TalvorIOS_ChannelAgent_GetInitData",
                 TalvorIOS_ChannelAgent_GetInitData);
    queryCommand("alias-path-map", "TalvorIOS_ChannelAgent_AliasPathMap",
                 TalvorIOS_ChannelAgent_AliasPathMap);
    queryCommand("encrypt-key", "TalvorIOS_ChannelAgent_EncryptKey",
                 TalvorIOS_ChannelAgent_EncryptKey);
    // Outlog returns a flag, printed as true or false.
    game::registerCommand(
        {"channel", "outlog", "", "prints TalvorIOS_ChannelAgent_Outlog()", [](const game::Args&) {
             game::print(std::string("= outlog ") +
                         (TalvorIOS_ChannelAgent_Outlog() ? "true" : "false"));
             return true;
         }});

    const std::string role = kRole;
    // wait login holds the pay line until a login callback arrives; wait logout holds the final
    // logout command until one more logout callback arrives, each within the default timeout.
    game::registerTour(100, "channel",
                       {
                           "init-data",
                           "agent-id",
                           "channel-id",
                           "init-url",
                           "login",
                           "wait login",
                           std::string("pay ") + kPayInfo + " order-1 gems.60 6",
                           "create-role " + role,
                           "enter-zone " + role,
                           "level-up " + role,
                           "login-role " + role,
                           "logout-role " + role,
                           R"(reserve '{"type":"eventReport"}')",
                           R"(reserve '{"type":"showUserCenter"}')",
                           "wait logout",
                           "logout",
                       });
    return true;
}();

}  // namespace
