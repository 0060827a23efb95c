/*
 * TalvorIOS: the native services a game's scripts call. Plain C; compiles as C11 and C++.
 *
 * Conventions for every function below (each block says where one differs):
 * - Threads: call them from the game's main thread (GameHost's, or the thread that called
 *   TalvorIOS_Host_Attach). Each block says where its callbacks come.
 * - A `const char *` argument is NUL-terminated UTF-8, borrowed for the call only. A null
 *   pointer does nothing; text that is not valid UTF-8 counts as an absent value.
 * - A returned `char *` is a fresh malloc() block owned by the caller, who frees it with free();
 *   NULL stands for "no value".
 * - A `const char *` handed to a callback lives only until the callback returns: copy what you
 *   keep. Callbacks may run on threads other than the main thread where stated.
 * - Registering a NULL callback empties its slot; a NULL callback is never called. A callback
 *   slot holds one function; registering replaces the one before.
 * - No function lets an exception or a crash escape on bad input.
 * - "Since" names the library version (the project's version in CMakeLists.txt) in which the
 *   export first appeared with the contract stated.
 *
 * Names: every export is prefixed `TalvorIOS_`, except those kept unprefixed for existing games:
 * AutonomousStringCopy, the data ZV_UIAPP_CONTROLLER_PORTRAIT, ZV_SafeAreaInsets and
 * ZV_kReachabilityChangedNotification, the callback types (ChannelInitCallback,
 * ChannelLoginCallback, ChannelLogoutCallback, ChannelPayCallback, ChannelReserveCallback,
 * AudioPlayerCompletion, NetworkStateCallback, DialogCallback, WebMessageCallback,
 * WebRequestCallback, WebEvaluateCallback, ImagePickCallback, PhotoResultCallback) and the struct
 * ZV_EdgeInsets. Each type also has a `TalvorIOS_`-prefixed alias (TalvorIOS_ChannelInitCallback,
 * ..., TalvorIOS_EdgeInsets): the same type, for new code.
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

/* Copies a text into a fresh malloc() block, as the plugin returns every text.
 * `text`: the text to copy (borrowed for the call); NULL gives NULL.
 * Returns the copy (its length plus one byte), or NULL for NULL or when memory runs out.
 * Thread: any.
 * Ownership: the caller owns the copy and frees it with free().
 * Since 1.0. */
TALVOR_EXPORT char* AutonomousStringCopy(const char* text);

/* ---------------------------------------------------------------------------------------------
 * Channel agent: login, pay and role reports through the publisher's agent
 *
 * The agent is the class `Talvor_ChannelAgent` names in the bundle's configuration (GameHost:
 * MainAgent over the publisher SDK); the plugin's own agent stands in when none is configured.
 * Texts the game passes are handed to the agent whole; the plugin reads only what it says below.
 * ------------------------------------------------------------------------------------------- */

/* Init result; called inside TalvorIOS_ChannelAgent_Init. */
typedef void (*ChannelInitCallback)(bool initialised);
/* Login result: JSON text with "uid", "name" and "token". May arrive on a publisher-SDK thread. */
typedef void (*ChannelLoginCallback)(const char* json);
/* Logged out (by the game or from the publisher's user centre). May arrive on an SDK thread. */
typedef void (*ChannelLogoutCallback)(void);
/* Pay result: `flag` true for a payment made; `text` the agent's message (may be NULL). GameHost's
 * publisher agent reports nothing through it; the test kit's agent (TalvorIOSTesting.h) does, on
 * the main thread. */
typedef void (*ChannelPayCallback)(bool flag, const char* text);
/* Reserve events: pretty-printed JSON {"y_status": bool, "y_type":
 * "y_isBindPhone"|"y_onBindPhone"}. */
typedef void (*ChannelReserveCallback)(const char* json);

/* Prefixed names of the callback types above: the same types. */
typedef ChannelInitCallback TalvorIOS_ChannelInitCallback;
typedef ChannelLoginCallback TalvorIOS_ChannelLoginCallback;
typedef ChannelLogoutCallback TalvorIOS_ChannelLogoutCallback;
typedef ChannelPayCallback TalvorIOS_ChannelPayCallback;
typedef ChannelReserveCallback TalvorIOS_ChannelReserveCallback;

