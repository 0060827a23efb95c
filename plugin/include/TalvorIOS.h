/*
 * TalvorIOS: the native services a game's scripts call. Plain C; compiles as C11 and C++.
 *
 * Conventions for every function below:
 * - Call them from the game's main thread.
 * - A `const char *` argument is NUL-terminated UTF-8, borrowed for the call only. A null
 *   pointer does nothing; text that is not valid UTF-8 counts as an absent value.
 * - A returned `char *` is a fresh malloc() block owned by the caller, who frees it with free();
 *   NULL stands for "no value".
 * - A `const char *` handed to a callback lives only until the callback returns: copy what you
 *   keep. Callbacks may run on threads other than the main thread where stated.
 * - Registering a NULL callback empties its slot; a NULL callback is never called.
 * - No function lets an exception or a crash escape on bad input.
 */
#ifndef TALVOR_IOS_H
#define TALVOR_IOS_H

#include <stdbool.h>
#include <stdint.h>

#if defined(__GNUC__)
#define TALVOR_EXPORT __attribute__((visibility("default")))
#else
#define TALVOR_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------------------------
 * Shared
 * ------------------------------------------------------------------------------------------- */

/* Returns a malloc() copy of `text` (its length plus one byte), or NULL for NULL. */
TALVOR_EXPORT char* AutonomousStringCopy(const char* text);

/* ---------------------------------------------------------------------------------------------
 * Channel agent: login, pay and role reports through the publisher's agent
 * ------------------------------------------------------------------------------------------- */

/* Init result; called inside TalvorIOS_ChannelAgent_Init. */
typedef void (*ChannelInitCallback)(bool initialised);
/* Login result: JSON text with "uid", "name" and "token". May arrive on a publisher-SDK thread. */
typedef void (*ChannelLoginCallback)(const char* json);
/* Logged out (by the game or from the publisher's user centre). May arrive on an SDK thread. */
typedef void (*ChannelLogoutCallback)(void);
/* Pay result slot; no agent of this system reports through it. */
typedef void (*ChannelPayCallback)(bool flag, const char* text);
/* Reserve events: pretty-printed JSON {"y_status": bool, "y_type":
 * "y_isBindPhone"|"y_onBindPhone"}. */
typedef void (*ChannelReserveCallback)(const char* json);

TALVOR_EXPORT void TalvorIOS_ChannelAgent_SetInitCallback(ChannelInitCallback cb);
TALVOR_EXPORT void TalvorIOS_ChannelAgent_SetLoginCallback(ChannelLoginCallback cb);
TALVOR_EXPORT void TalvorIOS_ChannelAgent_SetLogoutCallback(ChannelLogoutCallback cb);
TALVOR_EXPORT void TalvorIOS_ChannelAgent_SetPayCallback(ChannelPayCallback cb);
TALVOR_EXPORT void TalvorIOS_ChannelAgent_SetReserveCallback(ChannelReserveCallback cb);
/* Accepted for compatibility; the pointer is neither stored nor called. */
TALVOR_EXPORT void TalvorIOS_ChannelAgent_SetExitCallback(void* cb);

TALVOR_EXPORT void TalvorIOS_ChannelAgent_Init(void);
TALVOR_EXPORT void TalvorIOS_ChannelAgent_Login(const char* text);
TALVOR_EXPORT void TalvorIOS_ChannelAgent_Logout(const char* text);
/* info: JSON object with "ZoneID", "RoleID", "RoleName", "ProductDesc", "RoleLevel"... */
TALVOR_EXPORT void TalvorIOS_ChannelAgent_Pay(const char* info, const char* orderId,
                                              const char* productId, double amount);
/* message: JSON {"y_type": ..., "data": ...}; anything unrecognised goes to the agent whole. */
TALVOR_EXPORT void TalvorIOS_ChannelAgent_Reserve(const char* message);
TALVOR_EXPORT void TalvorIOS_ChannelAgent_GameCommunity(const char* text);
/* json: role information {"RoleID", "RoleName", "RoleLevel", "ZoneName", "ZoneID", ...}. */
TALVOR_EXPORT void TalvorIOS_ChannelAgent_ReportEnterZone(const char* json);
TALVOR_EXPORT void TalvorIOS_ChannelAgent_ReportCreateRole(const char* json);
TALVOR_EXPORT void TalvorIOS_ChannelAgent_ReportLoginRole(const char* json);
TALVOR_EXPORT void TalvorIOS_ChannelAgent_ReportLogoutRole(const char* json);
TALVOR_EXPORT void TalvorIOS_ChannelAgent_ReportLevelUp(const char* json);
TALVOR_EXPORT void TalvorIOS_ChannelAgent_FacebookActive(const char* type);

