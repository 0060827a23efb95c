/*
 * TalvorIOSTesting: a game's own tests play the person in front of the plugin, headlessly and in
 * virtual time. Plain C; compiles as C11 and C++. Link libTalvorIOSTesting beside libTalvorIOS
 * (pkg-config: talvor-ios-testing); a shipped game does not load it.
 *
 * A test attaches as its engine does (TalvorIOS.h, "Host"), on the headless backend:
 *
 *     TalvorIOSTesting_UseVirtualClock();            before the attach
 *     TalvorIOS_Host_Attach(bundle, home);
 *     TalvorIOSTesting_Advance(2000);                the splash's steps run, no sleep
 *     ... the game calls the plugin; the test reads TalvorIOSTesting_Screen() and acts ...
 *     TalvorIOS_Host_Detach();
 *
 * Conventions for every function below, on top of TalvorIOS.h's:
 * - Call them on the thread that attached (the engine's main thread), after
 *   TalvorIOS_Host_Attach and before TalvorIOS_Host_Detach; TalvorIOSTesting_UseVirtualClock
 *   alone comes before the attach.
 * - They act on the headless backend only. Made on the desktop backend, before the attach, off
 *   the attaching thread, with an argument that is NULL or not UTF-8, or for something that is
 *   not on screen, a call acts on nothing, logs one line saying why ("TalvorIOSTesting: ...",
 *   on the platform's log) and returns false (or 0, or JSON {"error": "..."}).
 * - A person's action runs, before it returns, what it made due without moving time: the game's
 *   callbacks for it (a dialog's button, a pick, a permission answer) have run by then. Answers
 *   that take time (the channel agent's, a delayed timer) come with TalvorIOSTesting_Advance.
 * - A returned `char *` is a malloc() block the caller frees with free().
 */
#ifndef TALVOR_IOS_TESTING_H
#define TALVOR_IOS_TESTING_H

#include <stdbool.h>
#include <stdint.h>

#if defined(__GNUC__)
#define TALVOR_TESTING_EXPORT __attribute__((visibility("default")))
#else
#define TALVOR_TESTING_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------------------------
 * Time
 * ------------------------------------------------------------------------------------------- */

/* Puts the whole process on a virtual clock that moves only with TalvorIOSTesting_Advance (and
 * TalvorIOSTesting_RunUntilIdle), for the rest of the process. Before the first attach only, on
 * the thread that will attach. True when the clock is virtual (also when it already was); false
 * once attached or with TALVOR_BACKEND=desktop. */
TALVOR_TESTING_EXPORT bool TalvorIOSTesting_UseVirtualClock(void);
/* Moves virtual time forward by `milliseconds` (0: none; at most a day), running everything that
 * falls due on the way in deadline order: the splash's steps, animations, timeouts, the agent's
 * delayed answers, a voice playback's end (its player's thread has caught up before this returns).
 * False without a virtual clock, or for a negative or larger value. */
TALVOR_TESTING_EXPORT bool TalvorIOSTesting_Advance(int64_t milliseconds);
/* Moves virtual time to each next timer until none is left; false (time moved by `limitMs`)
 * when timers are still due after `limitMs` of virtual time, as a repeating one always is. */
TALVOR_TESTING_EXPORT bool TalvorIOSTesting_RunUntilIdle(int64_t limitMs);

/* ---------------------------------------------------------------------------------------------
 * What is on screen
 * ------------------------------------------------------------------------------------------- */

/* What the person would see, as JSON text (the caller frees it):
 *   {"alert": null | {"title", "message", "buttons": [captions in order]},
 *    "permissionPrompts": ["photos"?, "microphone"?],
 *    "browser": null | {"url", "title", "loading", "progress", "canGoBack"},
 *    "systemBrowser": null | {"url"},
 *    "picker": null | {"source": "library" | "camera", "cropStep": bool},
 *    "splash": null | {"image"},
 *    "window": {"orientation": "portrait" | "portraitUpsideDown" | "landscapeRight" |
 *               "landscapeLeft", "width", "height",
 *               "safeArea": {"top", "left", "bottom", "right"}}}
 * The update prompt is an alert (its title, message and buttons). Texts that were never set are
 * null. Misuse: {"error": "..."}. */
