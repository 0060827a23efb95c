#include <poll.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>

#include "TalvorIOS.h"

static bool answered;

/* Dialog buttons call back on the engine's thread, inside TalvorIOS_Host_Pump. */
static void onLeave(void) {
    puts("leave");
    answered = true;
}
static void onStay(void) {
    puts("stay");
    answered = true;
}

int main(int argc, char** argv) {
    int frames = argc > 1 ? atoi(argv[1]) : -1; /* -1: until the player answers */
    /* This thread becomes the plugin's main thread; NULL: TALVOR_MAIN_BUNDLE and TALVOR_HOME. */
    if (!TalvorIOS_Host_Attach(NULL, NULL)) return 1;
    TalvorIOS_DialogManager_ShowConfirm("Leave the match?", "Your progress is kept.", "Leave",
                                        onLeave, "Stay", onStay);
    struct pollfd wake = {TalvorIOS_Host_WakeFd(), POLLIN, 0};
    while (!answered && frames-- != 0) {
        /* ... the engine's frame ... */
        int next = TalvorIOS_Host_Pump(); /* never blocks; ms to the next timer, -1: none */
        poll(&wake, 1, next >= 0 && next < 16 ? next : 16); /* idle until the next frame */
    }
    TalvorIOS_Host_Detach(); /* closes what is shown; no callback runs after it */
    return 0;
}
