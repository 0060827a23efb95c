/* A small game's login, shop and profile screens, tested through the TalvorIOS test kit: the
 * test plays the person and the publisher, headlessly and in virtual time. Uses only the installed
 * headers and pkg-config:
 *
 *     cc game_flow.c $(pkg-config --cflags --libs talvor-ios-testing) -o game_flow
 *     ./game_flow BUNDLE HOME PICTURE
 *
 * BUNDLE holds Info.plist and a channel_info.plist naming TalvorTestAgent (samples/kit-bundle);
 * HOME is an empty folder (mode 0700); PICTURE a JPEG or PNG the player picks as an avatar. It
 * prints the transcript of the flow and exits 0 when every step went as expected. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <TalvorIOS.h>
#include <TalvorIOSTesting.h>

/* ---- The game: what a game's scripts do with the plugin ---------------------------------- */

static char token[128];
static char avatar[1024];
static int networkState = -1;
static int loggedOut = 0;

static void say(const char* line) {
    printf("game: %s\n", line);
}

static const char* baseName(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

static void onLogin(const char* json) {
    /* The game keeps the token for its own server and the page. */
    const char* at = strstr(json, "\"token\":\"");
    if (at) {
        at += strlen("\"token\":\"");
        size_t n = strcspn(at, "\"");
        if (n >= sizeof token) n = sizeof token - 1;
        memcpy(token, at, n);
        token[n] = '\0';
    }
    printf("game: logged in %s\n", json);
}

static void onLogout(void) {
    loggedOut = 1;
    say("logged out");
}

static void onPayFailureConfirmed(void) {
    say("the player confirmed the payment failure");
}

static void onPay(bool success, const char* message) {
    printf("game: pay %s (%s)\n", success ? "made" : "failed", message ? message : "");
    if (!success)
        TalvorIOS_DialogManager_ShowMessage("Payment failed", message ? message : "", "OK",
                                            onPayFailureConfirmed);
}

static void onPicked(const char* big, const char* small) {
    snprintf(avatar, sizeof avatar, "%s", big);
    printf("game: avatar %s, %s\n", baseName(big), baseName(small));
}

static void onSaved(bool success, const char* message) {
    printf("game: album save %s %s\n", success ? "done" : "refused", message);
}

static void onNetwork(int32_t state, const char* name) {
    networkState = state;
    printf("game: network %d %s\n", state, name);
}

static void onPageRequest(int64_t id, const char* name, const char* arguments, const char* page) {
    printf("game: page %s asks %s %s\n", page, name, arguments);
    if (strcmp(name, "token") == 0 && strncmp(page, "https://game.example/", 21) == 0) {
        char answer[200];
        snprintf(answer, sizeof answer, "{\"token\":\"%s\"}", token);
        TalvorIOS_WebView_Answer(id, true, answer);
    } else {
        TalvorIOS_WebView_Answer(id, false, "not for this page");
    }
}

static void gameStarts(void) {
    TalvorIOS_ChannelAgent_SetLoginCallback(onLogin);
    TalvorIOS_ChannelAgent_SetLogoutCallback(onLogout);
    TalvorIOS_ChannelAgent_SetPayCallback(onPay);
    TalvorIOS_WebView_SetRequestCallback(onPageRequest);
    TalvorIOS_SetNetWorkStateReceiver(onNetwork);
    TalvorIOS_ChannelAgent_Init();
}

/* ---- The test ---------------------------------------------------------------------------- */

static int failures = 0;

static void check(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

/* Prints the screen and checks that it holds `expected`. */
static void screenHas(const char* expected) {
    char* screen = TalvorIOSTesting_Screen();
    printf("screen: %s\n", screen ? screen : "NULL");
    check(screen && strstr(screen, expected), expected);
    free(screen);
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s BUNDLE HOME PICTURE\n", argv[0]);
        return 2;
    }
    const char* picture = argv[3];

    check(TalvorIOSTesting_UseVirtualClock(), "virtual clock");
    check(TalvorIOS_Host_Attach(argv[1], argv[2]), "attach");
    screenHas("\"splash\":{\"image\":\"splash_image_0.jpg\"}");
    /* The splash goes by its own timers: no sleep, virtual time. */
    check(TalvorIOSTesting_RunUntilIdle(10000), "the splash ends");
    screenHas("\"splash\":null");

    /* The machine's own network must not show: the game starts on Wi-Fi, then moves. */
    check(TalvorIOSTesting_SetNetwork("wifi"), "Wi-Fi");
    gameStarts();
    check(networkState == 2, "the game hears Wi-Fi first");
    check(TalvorIOSTesting_SetNetwork("cellular"), "cellular");
    check(networkState == 1, "the game hears cellular");

    /* Login screen. */
    check(TalvorIOSTesting_Agent_LoginAs("42", "Ayla", "tok-42"), "account");
    TalvorIOS_ChannelAgent_Login("");
    check(TalvorIOSTesting_Advance(0), "login answer");
    check(strcmp(token, "tok-42") == 0, "logged in with the token");

    /* Shop: the payment fails, the game says so in a dialog, the player confirms. */
    check(TalvorIOSTesting_Agent_PayResult(false, "card declined"), "pay answer");
    check(TalvorIOSTesting_Agent_Delay(1500), "the publisher answers in 1.5 s");
    TalvorIOS_ChannelAgent_Pay("{\"ZoneID\":3,\"RoleID\":1001,\"ProductDesc\":\"60 gems\"}",
                               "order-1", "gems.60", 6);
    check(TalvorIOSTesting_Advance(1499), "not yet");
    screenHas("\"alert\":null");
    check(TalvorIOSTesting_Advance(1), "the answer");
    screenHas(
        "\"alert\":{\"buttons\":[\"OK\"],\"message\":\"card declined\","
        "\"title\":\"Payment failed\"}");
    check(!TalvorIOSTesting_Tap("Cancel"), "no Cancel button");
    check(TalvorIOSTesting_Tap("OK"), "confirm");
    screenHas("\"alert\":null");

    /* Profile: an avatar picked and cropped, saved to the album after a refusal and a grant. */
    TalvorIOS_ImagePicker_PickFromPhoto(0, 0, onPicked);
    screenHas("\"picker\":{\"cropStep\":true,\"source\":\"library\"}");
    check(TalvorIOSTesting_ChoosePicture(picture, 10, 20, 300, 300), "pick and crop");
    check(avatar[0] != '\0', "the avatar came");
    screenHas("\"picker\":null");
    check(TalvorIOSTesting_PresetPermission("photos", "ask"), "photo access not decided yet");
    TalvorIOS_AddToPhoto(avatar, onSaved);
    check(TalvorIOSTesting_Advance(0), "the game's call reaches the album");
    screenHas("\"permissionPrompts\":[\"photos\"]");
    check(TalvorIOSTesting_AnswerPermission("photos", false), "refuse photos");
    check(!TalvorIOS_IsPhotoPurview(), "no photo access");
    /* The player turns access on in the settings, then saves again. */
    check(TalvorIOSTesting_PresetPermission("photos", "allow"), "grant in the settings");
    TalvorIOS_AddToPhoto(avatar, onSaved);
    check(TalvorIOSTesting_Advance(0), "the save");

    /* The profile page asks the game for the token. */
    TalvorIOS_WebView_Open("https://game.example/profile");
    check(TalvorIOSTesting_PageLoad("Profile"), "the page loads");
    screenHas("\"title\":\"Profile\"");
    int64_t request = TalvorIOSTesting_PageRequest("token", "[]");
    check(request > 0, "the page asks");
    char* answer = TalvorIOSTesting_PageAnswer(request);
    printf("page heard: %s\n", answer ? answer : "NULL");
    check(answer && strcmp(answer, "{\"resolved\":true,\"value\":{\"token\":\"tok-42\"}}") == 0,
          "the page has the token");
    free(answer);
    check(TalvorIOSTesting_CloseBrowser(), "close the browser");
    screenHas("\"browser\":null");

    /* The player logs out in the publisher's user centre. */
    check(TalvorIOSTesting_Agent_UserCentreLogout(), "user centre");
    check(TalvorIOSTesting_Advance(1500), "its answer");
    check(loggedOut, "the game heard the logout");

    char* calls = TalvorIOSTesting_Agent_Calls();
    printf("agent: %s\n", calls ? calls : "NULL");
    free(calls);
    TalvorIOS_Host_Detach();
    check(!TalvorIOSTesting_Tap("OK"), "nothing after detach");
    printf("%s\n", failures ? "flow: FAILED" : "flow: passed");
    return failures ? 1 : 0;
}