/* Sets the init callback, called with the agent's init result inside TalvorIOS_ChannelAgent_Init.
 * `cb`: the callback; NULL empties the slot.
 * Thread: main; `cb` is called on the thread that calls TalvorIOS_ChannelAgent_Init, inside it.
 * Ownership: none (a function pointer).
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_ChannelAgent_SetInitCallback(ChannelInitCallback cb);
/* Sets the login callback, called with JSON {"uid", "name", "token"} once the player logged in.
 * `cb`: the callback; NULL empties the slot.
 * Thread: main; `cb` is called on the publisher SDK's thread (under GameHost's MainAgent), never
 * inside TalvorIOS_ChannelAgent_Login.
 * Ownership: the JSON text lives for the call only.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_ChannelAgent_SetLoginCallback(ChannelLoginCallback cb);
/* Sets the logout callback, called when the player logged out.
 * `cb`: the callback; NULL empties the slot.
 * Thread: main; `cb` is called inside TalvorIOS_ChannelAgent_Logout when the game logs out, and on
 * the publisher SDK's thread when the player logs out from the publisher's user centre.
 * Ownership: none.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_ChannelAgent_SetLogoutCallback(ChannelLogoutCallback cb);
/* Sets the pay result callback. No agent of this system reports through it: it is never called.
 * `cb`: the callback; NULL empties the slot.
 * Thread: main.
 * Ownership: none.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_ChannelAgent_SetPayCallback(ChannelPayCallback cb);
/* Sets the reserve callback, called with the reserve events (bind-phone queries' results).
 * `cb`: the callback; NULL empties the slot.
 * Thread: main; `cb` is called on the thread the agent reports from: inside
 * TalvorIOS_ChannelAgent_Reserve for this system's agents.
 * Ownership: the JSON text lives for the call only.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_ChannelAgent_SetReserveCallback(ChannelReserveCallback cb);
/* Accepted for compatibility with games that register an exit callback; does nothing.
 * `cb`: any pointer; neither stored nor called.
 * Thread: any.
 * Ownership: none.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_ChannelAgent_SetExitCallback(void* cb);

/* Initialises the channel agent. The agents of this system report success at once: the init
 * callback is called with true before this returns.
 * Thread: main; the init callback comes inside this call.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_ChannelAgent_Init(void);
/* Asks the agent to log the player in (GameHost: the publisher SDK's login); the result comes
 * through the login callback.
 * `text`: a text for the agent, handed over whole; this system's agents do not read it (pass
 * ""). NULL does nothing: no login starts.
 * Thread: main; the login callback comes later, on the publisher SDK's thread.
 * Ownership: `text` is borrowed for the call.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_ChannelAgent_Login(const char* text);
/* Asks the agent to log the player out; the logout callback follows.
 * `text`: a text for the agent, handed over whole; this system's agents do not read it (pass
 * ""). NULL does nothing.
 * Thread: main; GameHost's agent calls the logout callback inside this call.
 * Ownership: `text` is borrowed for the call.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_ChannelAgent_Logout(const char* text);
/* Asks the agent to start a payment.
 * `info`: JSON object with "ZoneID", "RoleID", "RoleName", "ProductDesc", "RoleLevel"...
 * `orderId`: the game's order identifier. `productId`: the store's product identifier.
 * `amount`: the price, handed to the agent (GameHost's formats it with two decimals, a value that
 * is not finite as 0). A NULL text does nothing.
 * Thread: main; no callback (the pay slot is never called).
 * Ownership: the texts are borrowed for the call.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_ChannelAgent_Pay(const char* info, const char* orderId,
                                              const char* productId, double amount);
/* Routes a reserve message: "y_initCallback" stores "data" as the init data,
 * "y_loginCallback" passes "data" to the agent's login result, "y_onKef" opens the publisher's
 * customer service, "y_onBindPhone" and "y_isBindPhone" start a bind-phone action or query;
 * anything else (or text that is not JSON) goes to the agent whole.
 * `message`: JSON {"y_type": ..., "data": ...}; NULL does nothing.
 * Thread: main; a bind-phone query's reserve event comes inside this call.
 * Ownership: `message` is borrowed for the call.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_ChannelAgent_Reserve(const char* message);
/* Asks the agent to open the publisher's game community page. This system's agents have none:
 * nothing is shown.
 * `text`: a text for the agent (the community's page or parameters, as the publisher defines
 * them), handed over whole; NULL does nothing.
 * Thread: main; no callback.
 * Ownership: `text` is borrowed for the call.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_ChannelAgent_GameCommunity(const char* text);
/* Reports that the player entered a zone (server) to the agent.
 * `json`: role information {"RoleID", "RoleName", "RoleLevel", "ZoneName", "ZoneID", ...},
 * handed over whole; NULL does nothing.
 * Thread: main; no callback.
 * Ownership: `json` is borrowed for the call.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_ChannelAgent_ReportEnterZone(const char* json);
/* Reports a role the player created, as TalvorIOS_ChannelAgent_ReportEnterZone.
 * `json`: role information as there; NULL does nothing.
 * Thread: main; no callback.
 * Ownership: `json` is borrowed for the call.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_ChannelAgent_ReportCreateRole(const char* json);
/* Reports that the player logged in with a role, as TalvorIOS_ChannelAgent_ReportEnterZone.
 * `json`: role information as there; NULL does nothing.
 * Thread: main; no callback.
 * Ownership: `json` is borrowed for the call.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_ChannelAgent_ReportLoginRole(const char* json);
/* Reports that the player logged out of a role, as TalvorIOS_ChannelAgent_ReportEnterZone.
 * `json`: role information as there; NULL does nothing.
 * Thread: main; no callback.
 * Ownership: `json` is borrowed for the call.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_ChannelAgent_ReportLogoutRole(const char* json);
/* Reports a role's new level, as TalvorIOS_ChannelAgent_ReportEnterZone.
 * `json`: role information as there; NULL does nothing.
 * Thread: main; no callback.
 * Ownership: `json` is borrowed for the call.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_ChannelAgent_ReportLevelUp(const char* json);
/* Reports an app activation event for the publisher's Facebook analytics to the agent. This
 * system's agents have no such analytics: nothing is sent.
 * `type`: the event's type name as the publisher defines it, handed over whole; NULL does
 * nothing.
 * Thread: main; no callback.
 * Ownership: `type` is borrowed for the call.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_ChannelAgent_FacebookActive(const char* type);

/* The channel identifier: "ChannelID" of the configuration, replaced by "channel_id" of the init
 * data's "param_list" once that arrived. When neither gives a non-empty text, the text stored in
 * the user defaults under "ZV_ChannelId" (left there by an earlier install of the game; this
 * system never writes it) is taken, and kept for the next calls.
 * Returns the identifier, or NULL when there is none.
 * Thread: main.
 * Ownership: the caller frees the result.
 * Since 1.0. */