/* Channel parameters. Returned text is owned by the caller (free()). */
TALVOR_EXPORT char* TalvorIOS_ChannelAgent_GetChannelID(void);
TALVOR_EXPORT char* TalvorIOS_ChannelAgent_GetAgentID(void);
TALVOR_EXPORT char* TalvorIOS_ChannelAgent_GetInitUrl(void);
/* JSON {"pkgName": bundle identifier, "appName": display name}; a missing one is left out. */
TALVOR_EXPORT char* TalvorIOS_ChannelAgent_GetInitData(void);
/* The configured text, or "" when none. */
TALVOR_EXPORT char* TalvorIOS_ChannelAgent_AliasPathMap(void);
TALVOR_EXPORT char* TalvorIOS_ChannelAgent_EncryptKey(void);
/* True exactly when "outlog" is configured as "Yes". */
TALVOR_EXPORT bool TalvorIOS_ChannelAgent_Outlog(void);

/* Removes the launch splash: the splash window goes at the next turn of the main loop. Nothing
 * when no splash is up. May be called from any thread. */
TALVOR_EXPORT void TalvorIOS_ChannelAgent_DeleteSplash(void);
/* Shows the update prompt described by `json`, an object with "ApkUrl" (text, the address to
 * open; required), "Msg" (text holding JSON {"title", "desc", "determine", "cancel"}: the
 * alert's title, message and button captions; "" for what is missing) and "forceUpdate" (a
 * cancel button is offered only when it is present and reads as false). Accepting opens the
 * address and ends the application at once with status 0. Returns true when the prompt is on
 * screen; false for text that is not a JSON object, without "ApkUrl", or when no screen could
 * show it (no key window, no root view controller, or it is presenting something already). */
TALVOR_EXPORT bool TalvorIOS_ChannelAgent_UpdateIpa(const char* json);

/* One-byte flag: set while the image picker's screen is up; orientation queries read it. */
TALVOR_EXPORT extern bool ZV_UIAPP_CONTROLLER_PORTRAIT;

/* ---------------------------------------------------------------------------------------------
 * Voice messages (record, convert to AMR, play back)
 * ------------------------------------------------------------------------------------------- */

/* Called once when a playback ends: it ran out (on the audio player's thread; inside
 * TalvorIOS_Host_Pump when an engine attached), was stopped, or was cut off by the next
 * TalvorIOS_AudioPlayer_Play (on the calling thread). It may start the next playback. */
typedef void (*AudioPlayerCompletion)(void);

/* Starts recording 8 kHz mono speech into the app's private temporary folder. False when the
 * microphone permission is not granted (an undetermined one raises the system prompt: start again
 * after the answer), a recording is already running, or the audio system is unavailable. */
TALVOR_EXPORT bool TalvorIOS_AudioRecorder_Start(void);
/* Stops the recording and converts it to an AMR-NB file. Returns its absolute path (ending in
 * "record.arm"; the next recording overwrites it), or "" when there was nothing to deliver.
 * Never NULL; the caller frees the text. */
TALVOR_EXPORT char* TalvorIOS_AudioRecorder_Stop(void);
/* Plays an AMR-NB file given by absolute path or "file://" URL, ending any earlier playback first
 * (its completion is called). True when playback began: `onComplete` (may be NULL) is then called
 * exactly once. False (file missing, unreadable or not AMR, no sound output device, `path` NULL,
 * or called from the completion that TalvorIOS_Host_Detach runs as it stops playback): it is
 * never called. */
TALVOR_EXPORT bool TalvorIOS_AudioPlayer_Play(const char* path, AudioPlayerCompletion onComplete);
/* Stops the playback and calls its completion; nothing when none is playing. */
TALVOR_EXPORT void TalvorIOS_AudioPlayer_Stop(void);

/* Entry points of an outside voice service that this plugin does not contain: they read no
 * argument and do nothing; startRecorder2 returns 0. */
TALVOR_EXPORT void TalvorIOS_AudioGvoice_initGvoice(void);
TALVOR_EXPORT void TalvorIOS_AudioGvoice_setListener(void);
TALVOR_EXPORT void TalvorIOS_AudioGvoice_startRecorder(void);
TALVOR_EXPORT int TalvorIOS_AudioGvoice_startRecorder2(void);
TALVOR_EXPORT void TalvorIOS_AudioGvoice_stopRecorder(void);
TALVOR_EXPORT void TalvorIOS_AudioGvoice_startPlay(void);
TALVOR_EXPORT void TalvorIOS_AudioGvoice_stopPlay(void);
TALVOR_EXPORT void TalvorIOS_AudioGvoice_voiceToText(void);

