/* Drives the channel through libTalvorIOS.so loaded with dlopen() alone, as a game engine's
 * script host does: no link-time dependency, only the C header. Built as C11 with -Werror, so it
 * also proves that TalvorIOS.h is valid C. Exits non-zero on the first unexpected result. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "TalvorIOS.h"

/* Counts the unexpected results of main's checks. hostLoop's count is added to it at the end, and
   the exit status is 1 whenever it is not zero. */
static int failures = 0;
static int initCount = 0;
static char lastReserve[512];

/* A successful init adds 1 and a failed one adds 100. A single check that initCount is 1 then
   catches a failure, a missing call and a repeated call alike: two successes give 2, one failure
   gives 100. */
static void onInit(bool ok) {
    initCount += ok ? 1 : 100;
}
/* Keeps the last reserve event, cut to 511 characters by snprintf. A NULL event is stored as
   "<null>", so the comparison after the call still runs. */
static void onReserve(const char* json) {
    snprintf(lastReserve, sizeof lastReserve, "%s", json ? json : "<null>");
}

/* Fails when exactly one of got and expected is NULL, or when both texts differ. got is freed in
   every case, so each getter's result is passed straight in and never used again. */
static void expectText(const char* what, char* got, const char* expected) {
    if ((got == NULL) != (expected == NULL) || (got && strcmp(got, expected) != 0)) {
        fprintf(stderr, "%s: got \"%s\", expected \"%s\"\n", what, got ? got : "<null>",
                expected ? expected : "<null>");
        ++failures;
    }
    free(got);
}

/* Yields dlsym's result. Callers store it through *(void**)& because ISO C defines no conversion
   from an object pointer to a function pointer, which a -Werror C11 build would reject. */
#define LOOKUP(handle, name) ((void)0, dlsym(handle, name))

/* Counts calls of the dialog callback. No dialog is ever tapped, so any call is a failure. */
static int shown = 0;
static void onShown(void) {
    ++shown;
}