TALVOR_EXPORT char* TalvorIOS_ChannelAgent_GetChannelID(void);
/* The agent identifier: "AgentID" of the configuration, replaced by "agent_id" of the init data's
 * "param_list" once that arrived.
 * Returns the identifier, or NULL when there is none.
 * Thread: main.
 * Ownership: the caller frees the result.
 * Since 1.0. */
TALVOR_EXPORT char* TalvorIOS_ChannelAgent_GetAgentID(void);
/* The init addresses, joined by ",": the list kept in the user defaults once the init data
 * named an address for this bundle identifier (when it starts with "http"), else the agent's,
 * "Talvor_InitUrl" of the configuration.
 * Returns the text, or NULL when there is none.
 * Thread: main.
 * Ownership: the caller frees the result.
 * Since 1.0. */
TALVOR_EXPORT char* TalvorIOS_ChannelAgent_GetInitUrl(void);
/* The agent's init data.
 * Returns JSON {"pkgName": bundle identifier, "appName": display name}; a missing one is left
 * out.
 * Thread: main.
 * Ownership: the caller frees the result.
 * Since 1.0. */
TALVOR_EXPORT char* TalvorIOS_ChannelAgent_GetInitData(void);
/* The configured "aliasPathMap".
 * Returns the configured text, or "" when none (never NULL unless memory runs out).
 * Thread: main.
 * Ownership: the caller frees the result.
 * Since 1.0. */
TALVOR_EXPORT char* TalvorIOS_ChannelAgent_AliasPathMap(void);
/* The configured "encryptKey".
 * Returns the configured text, or "" when none (never NULL unless memory runs out).
 * Thread: main.
 * Ownership: the caller frees the result.
 * Since 1.0. */
TALVOR_EXPORT char* TalvorIOS_ChannelAgent_EncryptKey(void);
/* Whether the game should write its own log.
 * Returns true exactly when "outlog" is configured as "Yes".
 * Thread: main.
 * Since 1.0. */
TALVOR_EXPORT bool TalvorIOS_ChannelAgent_Outlog(void);

/* Removes the launch splash: the splash window goes at the next turn of the main loop. Nothing
 * when no splash is up.
 * Thread: any.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_ChannelAgent_DeleteSplash(void);
/* Shows the update prompt. Accepting opens the address and ends the application at once with
 * status 0.
 * `json`: an object with "ApkUrl" (text, the address to open; required), "Msg" (text holding
 * JSON {"title", "desc", "determine", "cancel"}: the alert's title, message and button captions;
 * "" for what is missing) and "forceUpdate" (a cancel button is offered only when it is present
 * and reads as false).
 * Returns true when the prompt is on screen; false for NULL, text that is not a JSON object,
 * without "ApkUrl", or when no screen could show it (no key window, no root view controller, or
 * it is presenting something already).
 * Thread: main; no callback (cancel closes the prompt).
 * Ownership: `json` is borrowed for the call.
 * Since 1.0. */
TALVOR_EXPORT bool TalvorIOS_ChannelAgent_UpdateIpa(const char* json);

/* One-byte flag: set while the image picker's screen is up; orientation queries read it.
 * Thread: written by the plugin on the main thread; read it there.
 * Ownership: the plugin's; the game only reads it.
 * Since 1.0. */
TALVOR_EXPORT extern bool ZV_UIAPP_CONTROLLER_PORTRAIT;

/* ---------------------------------------------------------------------------------------------
 * Voice messages (record, convert to AMR, play back)
 * ------------------------------------------------------------------------------------------- */

/* Called once when a playback ends: it ran out (on the audio player's thread; inside
 * TalvorIOS_Host_Pump when an engine attached), was stopped, or was cut off by the next
 * TalvorIOS_AudioPlayer_Play (on the calling thread). It may start the next playback. */