/* ---------------------------------------------------------------------------------------------
 * Device: identifier, version, clipboard
 * ------------------------------------------------------------------------------------------- */

/* The application's build version ("CFBundleVersion"), or NULL when the bundle has none.
 * The caller frees the result. */
TALVOR_EXPORT char* TalvorIOS_GetVersion(void);
/* The device identifier: a 36-character upper-case UUID text that stays the same from launch to
 * launch (kept in the key store). The first call stores the advertising identifier when tracking
 * is permitted, else the vendor identifier. NULL when the key store cannot be read (for example
 * while the device is locked; a later call tries again) or no identifier can be had.
 * The caller frees the result. */
TALVOR_EXPORT char* TalvorIOS_GetDeviceID(void);
/* Replaces the clipboard's contents with `text`. NULL or text that is not valid UTF-8 leaves the
 * clipboard as it was. */
TALVOR_EXPORT void TalvorIOS_CopyTextToClipboard(const char* text);
/* The clipboard's text; an empty string (still to be freed) when it holds no text. Never NULL
 * except when memory runs out. The caller frees the result. */
TALVOR_EXPORT char* TalvorIOS_GetTextClipboard(void);

/* ---------------------------------------------------------------------------------------------
 * Safe area and screen metrics
 * ------------------------------------------------------------------------------------------- */

/* Edge insets in points, in this order. */
typedef struct ZV_EdgeInsets {
    double top;
    double left;
    double bottom;
    double right;
} ZV_EdgeInsets;

/* The safe-area insets last read, in points; zero at load. The safe-area functions below update
 * it (the first variant only outside portrait). Main thread only. */
TALVOR_EXPORT extern ZV_EdgeInsets ZV_SafeAreaInsets;

/* The safe rectangle of the active view controller's view, and that view's size, in device
 * pixels. First variant: only the left and right insets are trimmed (top and bottom never);
 * in portrait it keeps the insets last read in another orientation. Any out-pointer may be NULL.
 * All outputs are 0 when there is no active view controller. */
TALVOR_EXPORT void TalvorIOS_ViewControllerFinder_GetSafeAreaImpl(float* x, float* y, float* width,
                                                                  float* height, int32_t* viewWidth,
                                                                  int32_t* viewHeight);
/* Second variant: landscape right (3) trims the left inset, landscape left (4) the right one,
 * portrait the top and bottom insets. */
TALVOR_EXPORT void TalvorIOS_ViewControllerFinder_GetSafeAreaImpl2(float* x, float* y, float* width,
                                                                   float* height,
                                                                   int32_t* viewWidth,
                                                                   int32_t* viewHeight);
/* The bottom inset (home indicator) in points, as the first variant reads it. */
TALVOR_EXPORT float TalvorIOS_GetHomeSafeHeight(void);

/* ---------------------------------------------------------------------------------------------
 * Network state
 * ------------------------------------------------------------------------------------------- */

/* The network state: (0, "") offline or unknown, (1, "MOBILE") cellular, (2, "WIFI") any other
 * interface. `name` belongs to the plugin and lives only during the call. Called on the thread
 * that registered, from its run loop (inside the registering call for the first report). */
typedef void (*NetworkStateCallback)(int32_t state, const char* name);

/* The name of the notification posted when a watched reachability target changes:
 * "ZV_kReachabilityChangedNotification". */
TALVOR_EXPORT extern const char* const ZV_kReachabilityChangedNotification;

/* 1 when a fixed, well-known public web host can be reached now, else 0. Synchronous: it
 * resolves the host name first, so it may take as long as name resolution does. */
TALVOR_EXPORT bool TalvorIOS_GetNetworkAccessibility(void);
/* Replaces the state callback, watches the internet connection on the calling thread's run
 * loop from the first registration on, and calls `cb` at once with the current state, then at
 * every change. NULL only empties the slot. */
TALVOR_EXPORT void TalvorIOS_SetNetWorkStateReceiver(NetworkStateCallback cb);

/* ---------------------------------------------------------------------------------------------
 * Dialogs
 * ------------------------------------------------------------------------------------------- */

/* A dialog button's callback: called once, on the main thread, after the alert closed and after
 * the function that showed it returned. */
