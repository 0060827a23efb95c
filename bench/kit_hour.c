/* An hour of virtual time through the test kit with the launch splash and a network watcher
 * running: the processor time of TalvorIOSTesting_Advance(one hour), five hours in a row (the
 * first holds the splash's steps and animation). usage: kit_hour BUNDLE HOME */
#define _POSIX_C_SOURCE 199309L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <TalvorIOS.h>
#include <TalvorIOSTesting.h>

static int reports = 0;

static void onNetwork(int32_t state, const char* name) {
    (void)state;
    (void)name;
    ++reports;
}

static double cpuMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
    if (argc != 3 || !TalvorIOSTesting_UseVirtualClock() ||
        !TalvorIOS_Host_Attach(argv[1], argv[2]))
        return 1;
    TalvorIOSTesting_SetNetwork("wifi");
    TalvorIOS_SetNetWorkStateReceiver(onNetwork);
    char* screen = TalvorIOSTesting_Screen();
    printf("before: %s\n", screen);
    free(screen);
    for (int hour = 1; hour <= 5; ++hour) {
        const double start = cpuMs();
        const bool ok = TalvorIOSTesting_Advance(3600 * 1000);
        printf("hour %d: %.3f ms of processor time%s\n", hour, cpuMs() - start,
               ok ? "" : " FAILED");
    }
    screen = TalvorIOSTesting_Screen();
    printf("splash after the first hour: %s\n",
           screen && strstr(screen, "\"splash\":null") ? "gone" : "still up");
    free(screen);
    TalvorIOSTesting_SetNetwork("cellular");
    printf("network reports heard: %d\n", reports);
    TalvorIOS_Host_Detach();
    return 0;
}