typedef void (*AudioPlayerCompletion)(void);
/* Prefixed name of AudioPlayerCompletion: the same type. */
typedef AudioPlayerCompletion TalvorIOS_AudioPlayerCompletion;

/* Starts recording 8 kHz mono speech into the app's private temporary folder.
 * Returns true when recording began; false when the microphone permission is not granted (an
 * undetermined one raises the system prompt: start again after the answer), a recording is
 * already running, or the audio system is unavailable.
 * Thread: main.
 * Since 1.0. */
TALVOR_EXPORT bool TalvorIOS_AudioRecorder_Start(void);
/* Stops the recording and converts it to an AMR-NB file.
 * Returns its absolute path (ending in "record.arm"; the next recording overwrites it), or ""
 * when there was nothing to deliver. Never NULL unless memory runs out.
 * Thread: main.
 * Ownership: the caller frees the text; the file stays the app's.
 * Since 1.0. */
TALVOR_EXPORT char* TalvorIOS_AudioRecorder_Stop(void);
/* Plays an AMR-NB file, ending any earlier playback first (its completion is called).
 * `path`: absolute path or "file://" URL; NULL: false.
 * `onComplete`: called exactly once when a playback that began ends; may be NULL.
 * Returns true when playback began. False (file missing, unreadable or not AMR, no sound output
 * device, `path` NULL, or called from the completion that TalvorIOS_Host_Detach runs as it stops
 * playback): `onComplete` is never called.
 * Thread: main; `onComplete` comes on the audio player's thread when the sound ran out (inside
 * TalvorIOS_Host_Pump when an engine attached), on the calling thread when stopped or cut off.
 * Ownership: `path` is borrowed for the call.
 * Since 1.0. */
TALVOR_EXPORT bool TalvorIOS_AudioPlayer_Play(const char* path, AudioPlayerCompletion onComplete);
/* Stops the playback and calls its completion (inside this call); nothing when none is playing.
 * Thread: main.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_AudioPlayer_Stop(void);

/* Entry point of an outside voice service that this plugin does not contain: does nothing.
 * Thread: any.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_AudioGvoice_initGvoice(void);
/* Entry point of the outside voice service: does nothing.
 * Thread: any.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_AudioGvoice_setListener(void);
/* Entry point of the outside voice service: does nothing.
 * Thread: any.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_AudioGvoice_startRecorder(void);
/* Entry point of the outside voice service: does nothing.
 * Returns 0.
 * Thread: any.
 * Since 1.0. */
TALVOR_EXPORT int TalvorIOS_AudioGvoice_startRecorder2(void);
/* Entry point of the outside voice service: does nothing.
 * Thread: any.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_AudioGvoice_stopRecorder(void);
/* Entry point of the outside voice service: does nothing.
 * Thread: any.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_AudioGvoice_startPlay(void);
/* Entry point of the outside voice service: does nothing.
 * Thread: any.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_AudioGvoice_stopPlay(void);
/* Entry point of the outside voice service: does nothing.
 * Thread: any.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_AudioGvoice_voiceToText(void);

/* ---------------------------------------------------------------------------------------------
 * Device: identifier, version, clipboard
 * ------------------------------------------------------------------------------------------- */

/* The application's build version.
 * Returns "CFBundleVersion" of the main bundle, or NULL when the bundle has none.
 * Thread: main.
 * Ownership: the caller frees the result.
 * Since 1.0. */
TALVOR_EXPORT char* TalvorIOS_GetVersion(void);
/* The version this library was built as.
 * Returns "MAJOR.MINOR.PATCH": TALVOR_IOS_VERSION_STRING of the TalvorIOSVersion.h it was built
 * with (a game compiled against other headers compares the two). Not the application's version:
 * that is TalvorIOS_GetVersion. Never NULL.
 * Thread: any.
 * Ownership: a static string that lives as long as the library; the caller must not free it.
 * Since 1.0. */
TALVOR_EXPORT const char* TalvorIOS_GetLibraryVersion(void);
/* The device identifier: stays the same from launch to launch (kept in the key store). The first
 * call stores the advertising identifier when tracking is permitted, else the vendor identifier.
 * Returns a 36-character upper-case UUID text; NULL when the key store cannot be read (for
 * example while the device is locked; a later call tries again) or no identifier can be had.
 * Thread: main.
 * Ownership: the caller frees the result.
 * Since 1.0. */
TALVOR_EXPORT char* TalvorIOS_GetDeviceID(void);
/* Replaces the clipboard's contents.
 * `text`: the new contents; NULL or text that is not valid UTF-8 leaves the clipboard as it was.
 * Thread: main.
 * Ownership: `text` is borrowed for the call (copied).
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_CopyTextToClipboard(const char* text);
/* The clipboard's text.
 * Returns the text; an empty string (still to be freed) when it holds no text. Never NULL
 * except when memory runs out.
 * Thread: main.
 * Ownership: the caller frees the result.
 * Since 1.0. */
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
/* Prefixed name of ZV_EdgeInsets: the same type. */
typedef ZV_EdgeInsets TalvorIOS_EdgeInsets;