typedef void (*DialogCallback)(void);

/* Shows an alert with `title`, `message` and one button captioned `buttonLabel`; tapping it
 * calls `buttonListener`. Returns at once. The request is ignored (no alert, no call) when a text
 * is NULL or not UTF-8, the listener is NULL, there is no key window with a root view controller,
 * or that controller is already presenting something (another alert, say). Empty texts are
 * shown empty. */
TALVOR_EXPORT void TalvorIOS_DialogManager_ShowMessage(const char* title, const char* message,
                                                       const char* buttonLabel,
                                                       DialogCallback buttonListener);
/* The same with two buttons: cancel first (left), confirm second (right). Exactly one of the two
 * listeners is called. */
TALVOR_EXPORT void TalvorIOS_DialogManager_ShowConfirm(const char* title, const char* message,
                                                       const char* confirmLabel,
                                                       DialogCallback confirmListener,
                                                       const char* cancelLabel,
                                                       DialogCallback cancelListener);

/* ---------------------------------------------------------------------------------------------
 * In-app browser
 * ------------------------------------------------------------------------------------------- */

/* Opens the embedded browser over the game's view: a white bar with the page title and a "back"
 * button that closes it, and the page below. An open browser is closed first (its history is
 * lost). Only http:// and https:// addresses load inside; any other address the page navigates
 * to is handed to the system. An address holding Chinese, Japanese, Korean or other characters
 * of U+0800 and up is percent-encoded first; an address the system cannot parse (a bare space,
 * for example) opens the browser with no page. NULL, text that is not UTF-8, or no key window
 * with a root view controller: nothing happens. Reports nothing back. */
TALVOR_EXPORT void TalvorIOS_WebView_Open(const char* url);
/* Hands `url` to the system instead, percent-encoded first (always: "%" becomes "%25"). Type 0:
 * the system opens it with the application it picks (the default browser for web addresses);
 * any other type: the system browser screen over the game, for http:// and https:// addresses
 * only, and not while the game's root view controller presents another screen. NULL or text
 * that is not UTF-8: nothing happens. Reports nothing back. */
TALVOR_EXPORT void TalvorIOS_WebView_Open2(const char* url, int32_t type);

/* ---------------------------------------------------------------------------------------------
 * Talking to the page of the in-app browser
 *
 * Every page the in-app browser loads over http or https gets, in its main frame only, a global
 * `window.talvor` with `postMessage(text)` and `request(name, ...args)` (a promise). Messages and
 * requests are heard only from the main frame of the page on screen; each carries that page's
 * address as the page had it. Nothing the page sends is run or logged by the plugin: check
 * `pageUrl` before acting on what a page asks. A message is at most 1 MiB of UTF-8 (ill-formed
 * text from the page is repaired with U+FFFD); at most 1,000 messages and requests wait for the
 * main thread, newer ones are dropped with one log line. Everything arrives in the order it was
 * sent.
 * ------------------------------------------------------------------------------------------- */

/* A page posted `text` (UTF-8, never NULL). `pageUrl`: the posting page's address (never NULL).
 * Called on the main thread; both texts live for the call only. */
typedef void (*WebMessageCallback)(const char* text, const char* pageUrl);
/* A page called `talvor.request(name, ...args)`: `name` (never NULL), `argumentsJson` the
 * arguments as a JSON array text (never NULL), `pageUrl` as above. Answer it with
 * TalvorIOS_WebView_Answer(requestId, ...), now or later, from any thread. Called on the main
 * thread; the texts live for the call only. */
typedef void (*WebRequestCallback)(int64_t requestId, const char* name, const char* argumentsJson,
                                   const char* pageUrl);
/* An evaluation ended: exactly one of `resultJson` (the script's value as JSON text; a promise's
 * settled value; "null" for undefined) and `error` (what went wrong, as text) is non-NULL.
 * Called once per evaluation, on the main thread, never inside TalvorIOS_WebView_Evaluate; the
 * texts live for the call only. */
typedef void (*WebEvaluateCallback)(int64_t evaluationId, const char* resultJson,
                                    const char* error);

/* Replaces the message slot; NULL empties it (messages that arrive then are dropped). Main thread.
 */
TALVOR_EXPORT void TalvorIOS_WebView_SetMessageCallback(WebMessageCallback callback);
/* Replaces the request slot; NULL empties it (requests that arrive then wait unanswered until
 * their page goes away). Main thread. */