TALVOR_TESTING_EXPORT char* TalvorIOSTesting_Screen(void);
/* The addresses the game had the system open (the update prompt's, links, Open2 type 0), oldest
 * first, as a JSON array of texts; the caller frees it. Misuse: {"error": "..."}. */
TALVOR_TESTING_EXPORT char* TalvorIOSTesting_OpenedAddresses(void);

/* ---------------------------------------------------------------------------------------------
 * What the person does
 * ------------------------------------------------------------------------------------------- */

/* Presses the button titled `title`: a button of the alert on top, else the topmost button on
 * screen with that title (the browser bar's "back"). False when there is none. */
TALVOR_TESTING_EXPORT bool TalvorIOSTesting_Tap(const char* title);
/* Turns the device: 1 portrait, 2 upside down, 3 landscape right, 4 landscape left. */
TALVOR_TESTING_EXPORT bool TalvorIOSTesting_Rotate(int32_t orientation);

/* Chooses the picture in the file at `path` (PNG or JPEG) in the picker on screen and crops it
 * to the rectangle x, y, width, height in the picture's upright pixels; a width or height of 0
 * or less takes the centred square. False when no picker is up or the file is no picture. */
TALVOR_TESTING_EXPORT bool TalvorIOSTesting_ChoosePicture(const char* path, double x, double y,
                                                          double width, double height);
/* Cancels the picker on screen: the game hears nothing. False when none is up. */
TALVOR_TESTING_EXPORT bool TalvorIOSTesting_CancelPicker(void);

/* Answers the permission prompt `kind` ("photos" or "microphone") on screen. False when that
 * prompt is not up. */
TALVOR_TESTING_EXPORT bool TalvorIOSTesting_AnswerPermission(const char* kind, bool allow);
/* Sets permission `kind` ("photos" or "microphone") as the person left it, before it is asked:
 * `answer` "allow", "deny" or "ask" (not decided: the next request raises the prompt). */
TALVOR_TESTING_EXPORT bool TalvorIOSTesting_PresetPermission(const char* kind, const char* answer);

/* The network becomes `kind`: "wifi", "cellular" or "none". The game's state receiver hears it as
 * on a device (before this returns). */
TALVOR_TESTING_EXPORT bool TalvorIOSTesting_SetNetwork(const char* kind);
/* The clipboard holds `text` (as if copied in another app). */
TALVOR_TESTING_EXPORT bool TalvorIOSTesting_SetClipboard(const char* text);

/* What the microphone hears from each recording's start: a WAV file (integer PCM, first channel,
 * resampled to 8 kHz) when `path` ends in ".wav", else raw 8 kHz mono signed 16-bit
 * little-endian samples; silence after it. False when the file cannot be read as such. */
TALVOR_TESTING_EXPORT bool TalvorIOSTesting_FeedMicrophone(const char* path);
/* What the speaker played since the process started (or the last call that cleared it), as JSON
 * {"sampleRate", "channels", "frames"}; with `rawPath` not NULL the samples are also written there
 * as raw interleaved signed 16-bit little-endian (a failed write: {"error": "..."}). `clear` true
 * forgets them afterwards. The caller frees the text. */
TALVOR_TESTING_EXPORT char* TalvorIOSTesting_Speaker(const char* rawPath, bool clear);

/* ---------------------------------------------------------------------------------------------
 * The page in the in-app browser, played by the test
 * ------------------------------------------------------------------------------------------- */

/* The page the browser is opening loads and finishes with `title` (NULL: none). False when the
 * browser is not loading a page. */
TALVOR_TESTING_EXPORT bool TalvorIOSTesting_PageLoad(const char* title);
/* The page on screen posts `text` (window.talvor.postMessage): the game's message callback hears
 * it with the page's address. */