/* The safe-area insets last read, in points; zero at load. The safe-area functions below update
 * it (the first variant only outside portrait).
 * Thread: main only, for reads and the plugin's writes alike.
 * Ownership: the plugin's; the game only reads it.
 * Since 1.0. */
TALVOR_EXPORT extern ZV_EdgeInsets ZV_SafeAreaInsets;

/* The safe rectangle of the active view controller's view, and that view's size, in device
 * pixels. Only the left and right insets are trimmed (top and bottom never); in portrait it
 * keeps the insets last read in another orientation. All outputs are 0 when there is no active
 * view controller.
 * `x`, `y`, `width`, `height`: receive the safe rectangle; `viewWidth`, `viewHeight`: the view's
 * size. Any of them may be NULL (that value is not written).
 * Thread: main.
 * Ownership: the out-pointers are the caller's, written during the call only.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_ViewControllerFinder_GetSafeAreaImpl(float* x, float* y, float* width,
                                                                  float* height, int32_t* viewWidth,
                                                                  int32_t* viewHeight);
/* The same by orientation: landscape right (3) trims the left inset, landscape left (4) the
 * right one, portrait the top and bottom insets.
 * `x`, `y`, `width`, `height`, `viewWidth`, `viewHeight`: as for
 * TalvorIOS_ViewControllerFinder_GetSafeAreaImpl; any may be NULL.
 * Thread: main.
 * Ownership: the out-pointers are the caller's, written during the call only.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_ViewControllerFinder_GetSafeAreaImpl2(float* x, float* y, float* width,
                                                                   float* height,
                                                                   int32_t* viewWidth,
                                                                   int32_t* viewHeight);
/* The bottom inset (home indicator).
 * Returns it in points, as TalvorIOS_ViewControllerFinder_GetSafeAreaImpl reads it.
 * Thread: main.
 * Since 1.0. */
TALVOR_EXPORT float TalvorIOS_GetHomeSafeHeight(void);

/* ---------------------------------------------------------------------------------------------
 * Network state
 * ------------------------------------------------------------------------------------------- */

/* The network state: (0, "") offline or unknown, (1, "MOBILE") cellular, (2, "WIFI") any other
 * interface. `name` belongs to the plugin and lives only during the call. Called on the thread
 * that registered, from its run loop (inside the registering call for the first report). */
typedef void (*NetworkStateCallback)(int32_t state, const char* name);
/* Prefixed name of NetworkStateCallback: the same type. */
typedef NetworkStateCallback TalvorIOS_NetworkStateCallback;

/* The name of the notification posted when a watched reachability target changes:
 * "ZV_kReachabilityChangedNotification".
 * Thread: any (constant).
 * Ownership: the plugin's, static; never free it.
 * Since 1.0. */
TALVOR_EXPORT extern const char* const ZV_kReachabilityChangedNotification;

/* Whether a fixed, well-known public web host can be reached now. Synchronous: it resolves the
 * host name first, so it may take as long as name resolution does.
 * Returns 1 when it can, else 0.
 * Thread: main; it blocks the caller while the name resolves.
 * Since 1.0. */
TALVOR_EXPORT bool TalvorIOS_GetNetworkAccessibility(void);
/* Replaces the state callback, watches the internet connection on the calling thread's run
 * loop from the first registration on, and calls `cb` at once with the current state, then at
 * every change.
 * `cb`: the callback; NULL only empties the slot.
 * Thread: any; `cb` comes on the thread that registered, inside this call for the first report
 * and from that thread's run loop after (a worker's run loop, and its reports, end with it).
 * Ownership: the name handed to `cb` lives for the call only.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_SetNetWorkStateReceiver(NetworkStateCallback cb);

/* ---------------------------------------------------------------------------------------------
 * Dialogs
 * ------------------------------------------------------------------------------------------- */

/* A dialog button's callback: called once, on the main thread, after the alert closed and after
 * the function that showed it returned. */
typedef void (*DialogCallback)(void);
/* Prefixed name of DialogCallback: the same type. */
typedef DialogCallback TalvorIOS_DialogCallback;