TALVOR_EXPORT void TalvorIOS_WebView_SetRequestCallback(WebRequestCallback callback);
/* Settles request `requestId`: `success` true resolves the page's promise with the value that
 * `json` holds (one JSON value: an object, array, text, number, true, false or null); false
 * rejects it with an Error whose message is `json` (any text; NULL is an empty message). Returns
 * false, and settles nothing, for an id that is unknown, already answered, or finished (its page
 * went away or the browser closed: such a request is rejected then), for `json` that is not
 * UTF-8, and for a success whose `json` is NULL or not JSON. Any thread; `json` is copied before
 * it returns. */
TALVOR_EXPORT bool TalvorIOS_WebView_Answer(int64_t requestId, bool success, const char* json);
/* Runs `script` (UTF-8, borrowed for the call) in the page on screen and returns the
 * evaluation's id (positive, unique among request and evaluation ids). `done` (may be NULL: then
 * nothing is called) hears the result once, on the main thread, on a later turn. With no browser
 * or no page open, or a `script` that is NULL or not UTF-8, the script runs nowhere and `done`
 * hears an error; a page that goes away or a browser that closes before the result gives an
 * error too. Main thread. */
TALVOR_EXPORT int64_t TalvorIOS_WebView_Evaluate(const char* script, WebEvaluateCallback done);
/* Closes the in-app browser, as its bar's "back" button does: open requests are rejected and
 * open evaluations end with an error. Nothing when it is closed. Main thread. */
TALVOR_EXPORT void TalvorIOS_WebView_Close(void);

/* ---------------------------------------------------------------------------------------------
 * Image picker and photo album
 * ------------------------------------------------------------------------------------------- */

/* The picked picture as two JPEG files in the app's private temporary folder: the paths (plain
 * file-system paths, no "file://") of "avatar_big.jpg" (256 x 256, quality 0.8) and
 * "avatar_small.jpg" (64 x 64, quality 1.0). Called on the main thread; the texts live for the
 * call only. Both files are replaced on every pick. */
typedef void (*ImagePickCallback)(const char* bigImagePath, const char* smallImagePath);
/* The answer to a permission request or an album save: success (0 or 1) and a message ("" on
 * success; for a failed save, "file does not exist" or the error's details as JSON text). Called
 * on the main thread, or inside the request when the answer was already known. */
typedef void (*PhotoResultCallback)(bool success, const char* message);

/* Opens the camera (the front one when there is one) with a square crop step; the chosen crop
 * comes back as the two avatar files through `callback`. Nothing happens when the device has no
 * camera or a picker is already up; cancelling calls nothing. The two integers are not used.
 * A NULL callback is not called (the files are still written). Main thread. */
TALVOR_EXPORT void TalvorIOS_ImagePicker_PickFromCamera(int32_t width, int32_t height,
                                                        ImagePickCallback callback);
/* The same from the photo library. */
TALVOR_EXPORT void TalvorIOS_ImagePicker_PickFromPhoto(int32_t width, int32_t height,
                                                       ImagePickCallback callback);
/* 1 when the app may use the photo library (the user allowed it), else 0. */
TALVOR_EXPORT bool TalvorIOS_IsPhotoPurview(void);
/* Not decided yet: the user is asked and `callback` hears (answer is "allow", "") later on the
 * main thread. Allowed: (1, "") at once. Refused or restricted: the app's page in the system
 * settings opens and no callback comes. A NULL callback is not called. */
TALVOR_EXPORT void TalvorIOS_RequestPhotoPurview(PhotoResultCallback callback);
/* Saves the picture in the file at `path` to the saved-photos album. A missing file: (0, "file
 * does not exist") at once; otherwise the result comes on the main thread: (1, "") or (0, the
 * error as JSON text), also for a file that is no picture. Photo access not decided yet: the user
 * is asked first and the picture is saved only after an allow; refused or restricted: nothing is
 * written and the result is (0, the error as JSON text). A later save's callback hears the
 * results of saves still under way. NULL or a path that is not UTF-8: nothing happens. */
TALVOR_EXPORT void TalvorIOS_AddToPhoto(const char* path, PhotoResultCallback callback);

/* ---------------------------------------------------------------------------------------------
 * Host: running the plugin inside an engine that owns the main loop
 *
 * A game engine that loads this library itself (and owns main() and a frame loop) attaches once
 * on its main thread and then pumps once a frame:
 *
 *     TalvorIOS_Host_Attach(NULL, NULL);
 *     while (running) { run_frame(); TalvorIOS_Host_Pump(); }
 *     TalvorIOS_Host_Detach();
 *
 * Without an attach every other function behaves as it always did. The plugin's callbacks that
 * come "on the main thread" then run inside TalvorIOS_Host_Pump on the attaching thread.
 * ------------------------------------------------------------------------------------------- */

