/* The test kit refuses misuse with false (or 0, NULL, an error in JSON) and never crashes: every
 * kit call before the attach, after the detach, with bad arguments, for what is not on screen, and
 * on the desktop backend, where it must not act at all. Plain C11 against the two headers.
 * usage: kit_misuse headless|desktop BUNDLE HOME */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "TalvorIOS.h"
#include "TalvorIOSTesting.h"

/* tapped counts presses of the desktop dialog's button, and it must stay zero. */
static int failures = 0;
static int tapped = 0;

static void onTapped(void) {
    ++tapped;
}

static void expect(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

/* A returned text: is it (not) an error object? Frees it. */
static bool isError(char* text) {
    /* NULL does not count as an error, so the wrappers below treat a NULL reply as acting. A
       refusal has to come back as an error object. */
    const bool error = text && strncmp(text, "{\"error\":", 9) == 0;
    free(text);
    return error;
}

/* Every call that acts, with arguments that would be fine: all refused while the kit cannot act. */
typedef struct {
    /* Label used in the failure message. */
    const char* name;
    /* Returns true when the kit acted. */
    bool (*call)(void);
} Action;

/* Each wrapper passes arguments the kit would accept while attached, so a false return shows a
   refusal due to the moment or backend, not bad input. */
static bool advance(void) {
    return TalvorIOSTesting_Advance(10);
}
static bool runUntilIdle(void) {
    return TalvorIOSTesting_RunUntilIdle(10);
}
static bool tap(void) {
    return TalvorIOSTesting_Tap("OK");
}
static bool rotate(void) {
    return TalvorIOSTesting_Rotate(3);
}
static bool choose(void) {
    return TalvorIOSTesting_ChoosePicture("/no/such.jpg", 0, 0, 0, 0);
}
static bool cancelPicker(void) {
    return TalvorIOSTesting_CancelPicker();
}
static bool answer(void) {
    return TalvorIOSTesting_AnswerPermission("photos", true);
}
static bool preset(void) {
    return TalvorIOSTesting_PresetPermission("microphone", "allow");
}
static bool network(void) {
    return TalvorIOSTesting_SetNetwork("wifi");
}
static bool clipboard(void) {
    return TalvorIOSTesting_SetClipboard("x");
}
static bool microphone(void) {
    return TalvorIOSTesting_FeedMicrophone("/dev/null");
}
static bool pageLoad(void) {
    return TalvorIOSTesting_PageLoad("t");
}
static bool pagePost(void) {
    return TalvorIOSTesting_PagePost("m");
}
static bool pageRequest(void) {
    /* A request id of 0 means refused. */
    return TalvorIOSTesting_PageRequest("n", "[]") != 0;
}
static bool pageAnswer(void) {
    /* Only whether the answer was NULL is kept, and the text is freed at once. */
    char* a = TalvorIOSTesting_PageAnswer(1);
    free(a);
    return a != NULL;
}
static bool pageBack(void) {
    return TalvorIOSTesting_PageBack();
}
static bool pageOpenLink(void) {
    return TalvorIOSTesting_PageOpenLink("https://a.example/");
}
static bool closeBrowser(void) {
    return TalvorIOSTesting_CloseBrowser();
}
static bool loginAs(void) {
    return TalvorIOSTesting_Agent_LoginAs("1", "n", "t");
}
static bool refuseLogin(void) {
    return TalvorIOSTesting_Agent_RefuseLogin(true);
}
static bool payResult(void) {
    return TalvorIOSTesting_Agent_PayResult(false, "no");
}
static bool delay(void) {
    return TalvorIOSTesting_Agent_Delay(5);
}
static bool userCentre(void) {
    return TalvorIOSTesting_Agent_UserCentreLogout();
}
static bool agentReset(void) {
    return TalvorIOSTesting_Agent_Reset();
}
static bool agentCalls(void) {
    /* Only whether a list came back is kept. */
    char* calls = TalvorIOSTesting_Agent_Calls();
    free(calls);
    return calls != NULL;
}
/* Text-returning calls count as acting unless they reply with an error object. */
static bool screen(void) {
    return !isError(TalvorIOSTesting_Screen());
}
static bool opened(void) {
    return !isError(TalvorIOSTesting_OpenedAddresses());
}
static bool speaker(void) {
    return !isError(TalvorIOSTesting_Speaker(NULL, false));
}

/* allRefused walks this table, so each call added here is checked before the attach, on the
   desktop and after the detach. */
static const Action kActions[] = {
    {"Advance", advance},
    {"RunUntilIdle", runUntilIdle},
    {"Tap", tap},
    {"Rotate", rotate},
    {"ChoosePicture", choose},
    {"CancelPicker", cancelPicker},
    {"AnswerPermission", answer},
    {"PresetPermission", preset},
    {"SetNetwork", network},
    {"SetClipboard", clipboard},
    {"FeedMicrophone", microphone},
    {"PageLoad", pageLoad},
    {"PagePost", pagePost},
    {"PageRequest", pageRequest},
    {"PageAnswer", pageAnswer},
    {"PageBack", pageBack},
    {"PageOpenLink", pageOpenLink},
    {"CloseBrowser", closeBrowser},
    {"Agent_LoginAs", loginAs},
    {"Agent_RefuseLogin", refuseLogin},
    {"Agent_PayResult", payResult},
    {"Agent_Delay", delay},
    {"Agent_UserCentreLogout", userCentre},
    {"Agent_Reset", agentReset},
    {"Agent_Calls", agentCalls},
    {"Screen", screen},
    {"OpenedAddresses", opened},
    {"Speaker", speaker},
};

/* Every failure message names the call and the moment, for example "Tap refused after the detach". */
static void allRefused(const char* when) {
    char what[200];
    for (size_t i = 0; i < sizeof kActions / sizeof kActions[0]; ++i) {
        snprintf(what, sizeof what, "%s refused %s", kActions[i].name, when);
        expect(!kActions[i].call(), what);
    }
}

/* Attached and headless, but with nothing on screen, no virtual clock and another agent. */
static void nothingToActOn(void) {
    /* In this program no virtual clock is chosen before the attach, so Advance and RunUntilIdle
       are refused. The entry with a NULL call is only a label that the loop skips, and the two
       missing-file checks follow it directly. */
    static const Action kNothing[] = {
        {"Advance without a virtual clock", advance},
        {"RunUntilIdle without a virtual clock", runUntilIdle},
        {"Tap with no button", tap},
        {"ChoosePicture with no picker", choose},
        {"CancelPicker with no picker", cancelPicker},
        {"AnswerPermission with no prompt", answer},
        {"PageLoad with no browser", pageLoad},
        {"PagePost with no page", pagePost},
        {"PageRequest with no page", pageRequest},
        {"PageAnswer for no request", pageAnswer},
        {"PageBack with no page", pageBack},
        {"PageOpenLink with no page", pageOpenLink},
        {"CloseBrowser with no browser", closeBrowser},
        {"Agent_LoginAs with another agent", loginAs},
        {"Agent_Calls with another agent", agentCalls},
        {"FeedMicrophone with a missing file", NULL},
    };
    for (size_t i = 0; i < sizeof kNothing / sizeof kNothing[0]; ++i)
        if (kNothing[i].call) expect(!kNothing[i].call(), kNothing[i].name);
    expect(!TalvorIOSTesting_FeedMicrophone("/no/such/file.wav"), "a missing WAV");
    expect(!TalvorIOSTesting_FeedMicrophone("/no/such/file.raw"), "a missing raw file");

    /* Bad arguments: NULL, text that is not UTF-8, words that name nothing, out of range. */
    expect(!TalvorIOSTesting_Tap(NULL), "Tap(NULL)");
    /* The bytes are not valid UTF-8, so the caption is refused before any lookup. */
    expect(!TalvorIOSTesting_Tap("\xff\xfe"), "Tap(not UTF-8)");
    /* The values accepted elsewhere are 1, 3 and 4, and 0 and 5 lie outside them. */
    expect(!TalvorIOSTesting_Rotate(0) && !TalvorIOSTesting_Rotate(5), "Rotate out of range");
    /* This is refused with only nothing on screen, with no camera prompt showing. */
    expect(!TalvorIOSTesting_AnswerPermission("camera", true), "AnswerPermission(camera)");
    expect(!TalvorIOSTesting_AnswerPermission(NULL, true), "AnswerPermission(NULL)");
    expect(!TalvorIOSTesting_PresetPermission("photos", "maybe"), "PresetPermission(maybe)");
    expect(!TalvorIOSTesting_PresetPermission("contacts", "allow"), "PresetPermission(contacts)");
    expect(!TalvorIOSTesting_PresetPermission("photos", NULL), "PresetPermission(NULL)");
    expect(!TalvorIOSTesting_SetNetwork("5g") && !TalvorIOSTesting_SetNetwork(NULL),
           "SetNetwork(5g, NULL)");
    expect(!TalvorIOSTesting_SetClipboard(NULL), "SetClipboard(NULL)");
    expect(!TalvorIOSTesting_ChoosePicture(NULL, 0, 0, 1, 1), "ChoosePicture(NULL)");
    expect(TalvorIOSTesting_PageRequest(NULL, "[]") == 0, "PageRequest(NULL)");
    /* A negative step is refused, unlike Advance(0) in kit_calls. */
    expect(!TalvorIOSTesting_Advance(-1), "Advance(-1)");
    /* Reading the speaker works while attached, even with nothing played. */
    expect(!isError(TalvorIOSTesting_Speaker(NULL, true)), "Speaker reads while attached");
    /* Writing to a folder that does not exist returns an error object rather than NULL. */
    expect(isError(TalvorIOSTesting_Speaker("/no/such/folder/out.raw", false)),
           "Speaker to a folder that is not there");

    /* What works without anything on screen. */
    expect(TalvorIOSTesting_SetNetwork("none"), "SetNetwork(none)");
    /* The game reads the text back through its own clipboard call, and the returned copy is the
       caller's to free. */
    expect(TalvorIOSTesting_SetClipboard("copied"), "SetClipboard");
    char* clip = TalvorIOS_GetTextClipboard();
    expect(clip && strcmp(clip, "copied") == 0, "the game reads the clipboard");
    free(clip);
    /* Rotation needs nothing on screen, and the next dump shows the new orientation. */
    expect(TalvorIOSTesting_Rotate(3), "Rotate(landscape right)");
    char* shown = TalvorIOSTesting_Screen();
    expect(shown && strstr(shown, "\"orientation\":\"landscapeRight\""), "the screen turned");
    free(shown);
    /* Choosing the virtual clock works only before the attach. */
    expect(!TalvorIOSTesting_UseVirtualClock(), "no virtual clock once attached");
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s headless|desktop BUNDLE HOME\n", argv[0]);
        return 2;
    }
    /* Any mode word other than "desktop" takes the headless path. */
    const bool desktop = strcmp(argv[1], "desktop") == 0;
    /* Both modes first check every call before the attach. */
    allRefused("before the attach");
    if (desktop) {
        expect(!TalvorIOSTesting_UseVirtualClock(), "no virtual clock on the desktop");
        if (!TalvorIOS_Host_Attach(argv[2], argv[3])) {
            fprintf(stderr, "FAILED: attach\n");
            return 1;
        }
        /* The desktop shows a real dialog with an OK button, so allRefused's Tap("OK") has
           something it could press. The pump after the checks delivers any callback, and tapped
           must stay zero. */
        TalvorIOS_DialogManager_ShowMessage("On the desktop", "m", "OK", onTapped);
        TalvorIOS_Host_Pump();
        allRefused("on the desktop");
        TalvorIOS_Host_Pump();
        expect(tapped == 0, "the desktop's dialog was not pressed");
    } else {
        if (!TalvorIOS_Host_Attach(argv[2], argv[3])) {
            fprintf(stderr, "FAILED: attach\n");
            return 1;
        }
        nothingToActOn();
    }
    /* After the detach every call must refuse again, whichever mode ran. */
    TalvorIOS_Host_Detach();
    allRefused("after the detach");
    printf("%s\n", failures ? "misuse: FAILED" : "misuse: passed");
    return failures ? 1 : 0;
}