TALVOR_TESTING_EXPORT bool TalvorIOSTesting_PagePost(const char* text);
/* The page on screen calls window.talvor.request(name, ...arguments), `argumentsJson` a JSON
 * array. Returns the request's id (as the game's request callback hears it), 0 when not made. */
TALVOR_TESTING_EXPORT int64_t TalvorIOSTesting_PageRequest(const char* name,
                                                           const char* argumentsJson);
/* What the page's promise for request `requestId` heard, as JSON {"resolved": true, "value":
 * JSON value} or {"resolved": false, "error": text}; NULL while it is not settled (or for an id
 * the page never made). The caller frees it. */
TALVOR_TESTING_EXPORT char* TalvorIOSTesting_PageAnswer(int64_t requestId);
/* The person follows a link on the page on screen to `url`: an http or https address then loads in
 * the browser (PageLoad), anything else goes to the system (OpenedAddresses). False with no page
 * on screen or an address that cannot be parsed. */
TALVOR_TESTING_EXPORT bool TalvorIOSTesting_PageOpenLink(const char* url);
/* The person goes back a page (a rightward swipe); the previous page then loads (PageLoad). */
TALVOR_TESTING_EXPORT bool TalvorIOSTesting_PageBack(void);
/* The person closes the browser on screen: the bar's button of the in-app browser, or Done of
 * the system browser screen. */
TALVOR_TESTING_EXPORT bool TalvorIOSTesting_CloseBrowser(void);

/* ---------------------------------------------------------------------------------------------
 * The publisher's answers: the kit's channel agent
 *
 * A bundle whose channel_info.plist names "TalvorTestAgent" under "Talvor_ChannelAgent" gets the
 * kit's agent. It answers on the main thread, `delay` milliseconds of virtual time after the call
 * (0 by default: at the next turn of the loop). By default a login succeeds as uid "10001", name
 * "tester", token "token-10001"; a payment succeeds. The settings last for the process, or until
 * TalvorIOSTesting_Agent_Reset. Each function returns false when the bundle's agent is another.
 * ------------------------------------------------------------------------------------------- */

/* Logins succeed as this account: the login callback hears {"uid", "name", "token"}. */
TALVOR_TESTING_EXPORT bool TalvorIOSTesting_Agent_LoginAs(const char* uid, const char* name,
                                                          const char* token);
/* Logins are refused (true) or succeed again (false). A refused login calls nothing back, as the
 * publisher's SDK does. */
TALVOR_TESTING_EXPORT bool TalvorIOSTesting_Agent_RefuseLogin(bool refuse);
/* Payments succeed, or fail with `message` (NULL: none): the pay callback hears
 * (success, message). */
TALVOR_TESTING_EXPORT bool TalvorIOSTesting_Agent_PayResult(bool success, const char* message);
/* Milliseconds of virtual time before each answer (0 to a day). */
TALVOR_TESTING_EXPORT bool TalvorIOSTesting_Agent_Delay(int64_t milliseconds);
/* The person logs out from the publisher's user centre now: the logout callback is heard after the
 * agent's delay (at once with none). */
TALVOR_TESTING_EXPORT bool TalvorIOSTesting_Agent_UserCentreLogout(void);
/* Back to the default answers (above) and no delay; forgets what the agent was asked. For the start
 * of each test case. */
TALVOR_TESTING_EXPORT bool TalvorIOSTesting_Agent_Reset(void);
/* What the agent was asked, oldest first, as a JSON array of {"call", "argument"} ("login",
 * "logout", "pay", "reserve", "createRole", "enterZone", "levelUp", "loginRole", "logoutRole",
 * "community", "facebook"); a pay's argument is {"info", "order", "product", "amount"}. The
 * caller frees it. NULL on misuse. */
TALVOR_TESTING_EXPORT char* TalvorIOSTesting_Agent_Calls(void);

#ifdef __cplusplus
}
#endif

#endif /* TALVOR_IOS_TESTING_H */
