#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "TalvorIOS.h"

/* Main thread; both texts live for the call only. */
static void onMessage(const char* text, const char* pageUrl) {
    printf("%s says %s\n", pageUrl, text);
}

/* Requests name only what the page asked: check who asks before acting. Only the origin
 * identifies a page: its path is the page's to change. */
static void onRequest(int64_t id, const char* name, const char* argumentsJson,
                      const char* pageUrl) {
    (void)argumentsJson;
    char* origin = TalvorIOS_WebView_PageOrigin(pageUrl);
    const bool trusted = origin != NULL && strcmp(origin, "https://shop.example.com") == 0;
    free(origin);
    if (!trusted)
        TalvorIOS_WebView_Answer(id, false, "not from this page");
    else if (strcmp(name, "buy") == 0)
        TalvorIOS_WebView_Answer(id, true, "{\"gold\":5}"); /* any thread, now or later */
    else
        TalvorIOS_WebView_Answer(id, false, "no such request");
}

/* Once, on the main thread: the value as JSON ("\"Shop\""), or what went wrong. */
static void onTitle(int64_t id, const char* resultJson, const char* error) {
    printf("evaluation %lld: %s\n", (long long)id, resultJson ? resultJson : error);
}

int main(void) {
    if (!TalvorIOS_Host_Attach(NULL, NULL)) return 1;
    TalvorIOS_WebView_SetMessageCallback(onMessage);
    TalvorIOS_WebView_SetRequestCallback(onRequest);
    TalvorIOS_WebView_Open("https://shop.example.com/");
    TalvorIOS_WebView_Evaluate("document.title", onTitle);
    for (int frame = 0; frame < 3; ++frame)
        TalvorIOS_Host_Pump(); /* the engine's frames */
    TalvorIOS_WebView_Close(); /* as the bar's "back" button */
    TalvorIOS_Host_Detach();
    return 0;
}