/* Shows an alert with one button; tapping it calls `buttonListener`. Returns at once. The request
 * is ignored (no alert, no call) when a text is NULL or not UTF-8, the listener is NULL, there is
 * no key window with a root view controller, or that controller is already presenting something
 * (another alert, say). Empty texts are shown empty.
 * `title`, `message`: the alert's texts. `buttonLabel`: the button's caption.
 * `buttonListener`: called once after the tap.
 * Thread: main; the listener comes on the main thread (inside TalvorIOS_Host_Pump when an engine
 * attached), never inside this call.
 * Ownership: the texts are borrowed for the call (copied).
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_DialogManager_ShowMessage(const char* title, const char* message,
                                                       const char* buttonLabel,
                                                       DialogCallback buttonListener);
/* The same with two buttons: cancel first (left), confirm second (right). Exactly one of the two
 * listeners is called; the request is ignored as for TalvorIOS_DialogManager_ShowMessage (a NULL
 * text or listener included).
 * `title`, `message`: the alert's texts. `confirmLabel`, `confirmListener`: the confirm button's
 * caption and callback. `cancelLabel`, `cancelListener`: the cancel button's.
 * Thread: main; the listener comes on the main thread (inside TalvorIOS_Host_Pump when an engine
 * attached), never inside this call.
 * Ownership: the texts are borrowed for the call (copied).
 * Since 1.0. */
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
 * for example) opens the browser with no page. Reports nothing back.
 * `url`: the address; NULL, text that is not UTF-8, or no key window with a root view
 * controller: nothing happens.
 * Thread: main.
 * Ownership: `url` is borrowed for the call.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_WebView_Open(const char* url);
/* Hands an address to the system instead, percent-encoded first (always: "%" becomes "%25").
 * Reports nothing back.
 * `url`: the address; NULL or text that is not UTF-8: nothing happens.
 * `type`: 0: the system opens it with the application it picks (the default browser for web
 * addresses); any other value: the system browser screen over the game, for http:// and
 * https:// addresses only, and not while the game's root view controller presents another
 * screen.
 * Thread: main.
 * Ownership: `url` is borrowed for the call.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_WebView_Open2(const char* url, int32_t type);

/* ---------------------------------------------------------------------------------------------
 * Talking to the page of the in-app browser
 *
 * Every page the in-app browser loads over http or https gets, in its main frame only, a global
 * `window.talvor` with `postMessage(text)` and `request(name, ...args)` (a promise). Messages and
 * requests are heard only from the main frame of the page on screen; each carries that page's
 * address as the page had it. Nothing the page sends is run or logged by the plugin: check the
 * page's origin before acting on what a page asks. Only the origin (scheme, host and port)
 * identifies a page: a page can give itself any path, query or fragment of its own origin
 * (history.pushState), so compare TalvorIOS_WebView_PageOrigin(pageUrl) with the origin you
 * trust, never the path or a prefix of the address. An answer reaches only the document that
 * asked, and a script runs only in the document on screen when it was asked, checked where the
 * page lives: a page that navigates away never hands either to the next page. Limits, kept in
 * the page before anything reaches the game: a message or request of more than 1 MiB is dropped
 * (ill-formed text and lone surrogates become U+FFFD, in JSON too); nothing is taken from a page
 * whose address is longer than 8,192 characters; a document has at most 1,000 requests open, more
 * are rejected at once in the page; at most 1,000 messages and requests wait for the main thread,
 * newer ones are dropped with one log line. Everything arrives in the order it was sent.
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
/* Prefixed names of the callback types above: the same types. */
typedef WebMessageCallback TalvorIOS_WebMessageCallback;
typedef WebRequestCallback TalvorIOS_WebRequestCallback;
typedef WebEvaluateCallback TalvorIOS_WebEvaluateCallback;

/* Replaces the message slot.
 * `callback`: called for each message of the page on screen; NULL empties the slot (messages
 * that arrive then are dropped).
 * Thread: main; `callback` comes on the main thread (inside TalvorIOS_Host_Pump when an engine
 * attached).
 * Ownership: the texts handed to `callback` live for the call only.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_WebView_SetMessageCallback(WebMessageCallback callback);
/* Replaces the request slot.
 * `callback`: called for each request of the page on screen; NULL empties the slot (requests
 * that arrive then wait unanswered until their page goes away).
 * Thread: main; `callback` comes on the main thread (inside TalvorIOS_Host_Pump when an engine
 * attached).
 * Ownership: the texts handed to `callback` live for the call only.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_WebView_SetRequestCallback(WebRequestCallback callback);
/* Settles a page's request.
 * `requestId`: the id the request callback was given.
 * `success`: true resolves the page's promise with the value that `json` holds; false rejects it
 * with an Error whose message is `json`.
 * `json`: for a success, one JSON value (an object, array, text, number, true, false or null);
 * for a failure, any text (NULL is an empty message).
 * Returns true when the request was settled; false, and nothing settled, for an id that is
 * unknown, already answered, or finished (its page went away or the browser closed: such a
 * request is rejected then), for `json` that is not UTF-8, and for a success whose `json` is NULL
 * or not JSON.
 * Thread: any.
 * Ownership: `json` is copied before it returns.
 * Since 1.0. */
