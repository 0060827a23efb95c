/* The kit's calls that the sample flow leaves out do on screen what TalvorIOSTesting.h says: a
 * cancelled picker, the microphone prompt and a recording fed from a file, the speaker after a
 * playback, the page's messages, links and going back, the system browser, addresses handed to the
 * system, the update prompt, turning the device, timers outlasting RunUntilIdle's limit.
 * usage: kit_calls BUNDLE HOME RAW_VOICE WAV_VOICE */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "TalvorIOS.h"
#include "TalvorIOSTesting.h"

/* failures counts failed checks. picks and completions count callback calls. lastMessage and token
   are written by the callbacks and read by later checks. */
static int failures = 0;
static int picks = 0, completions = 0;
static char lastMessage[256], token[64];

/* A failed check is counted and printed, but the steps keep going, so one run reports every
   failure and main turns the count into its exit status. */
static void expect(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

/* The screen holds `part` (or, with `present` false, does not). */
static void screen(const char* part, bool present) {
    /* The screen JSON may be NULL, and it is printed only on a mismatch. The check is a plain
       substring match, so key order and spacing in `part` must match the JSON text exactly. */
    char* json = TalvorIOSTesting_Screen();
    const bool has = json && strstr(json, part);
    if (has != present) fprintf(stderr, "screen: %s\n", json ? json : "NULL");
    expect(has == present, part);
    free(json);
}

static void onPicked(const char* big, const char* small) {
    (void)big;
    (void)small;
    ++picks;
}
static void onMessage(const char* text, const char* page) {
    snprintf(lastMessage, sizeof lastMessage, "%s from %s", text, page);
}
/* Sets "default" only when the login JSON carries token-10001, which lets the checks tell that
   account from any other. */
static void onLogin(const char* json) {
    snprintf(token, sizeof token, "%s",
             strstr(json, "\"token\":\"token-10001\"") ? "default" : "other");
}
static void onPlayed(void) {
    ++completions;
}

static void picker(void) {
    /* Advance(0) runs the pending work that puts the picker on screen. Cancelling then clears it
       without ever calling onPicked. */
    TalvorIOS_ImagePicker_PickFromPhoto(0, 0, onPicked);
    expect(TalvorIOSTesting_Advance(0), "advance");
    screen("\"picker\":{", true);
    expect(TalvorIOSTesting_CancelPicker(), "cancel the picker");
    screen("\"picker\":null", true);
    expect(picks == 0, "a cancelled picker calls nothing");
}

static void voice(const char* home, const char* rawVoice, const char* wav) {
    /* With the microphone left at "ask", Start fails until the prompt is answered. The missing
       file is refused, and both the WAV and raw files are accepted. The 1.5 s of virtual time must
       leave a recording file over 500 bytes. */
    expect(TalvorIOSTesting_PresetPermission("microphone", "ask"), "microphone not decided");
    expect(!TalvorIOS_AudioRecorder_Start(), "no recording before the answer");
    expect(TalvorIOSTesting_Advance(0), "advance");
    screen("\"permissionPrompts\":[\"microphone\"]", true);
    expect(TalvorIOSTesting_AnswerPermission("microphone", true), "allow the microphone");
    screen("\"permissionPrompts\":[]", true);
    expect(!TalvorIOSTesting_FeedMicrophone("/no/such.raw"), "a missing file");
    expect(TalvorIOSTesting_FeedMicrophone(wav), "a WAV file");
    expect(TalvorIOSTesting_FeedMicrophone(rawVoice), "raw samples");
    expect(TalvorIOS_AudioRecorder_Start(), "recording");
    expect(TalvorIOSTesting_Advance(1500), "1.5 s of speech");
    char* path = TalvorIOS_AudioRecorder_Stop();
    struct stat st;
    expect(path && stat(path, &st) == 0 && st.st_size > 500, "the recording holds the speech");

    /* Read before any playback, the speaker's report already carries its sample format. */
    char* before = TalvorIOSTesting_Speaker(NULL, true);
    expect(before && strstr(before, "\"sampleRate\""), "the speaker's format");
    free(before);
    expect(TalvorIOS_AudioPlayer_Play(path, onPlayed), "playback");
    /* After 100 ms the clip is still playing. After 5000 ms more it has ended, and onPlayed has
       run exactly once. */
    expect(TalvorIOSTesting_Advance(100), "into the clip");
    expect(completions == 0, "still playing");
    expect(TalvorIOSTesting_Advance(5000), "past the end of the clip");
    expect(completions == 1, "the playback ended once");
    char raw[1024];
    snprintf(raw, sizeof raw, "%s/speaker.raw", home);
    /* Given a path, Speaker also writes the played samples to it. The frame count is parsed from
       the JSON, and the file must hold two bytes per frame, for example 4001 frames giving 8002
       bytes. */
    char* played = TalvorIOSTesting_Speaker(raw, true);
    long frames = -1;
    const char* at = played ? strstr(played, "\"frames\":") : NULL;
    if (at) frames = strtol(at + strlen("\"frames\":"), NULL, 10);
    expect(frames > 4000, "the speaker played the clip");
    expect(stat(raw, &st) == 0 && st.st_size == frames * 2, "its samples in the raw file");
    free(played);
    free(path);
}

static void pages(void) {
    /* The first page cannot go back, and its post reaches onMessage along with its address. After
       the link to Promo it can go back. The mailto link changes nothing on screen and shows up
       later among the opened addresses. Back plus a load with a NULL title restores News. A second
       close has nothing left to close. */
    TalvorIOS_WebView_SetMessageCallback(onMessage);
    TalvorIOS_WebView_Open("https://game.example/news");
    screen("\"loading\":true", true);
    expect(TalvorIOSTesting_PageLoad("News"), "the page loads");
    screen("\"canGoBack\":false,\"loading\":false,\"progress\":1.0,\"title\":\"News\"", true);
    expect(TalvorIOSTesting_PagePost("hello"), "the page posts");
    expect(strcmp(lastMessage, "hello from https://game.example/news") == 0, "the game heard it");
    expect(TalvorIOSTesting_PageOpenLink("https://game.example/promo"), "a link");
    expect(TalvorIOSTesting_PageLoad("Promo"), "the linked page loads");
    screen("\"canGoBack\":true", true);
    expect(TalvorIOSTesting_PageOpenLink("mailto:help@example.com"), "a mail link");
    expect(TalvorIOSTesting_PageBack(), "back");
    expect(TalvorIOSTesting_PageLoad(NULL), "the previous page loads again");
    screen("\"title\":\"News\",\"url\":\"https://game.example/news\"", true);
    expect(TalvorIOSTesting_CloseBrowser(), "close");
    screen("\"browser\":null", true);
    expect(!TalvorIOSTesting_CloseBrowser(), "nothing more to close");

    /* With 1, the address shows in the system browser panel, and CloseBrowser presses its Done. */
    TalvorIOS_WebView_Open2("https://game.example/help", 1);
    expect(TalvorIOSTesting_Advance(0), "advance");
    screen("\"systemBrowser\":{\"url\":\"https://game.example/help\"}", true);
    expect(TalvorIOSTesting_CloseBrowser(), "Done");
    screen("\"systemBrowser\":null", true);

    /* With 0, the address goes to the system. The comparison covers the whole list, in order: the
       earlier mailto link first, then this address. */
    TalvorIOS_WebView_Open2("https://game.example/store", 0);
    expect(TalvorIOSTesting_Advance(0), "advance");
    char* opened = TalvorIOSTesting_OpenedAddresses();
    expect(opened &&
               strcmp(opened, "[\"mailto:help@example.com\",\"https://game.example/store\"]") == 0,
           "the addresses the system opened");
    /* This prints the list whenever any check so far has failed, not only this one. */
    if (failures) fprintf(stderr, "opened: %s\n", opened ? opened : "NULL");
    free(opened);
}

static void updatePromptAndRotation(void) {
    /* Msg is JSON nested as a string, so its quotes are escaped twice in C. The alert's keys come
       out alphabetically in the screen JSON. */
    expect(TalvorIOS_ChannelAgent_UpdateIpa(
               "{\"ApkUrl\":\"https://dl.example/2.ipa\",\"forceUpdate\":false,\"Msg\":"
               "\"{\\\"title\\\":\\\"Update 2.0\\\",\\\"desc\\\":\\\"New\\\",\\\"determine\\\":"
               "\\\"Update\\\",\\\"cancel\\\":\\\"Later\\\"}\"}"),
           "the update prompt");
    expect(TalvorIOSTesting_Advance(0), "advance");
    screen(
        "\"alert\":{\"buttons\":[\"Update\",\"Later\"],\"message\":\"New\",\"title\":\"Update "
        "2.0\"}",
        true);
    expect(TalvorIOSTesting_Tap("Later"), "later");
    screen("\"alert\":null", true);

    /* Rotate(4) gives landscapeLeft with a width of 844.0, and Rotate(1) returns to portrait. */
    screen("\"orientation\":\"portrait\"", true);
    expect(TalvorIOSTesting_Rotate(4), "landscape left");
    screen("\"orientation\":\"landscapeLeft\"", true);
    screen("\"width\":844.0", true);
    expect(TalvorIOSTesting_Rotate(1), "portrait again");
}

static void slowPublisher(void) {
    /* With a 5000 ms delay, the login answer is still pending when RunUntilIdle stops at 1000 ms.
       That call returns false and token stays empty until the 10000 ms run. */
    TalvorIOS_ChannelAgent_SetLoginCallback(onLogin);
    expect(TalvorIOSTesting_Agent_Delay(5000), "a slow publisher");
    TalvorIOS_ChannelAgent_Login("");
    expect(!TalvorIOSTesting_RunUntilIdle(1000), "still waiting after a second");
    expect(token[0] == '\0', "no answer yet");
    expect(TalvorIOSTesting_RunUntilIdle(10000), "then idle");
    expect(strcmp(token, "default") == 0, "the answer came, as the default account");
    expect(TalvorIOSTesting_Agent_Delay(0), "back to no delay");
    TalvorIOS_ChannelAgent_Reserve("{\"type\":\"showUserCenter\"}");
    char* calls = TalvorIOSTesting_Agent_Calls();
    expect(calls && strstr(calls,
                           "{\"argument\":\"{\\\"type\\\":\\\"showUserCenter\\\"}\","
                           "\"call\":\"reserve\"}"),
           "the agent heard the reserve message");
    free(calls);
    /* Reset forgets both the recorded calls and the account set by LoginAs, so the next login
       answers as the default account. */
    expect(TalvorIOSTesting_Agent_LoginAs("7", "Other", "t7"), "another account");
    expect(TalvorIOSTesting_Agent_Reset(), "reset");
    calls = TalvorIOSTesting_Agent_Calls();
    expect(calls && strcmp(calls, "[]") == 0, "reset forgets the calls");
    free(calls);
    /* token is cleared so this check can only pass on a fresh answer. */
    token[0] = '\0';
    TalvorIOS_ChannelAgent_Login("");
    expect(TalvorIOSTesting_Advance(0), "advance");
    expect(strcmp(token, "default") == 0, "reset brings the default account back");
}

int main(int argc, char** argv) {
    /* Exit status 2 means wrong usage, 1 means the attach failed or a check failed, and 0 means
       all passed. */
    if (argc != 5) {
        fprintf(stderr, "usage: %s BUNDLE HOME RAW_VOICE WAV_VOICE\n", argv[0]);
        return 2;
    }
    /* The virtual clock is chosen before the attach, which kit_misuse shows is refused afterwards. */
    expect(TalvorIOSTesting_UseVirtualClock(), "virtual clock");
    if (!TalvorIOS_Host_Attach(argv[1], argv[2])) return 1;
    expect(TalvorIOSTesting_RunUntilIdle(10000), "the launch settles");
    picker();
    voice(argv[2], argv[3], argv[4]);
    pages();
    updatePromptAndRotation();
    slowPublisher();
    /* The host is detached before the summary, so the result line is printed last. */
    TalvorIOS_Host_Detach();
    printf("%s\n", failures ? "calls: FAILED" : "calls: passed");
    return failures ? 1 : 0;
}