/* Starts the plugin's application on the calling thread, which becomes its main thread:
 * `bundlePath` is the application bundle's folder (its Info.plist and channel_info.plist) and
 * `homePath` the app's private home (preferences, key store, temporary files); NULL for either
 * keeps the usual choice (TALVOR_MAIN_BUNDLE and TALVOR_HOME, else the defaults). Both are
 * borrowed for the call; they are fixed for the life of the process at the first attach. The
 * backend is chosen by TALVOR_BACKEND; a key window whose root view controller stands for the
 * engine's view is made, and the launch runs as under GameHost (launch splash, channel launch).
 * Returns true, or false with the reason logged: already attached, running inside GameHost (the
 * application runs its own loop there; nothing changes), called off the thread that attached
 * first, or a path that cannot be used. */
TALVOR_EXPORT bool TalvorIOS_Host_Attach(const char* bundlePath, const char* homePath);
/* Runs, without blocking, everything due on the main loop: main-queue work, timers, animations,
 * run-loop sources and, on the desktop, the toolkit's pending events and redraws. Returns the
 * milliseconds until the next timer is due (0: call again now; -1: no timer): the main loop's
 * timers and the plugin's timers elsewhere whose work comes to the main loop (the splash's
 * steps), so an engine that idles may sleep that long. Work that other threads hand over by
 * themselves (a playback's end, a permission answer, a network change) makes
 * TalvorIOS_Host_WakeFd readable instead: an engine that sleeps should watch both. Once a timer's
 * time has come the pump returns 0 until the work it hands over has run. Attaching thread only: on
 * another thread it does nothing and returns -1 (logged once per process); not attached (or
 * inside GameHost) it returns -1. Called again from inside a plugin callback it returns 0 at once:
 * it never runs a nested loop. */
TALVOR_EXPORT int TalvorIOS_Host_Pump(void);
/* A descriptor that becomes readable whenever work arrives for the main loop (from another
 * thread, a network change, the display connection); the next TalvorIOS_Host_Pump takes it in.
 * For engines that poll or run their own event loop: watch it for reading, never read or close
 * it. It belongs to the plugin and stays the same for the life of the process. Any thread; -1
 * when it cannot be made. */
TALVOR_EXPORT int TalvorIOS_Host_WakeFd(void);
/* Desktop backend, any time after attach, attaching thread: the engine's window as its X11
 * window id (0: none, the plugin's own screen window again). That window is then the screen: its
 * size in pixels is the screen's size in points (scale 1, no unsafe margins) and follows it, as the
 * safe-area functions read; alerts, permission prompts, the file chooser and the crop step are
 * transient for it and centred on it; what the plugin draws (the browser's bar, the splash) and
 * the embedded browser's page lie over it at their frames, transient for it, and follow it when it
 * moves or is resized. An id that is no window on the display is logged and the plugin's own
 * screen window stays; once the engine's window is destroyed the plugin's own screen window comes
 * back. Headless, or not attached: nothing.
 * Wayland desktops: an engine whose window is on Xwayland (SDL2's default, with DISPLAY and
 * WAYLAND_DISPLAY both set) hands its X11 id over as anywhere else: a desktop started by
 * TalvorIOS_Host_Attach opens on X11 whenever DISPLAY is set, unless GDK_BACKEND chooses otherwise
 * (GDK_BACKEND=wayland: the id is refused, logged with that remedy). An engine on native Wayland
 * has no X11 id and does not call this: the plugin shows its own screen window (390 x 844 points,
 * the device's screen), and its alerts, prompts, file chooser and browser are modal to or inside
 * that window. Under any window manager what lies over the engine's window is override-redirect,
 * so the manager cannot move it away. */
TALVOR_EXPORT void TalvorIOS_Host_SetNativeWindow(uint64_t x11Window);
/* Closes what the plugin shows, stops its playback and recording, and ends the application
 * (resign active, terminate); the main loop's pending work is dropped, so no callback of the
 * plugin runs after it returns. TalvorIOS_Host_Attach may follow again. Attaching thread only
 * (another thread: nothing, logged once per process); nothing when not attached. */
TALVOR_EXPORT void TalvorIOS_Host_Detach(void);

#ifdef __cplusplus
}
#endif

#endif /* TALVOR_IOS_H */