TALVOR_EXPORT bool TalvorIOS_WebView_Answer(int64_t requestId, bool success, const char* json);
/* Runs a script in the page on screen. With no browser or no page open, or a `script` that is NULL
 * or not UTF-8, the script runs nowhere and `done` hears an error; a page that goes away or a
 * browser that closes before the result gives an error too. The script runs at most once, and
 * only in the document that was on screen when it was asked (or nowhere: then `done` hears "the
 * page went away").
 * `script`: the script (an expression is awaited as a promise; statements give their last value).
 * `done`: hears the result once; may be NULL (then nothing is called).
 * Returns the evaluation's id (positive, unique among request and evaluation ids).
 * Thread: main; `done` comes on the main thread on a later turn, never inside this call.
 * Ownership: `script` is borrowed for the call; the texts handed to `done` live for its call.
 * Since 1.0. */
TALVOR_EXPORT int64_t TalvorIOS_WebView_Evaluate(const char* script, WebEvaluateCallback done);
/* The origin of a page address: the only part of it that identifies a page (a page can change
 * its own path with history.pushState). Compare it with the origin you trust, never the path.
 * `pageUrl`: a page address as the callbacks give it.
 * Returns "scheme://host" with the port when it is not the scheme's default, scheme and host in
 * lower case ("https://shop.example", "http://127.0.0.1:8080"); NULL for NULL, text that is not
 * UTF-8, and anything but an absolute http or https address with a host.
 * Thread: any.
 * Ownership: `pageUrl` is borrowed for the call; the caller frees the result.
 * Since 1.0. */
TALVOR_EXPORT char* TalvorIOS_WebView_PageOrigin(const char* pageUrl);
/* Closes the in-app browser, as its bar's "back" button does: open requests are rejected and
 * open evaluations end with an error. Nothing when it is closed.
 * Thread: main; the evaluations' callbacks come later, on the main thread.
 * Since 1.0. */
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
/* Prefixed names of the callback types above: the same types. */
typedef ImagePickCallback TalvorIOS_ImagePickCallback;
typedef PhotoResultCallback TalvorIOS_PhotoResultCallback;

/* Opens the camera (the front one when there is one) with a square crop step; the chosen crop
 * comes back as the two avatar files. Nothing happens when the device has no camera or a picker
 * is already up; cancelling calls nothing.
 * `width`, `height`: not used.
 * `callback`: hears the two files' paths once after a pick; NULL is not called (the files are
 * still written).
 * Thread: main; `callback` comes on the main thread (inside TalvorIOS_Host_Pump when an engine
 * attached), after the player chose.
 * Ownership: the paths handed to `callback` live for its call; the files stay the app's.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_ImagePicker_PickFromCamera(int32_t width, int32_t height,
                                                        ImagePickCallback callback);
/* The same from the photo library.
 * `width`, `height`: not used.
 * `callback`: as for TalvorIOS_ImagePicker_PickFromCamera.
 * Thread: main; `callback` comes on the main thread after the player chose.
 * Ownership: the paths handed to `callback` live for its call; the files stay the app's.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_ImagePicker_PickFromPhoto(int32_t width, int32_t height,
                                                       ImagePickCallback callback);
/* Whether the app may use the photo library.
 * Returns 1 when the user allowed it, else 0.
 * Thread: main.
 * Since 1.0. */
TALVOR_EXPORT bool TalvorIOS_IsPhotoPurview(void);
/* Asks for the photo library. Not decided yet: the user is asked and `callback` hears (answer is
 * "allow", "") later. Allowed: (1, "") at once, inside this call. Refused or restricted: the
 * app's page in the system settings opens and no callback comes.
 * `callback`: hears the answer at most once; NULL is not called.
 * Thread: main; `callback` comes on the main thread (inside TalvorIOS_Host_Pump when an engine
 * attached), or inside this call when the answer was already known.
 * Ownership: the message handed to `callback` lives for its call.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_RequestPhotoPurview(PhotoResultCallback callback);
/* Saves a picture file to the saved-photos album. A missing file: (0, "file does not exist") at
 * once; otherwise the result comes later: (1, "") or (0, the error as JSON text), also for a
 * file that is no picture. Photo access not decided yet: the user is asked first and the picture
 * is saved only after an allow; refused or restricted: nothing is written and the result is
 * (0, the error as JSON text). A later save's callback hears the results of saves still under
 * way.
 * `path`: the picture file; NULL or a path that is not UTF-8: nothing happens.
 * `callback`: hears the result; NULL is not called.
 * Thread: main; `callback` comes on the main thread (inside TalvorIOS_Host_Pump when an engine
 * attached), or inside this call for a missing file.
 * Ownership: `path` is borrowed for the call; the message handed to `callback` lives for its call.
 * Since 1.0. */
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