/* The engine's side: attach, a few frames, detach, and again, as an editor reloading scripts. */
static int hostLoop(void* lib) {
    typedef bool (*Attach)(const char*, const char*);
    typedef int (*Pump)(void);
    typedef void (*Detach)(void);
    typedef void (*Show)(const char*, const char*, const char*, DialogCallback);
    Attach attach;
    /* The wake descriptor getter shares Pump's int(void) signature. */
    Pump pump, wakeFd;
    Detach detach;
    Show show;
    int bad = 0, round, frame;
    *(void**)&attach = LOOKUP(lib, "TalvorIOS_Host_Attach");
    *(void**)&pump = LOOKUP(lib, "TalvorIOS_Host_Pump");
    *(void**)&wakeFd = LOOKUP(lib, "TalvorIOS_Host_WakeFd");
    *(void**)&detach = LOOKUP(lib, "TalvorIOS_Host_Detach");
    *(void**)&show = LOOKUP(lib, "TalvorIOS_DialogManager_ShowMessage");
    if (!attach || !pump || !wakeFd || !detach || !show) {
        fprintf(stderr, "missing host export\n");
        return 1;
    }
    /* Before any attach, the pump must return -1. */
    if (pump() != -1) {
        fprintf(stderr, "pump before attach should do nothing\n");
        ++bad;
    }
    /* Two full attach-detach rounds, so a detach has to leave the library ready for the next
       attach. */
    for (round = 0; round < 2; ++round) {
        if (!attach(NULL, NULL)) {
            fprintf(stderr, "attach %d refused\n", round);
            return bad + 1;
        }
        /* While attached, a second attach must be refused. */
        if (attach(NULL, NULL)) {
            fprintf(stderr, "second attach accepted\n");
            ++bad;
        }
        if (wakeFd() < 0) {
            fprintf(stderr, "no wake descriptor\n");
            ++bad;
        }
        /* Nobody taps the dialog headless: it stays up until the detach takes it down. */
        show("Hello", "from C", "OK", onShown);
        /* Three frames of pumping; any result below -1 counts as bad. */
        for (frame = 0; frame < 3; ++frame)
            if (pump() < -1) ++bad;
        detach();
    }
    if (shown != 0) {
        fprintf(stderr, "a dialog nobody tapped called back\n");
        ++bad;
    }
    return bad;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s libTalvorIOS.so\n", argv[0]);
        return 2;
    }
    /* RTLD_NOW resolves every symbol at load, so a library with an unresolved dependency fails
       here rather than at a later call. RTLD_LOCAL keeps its symbols out of the global namespace,
       so every lookup goes through the handle. */
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 2;
    }
    typedef void (*SetInit)(ChannelInitCallback);
    typedef void (*SetReserve)(ChannelReserveCallback);
    typedef void (*Action)(void);
    typedef void (*TextAction)(const char*);
    typedef char* (*TextQuery)(void);
    typedef bool (*FlagQuery)(void);

    SetInit setInit;
    SetReserve setReserve;
    Action init;
    TextAction reserve, login;
    TextQuery agentId, initData, initUrl, alias;
    FlagQuery outlog;
    *(void**)&setInit = LOOKUP(lib, "TalvorIOS_ChannelAgent_SetInitCallback");
    *(void**)&setReserve = LOOKUP(lib, "TalvorIOS_ChannelAgent_SetReserveCallback");
    *(void**)&init = LOOKUP(lib, "TalvorIOS_ChannelAgent_Init");
    *(void**)&reserve = LOOKUP(lib, "TalvorIOS_ChannelAgent_Reserve");
    *(void**)&login = LOOKUP(lib, "TalvorIOS_ChannelAgent_Login");
    *(void**)&agentId = LOOKUP(lib, "TalvorIOS_ChannelAgent_GetAgentID");
    *(void**)&initData = LOOKUP(lib, "TalvorIOS_ChannelAgent_GetInitData");
    *(void**)&initUrl = LOOKUP(lib, "TalvorIOS_ChannelAgent_GetInitUrl");
    *(void**)&alias = LOOKUP(lib, "TalvorIOS_ChannelAgent_AliasPathMap");
    *(void**)&outlog = LOOKUP(lib, "TalvorIOS_ChannelAgent_Outlog");
    /* A missing export exits with 2, like the usage and dlopen errors, keeping it apart from the 1
       of failed checks. */
    if (!setInit || !setReserve || !init || !reserve || !login || !agentId || !initData ||
        !initUrl || !alias || !outlog) {
        fprintf(stderr, "missing export\n");
        return 2;
    }

    setInit(onInit);
    setReserve(onReserve);
    /* The init callback is checked right after the call, so it must have run before Init returns. */
    init();
    if (initCount != 1) {
        fprintf(stderr, "init event: %d\n", initCount);
        ++failures;
    }
    reserve("{\"y_type\":\"y_isBindPhone\"}");
    /* The answer is compared character for character, including the pretty-printed newlines and
       two-space indents. */
    if (strcmp(lastReserve, "{\n  \"y_status\" : false,\n  \"y_type\" : \"y_isBindPhone\"\n}") !=
        0) {
        fprintf(stderr, "bind-phone event: %s\n", lastReserve);
        ++failures;
    }
    expectText("agent id", agentId(), "abi-agent");
    expectText("init data", initData(),
               "{  \"pkgName\" : \"com.talvor.abi\",  \"appName\" : \"ABI\"}");
    /* The expected text keeps its trailing comma. An empty alias map must come back as "" and not
       NULL. */
    expectText("init url", initUrl(), "http://one.example,http://two.example,");
    expectText("alias path map", alias(), "");
    if (!outlog()) {
        fprintf(stderr, "outlog should be on\n");
        ++failures;
    }
    /* A y_initCallback reserve event whose data.param_list carries agent_id replaces the agent id
       that the getter returns afterwards. */
    reserve(
        "{\"y_type\":\"y_initCallback\",\"data\":{\"param_list\":{\"agent_id\":\"new-agent\"}}}");
    expectText("agent id after init data", agentId(), "new-agent");

    /* Hostile input: nothing may crash. */
    reserve(NULL);
    login(NULL);
    login("\xff\xfe");
    reserve("[[[[[[[[[[");
    /* Once the init slot is emptied, Init must not reach the old callback, so initCount stays 1. */
    setInit(NULL);
    init();
    if (initCount != 1) {
        fprintf(stderr, "emptied init slot was called\n");
        ++failures;
    }
    failures += hostLoop(lib);
    if (failures == 0) printf("dlopen driver: all checks passed\n");
    return failures ? 1 : 0;
}