/* Starts the plugin's application on the calling thread, which becomes its main thread. The
 * backend is chosen by TALVOR_BACKEND; a key window whose root view controller stands for the
 * engine's view is made, and the launch runs as under GameHost (launch splash, channel launch).
 * `bundlePath`: the application bundle's folder (its Info.plist and channel_info.plist);
 * `homePath`: the app's private home (preferences, key store, temporary files). NULL for either
 * keeps the usual choice (TALVOR_MAIN_BUNDLE and TALVOR_HOME, else the defaults). Both UTF-8; the
 * bundle folder must be readable and hold a readable Info.plist. Both are fixed for the life of
 * the process at the first attach that succeeds.
 * Returns true, or false with the reason logged: already attached, running inside GameHost (the
 * application runs its own loop there; nothing changes), called off the thread of an earlier
 * attach that succeeded (a failed attach fixes no thread), or a path that cannot be used (not
 * UTF-8, no folder, unreadable, no Info.plist, or other than the one fixed).
 * Calls of other functions before the first attach leave the bundle and home unchosen: they read
 * them as the usual choice stands (TalvorIOS_GetVersion gives that bundle's version), except that
 * the first call that keeps the app's stored preferences (the channel's functions, the launch
 * splash) fixes them.
 * Thread: the engine's main thread, the same one for every attach of the process; the plugin's
 * main-thread callbacks come inside TalvorIOS_Host_Pump on it from then on.
 * Ownership: both paths are borrowed for the call.
 * Since 1.0. */
TALVOR_EXPORT bool TalvorIOS_Host_Attach(const char* bundlePath, const char* homePath);
/* Runs, without blocking, everything due on the main loop: main-queue work, timers, animations,
 * run-loop sources and, on the desktop, the toolkit's pending events and redraws. Work that other
 * threads hand over by themselves (a playback's end, a permission answer, a network change) makes
 * TalvorIOS_Host_WakeFd readable instead: an engine that sleeps should watch both. Called again
 * from inside a plugin callback it returns 0 at once: it never runs a nested loop.
 * Returns the milliseconds until the next timer is due (0: call again now; -1: no timer): the
 * main loop's timers and the plugin's timers elsewhere whose work comes to the main loop (the
 * splash's steps), so an engine that idles may sleep that long. Once a timer's time has come it
 * returns 0 until the work it hands over has run. Not attached (or inside GameHost): -1.
 * Thread: the attaching thread only: on another thread it does nothing and returns -1 (logged
 * once per process). The plugin's main-thread callbacks run inside it.
 * Since 1.0. */
TALVOR_EXPORT int TalvorIOS_Host_Pump(void);
/* A descriptor that becomes readable whenever work arrives for the main loop (from another
 * thread, a network change, the display connection); the next TalvorIOS_Host_Pump takes it in.
 * For engines that poll or run their own event loop: watch it for reading.
 * Returns the descriptor, the same for the life of the process; -1 when it cannot be made.
 * Thread: any.
 * Ownership: the plugin's: never read or close it.
 * Since 1.0. */
TALVOR_EXPORT int TalvorIOS_Host_WakeFd(void);
/* Desktop backend, any time after attach: makes the engine's window the screen. Its size in
 * pixels is the screen's size in points (scale 1, no unsafe margins) and follows it, as the
 * safe-area functions read; alerts, permission prompts, the file chooser and the crop step are
 * transient for it and centred on it; what the plugin draws (the browser's bar, the splash) and
 * the embedded browser's page lie over it at their frames, transient for it, and follow it when it
 * moves or is resized. Once the engine's window is destroyed the plugin's own screen window comes
 * back, under the dialogs still open. Headless, or not attached: nothing.
 * Wayland desktops: an engine whose window is on Xwayland (SDL2's default, with DISPLAY and
 * WAYLAND_DISPLAY both set) hands its X11 id over as anywhere else: a desktop started by
 * TalvorIOS_Host_Attach opens on X11 whenever DISPLAY is set, unless GDK_BACKEND chooses otherwise
 * (GDK_BACKEND=wayland: the id is refused, logged with that remedy). An engine on native Wayland
 * has no X11 id and does not call this: the plugin shows its own screen window (390 x 844 points,
 * the device's screen), and its alerts, prompts, file chooser and browser are modal to or inside
 * that window. Under any window manager what lies over the engine's window is override-redirect,
 * so the manager cannot move it away.
 * `x11Window`: the engine's top-level X11 window id (0: none, the plugin's own screen window
 * again); an id that is no top-level window on the display (wider than 32 bits, the root window,
 * a child window, no window at all) is logged and the plugin's own screen window stays.
 * Thread: the attaching thread.
 * Ownership: the window stays the engine's; the plugin never destroys it.
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_Host_SetNativeWindow(uint64_t x11Window);
/* Closes what the plugin shows, its own screen window included, stops its playback and
 * recording, and ends the application (resign active, terminate); the main loop's pending work is
 * dropped, so no callback of the plugin runs after it returns, also when it is called from inside
 * one (the callbacks due in the same pump are dropped). TalvorIOS_Host_Attach may follow again and
 * shows the screen window again. Nothing when not attached.
 * Thread: the attaching thread only (another thread: nothing, logged once per process).
 * Since 1.0. */
TALVOR_EXPORT void TalvorIOS_Host_Detach(void);

#ifdef __cplusplus
}
#endif

#endif /* TALVOR_IOS_H */
