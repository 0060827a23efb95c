// TalvorIOS.Testing.cs: the test kit (TalvorIOSTesting.h) for a game's C# tests: they play the
// person in front of the plugin, headlessly and in virtual time.
//
// Add this file beside TalvorIOS.cs in the game's test assembly only (a shipped game leaves it
// out); it loads libTalvorIOSTesting.so ("TalvorIOSTesting", found by the usual library search or
// a Mono dllmap), which brings libTalvorIOS.so with it. Every member calls the C function of the
// same name (TalvorIOS.Testing.Tap is TalvorIOSTesting_Tap), documented in full in
// TalvorIOSTesting.h; the summaries below say what each does on screen.
//
// - Call them from the thread that attached (TalvorIOS.Host.Attach), between the attach and the
//   detach; UseVirtualClock alone comes before the attach. The kit acts on the headless backend
//   only: on the desktop, before the attach or for something not on screen a member does nothing,
//   logs why and returns false (0, null, or JSON {"error": ...}).
// - A person's action runs what it made due before it returns: the game's handlers for it (a
//   dialog's button, a pick, a permission answer) have run by then, on this thread.
// - JSON comes back as text; parse it with the game's own JSON library.
using System;
using System.Runtime.InteropServices;

public static partial class TalvorIOS {
    /// <summary>The test kit: the person, the publisher and time, played by a game's
    /// tests.</summary> <remarks>Since 1.0.</remarks>
    public static class Testing {
        /// <summary>The kit's library: libTalvorIOSTesting.so.</summary>
        /// <remarks>Since 1.0.</remarks>
        public const string LibraryName = "TalvorIOSTesting";

        // ---- Time ----

        /// <summary>Puts the process on a virtual clock that moves only with Advance and
        /// RunUntilIdle, for the rest of the process. Before the first attach only; false once
        /// attached or on the desktop backend.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static bool UseVirtualClock() { return Native.TalvorIOSTesting_UseVirtualClock(); }

        /// <summary>Moves virtual time forward by <paramref name="milliseconds"/> (0 to a day),
        /// running everything due on the way in order: splash steps, animations, timeouts, the
        /// agent's delayed answers. Advance(0) runs what the game's own calls made due
        /// now.</summary> <remarks>Since 1.0.</remarks>
        public static bool Advance(long milliseconds) {
            return Native.TalvorIOSTesting_Advance(milliseconds);
        }

        /// <summary>Moves virtual time to each next timer until none is left: true; false when
        /// timers are still due after <paramref name="limitMilliseconds"/>.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static bool RunUntilIdle(long limitMilliseconds) {
            return Native.TalvorIOSTesting_RunUntilIdle(limitMilliseconds);
        }

        // ---- What is on screen ----

        /// <summary>What the person would see, as JSON: "alert" (title, message, buttons; the
        /// update prompt too), "permissionPrompts", "browser" (url, title, loading, progress,
        /// canGoBack), "systemBrowser", "picker" (source, cropStep), "splash" and "window"
        /// (orientation, width, height, safeArea).</summary>
        /// <remarks>Since 1.0.</remarks>
        public static string Screen() { return TakeUtf8(Native.TalvorIOSTesting_Screen()); }

        /// <summary>The addresses the game had the system open, oldest first, as a JSON
        /// array.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static string OpenedAddresses() {
            return TakeUtf8(Native.TalvorIOSTesting_OpenedAddresses());
        }

        // ---- What the person does ----

        /// <summary>Presses the button titled <paramref name="title"/>: of the alert on top, else
        /// the topmost button on screen with that title (the browser bar's "back").</summary>
        /// <remarks>Since 1.0.</remarks>
        public static bool Tap(string title) { return Native.TalvorIOSTesting_Tap(ToUtf8(title)); }

        /// <summary>Turns the device: 1 portrait, 2 upside down, 3 landscape right, 4 landscape
        /// left. The window's orientation and safe area follow.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static bool Rotate(int orientation) {
            return Native.TalvorIOSTesting_Rotate(orientation);
        }

        /// <summary>Chooses the picture at <paramref name="path"/> in the picker on screen and
        /// crops the centred square.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static bool ChoosePicture(string path) { return ChoosePicture(path, 0, 0, 0, 0); }

        /// <summary>Chooses the picture at <paramref name="path"/> in the picker on screen and
        /// crops the rectangle x, y, width, height (upright pixels of the picture).</summary>
        /// <remarks>Since 1.0.</remarks>
        public static bool ChoosePicture(string path, double x, double y, double width,
                                         double height) {
            return Native.TalvorIOSTesting_ChoosePicture(ToUtf8(path), x, y, width, height);
        }

        /// <summary>Cancels the picker on screen; the game hears nothing.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static bool CancelPicker() { return Native.TalvorIOSTesting_CancelPicker(); }

        /// <summary>Answers the permission prompt on screen: <paramref name="kind"/> "photos" or
        /// "microphone".</summary>
        /// <remarks>Since 1.0.</remarks>
        public static bool AnswerPermission(string kind, bool allow) {
            return Native.TalvorIOSTesting_AnswerPermission(ToUtf8(kind), allow);
        }

        /// <summary>Sets a permission as the person left it, before it is asked:
        /// <paramref name="kind"/> "photos" or "microphone", <paramref name="answer"/> "allow",
        /// "deny" or "ask".</summary>
        /// <remarks>Since 1.0.</remarks>
        public static bool PresetPermission(string kind, string answer) {
            return Native.TalvorIOSTesting_PresetPermission(ToUtf8(kind), ToUtf8(answer));
        }

        /// <summary>The network becomes "wifi", "cellular" or "none"; the game's
        /// NetworkStateChanged hears it before this returns.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static bool SetNetwork(string kind) {
            return Native.TalvorIOSTesting_SetNetwork(ToUtf8(kind));
        }

        /// <summary>The clipboard holds <paramref name="text"/>, as if copied in another
        /// app.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static bool SetClipboard(string text) {
            return Native.TalvorIOSTesting_SetClipboard(ToUtf8(text));
        }

        /// <summary>What the microphone hears from each recording's start: a ".wav" file, or raw
        /// 8 kHz mono signed 16-bit little-endian samples; silence after it.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static bool FeedMicrophone(string path) {
            return Native.TalvorIOSTesting_FeedMicrophone(ToUtf8(path));
        }

        /// <summary>What the speaker played, as JSON {"sampleRate", "channels", "frames"}; the
        /// samples also go to <paramref name="rawPath"/> (raw signed 16-bit little-endian) unless
        /// it is null; <paramref name="clear"/> forgets them afterwards.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static string Speaker(string rawPath = null, bool clear = false) {
            return TakeUtf8(Native.TalvorIOSTesting_Speaker(ToUtf8(rawPath), clear));
        }

        // ---- The page in the in-app browser ----

        /// <summary>The page the browser is opening loads and finishes with
        /// <paramref name="title"/>.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static bool PageLoad(string title) {
            return Native.TalvorIOSTesting_PageLoad(ToUtf8(title));
        }

        /// <summary>The page on screen posts <paramref name="text"/> to the game
        /// (WebView.MessageReceived).</summary>
        /// <remarks>Since 1.0.</remarks>
        public static bool PagePost(string text) {
            return Native.TalvorIOSTesting_PagePost(ToUtf8(text));
        }

        /// <summary>The page on screen calls request(name, ...arguments), the arguments a JSON
        /// array; the game's WebView.RequestReceived hears it. Returns its id, 0 when not
        /// made.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static long PageRequest(string name, string argumentsJson) {
            return Native.TalvorIOSTesting_PageRequest(ToUtf8(name), ToUtf8(argumentsJson));
        }

        /// <summary>What the page's promise for <paramref name="requestId"/> heard, as JSON
        /// {"resolved": true, "value"} or {"resolved": false, "error"}; null while
        /// unsettled.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static string PageAnswer(long requestId) {
            return TakeUtf8(Native.TalvorIOSTesting_PageAnswer(requestId));
        }

        /// <summary>The person follows a link on the page to <paramref name="url"/>: an http or
        /// https address then loads in the browser (PageLoad), any other goes to the
        /// system.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static bool PageOpenLink(string url) {
            return Native.TalvorIOSTesting_PageOpenLink(ToUtf8(url));
        }

        /// <summary>The person goes back a page; the previous page then loads
        /// (PageLoad).</summary>
        /// <remarks>Since 1.0.</remarks>
        public static bool PageBack() { return Native.TalvorIOSTesting_PageBack(); }

        /// <summary>The person closes the browser on screen (the bar's button, or Done of the
        /// system browser screen).</summary>
        /// <remarks>Since 1.0.</remarks>
        public static bool CloseBrowser() { return Native.TalvorIOSTesting_CloseBrowser(); }

        /// <summary>The publisher's answers, through the kit's channel agent (a bundle whose
        /// channel_info.plist names "TalvorTestAgent" under "Talvor_ChannelAgent"). Each member
        /// returns false when the bundle's agent is another.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static class Agent {
            /// <summary>Logins succeed as this account: ChannelAgent.LoggedIn hears {"uid",
            /// "name", "token"}.</summary>
            /// <remarks>Since 1.0.</remarks>
            public static bool LoginAs(string uid, string name, string token) {
                return Native.TalvorIOSTesting_Agent_LoginAs(ToUtf8(uid), ToUtf8(name),
                                                             ToUtf8(token));
            }

            /// <summary>Logins are refused (nothing is called back) or succeed again.</summary>
            /// <remarks>Since 1.0.</remarks>
            public static bool RefuseLogin(bool refuse) {
                return Native.TalvorIOSTesting_Agent_RefuseLogin(refuse);
            }

            /// <summary>Payments succeed, or fail with <paramref name="message"/>:
            /// ChannelAgent.PayResult hears (success, message).</summary>
            /// <remarks>Since 1.0.</remarks>
            public static bool PayResult(bool success, string message = null) {
                return Native.TalvorIOSTesting_Agent_PayResult(success, ToUtf8(message));
            }

            /// <summary>Milliseconds of virtual time before each answer (0 to a day).</summary>
            /// <remarks>Since 1.0.</remarks>
            public static bool Delay(long milliseconds) {
                return Native.TalvorIOSTesting_Agent_Delay(milliseconds);
            }

            /// <summary>The person logs out in the publisher's user centre:
            /// ChannelAgent.LoggedOut hears it after the agent's delay.</summary>
            /// <remarks>Since 1.0.</remarks>
            public static bool UserCentreLogout() {
                return Native.TalvorIOSTesting_Agent_UserCentreLogout();
            }

            /// <summary>Back to the default answers and no delay; forgets what the agent was asked.
            /// For each test's set-up.</summary>
            /// <remarks>Since 1.0.</remarks>
            public static bool Reset() { return Native.TalvorIOSTesting_Agent_Reset(); }

            /// <summary>What the agent was asked, oldest first, as a JSON array of {"call",
            /// "argument"}.</summary>
            /// <remarks>Since 1.0.</remarks>
            public static string Calls() { return TakeUtf8(Native.TalvorIOSTesting_Agent_Calls()); }
        }

        /// <summary>The kit's exports exactly as TalvorIOSTesting.h declares them. Text
        /// arguments are NUL-terminated UTF-8; returned IntPtr text must be freed with free().
        /// Prefer the wrappers.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static class Native {
            const CallingConvention C = CallingConvention.Cdecl;

            /// <summary>TalvorIOSTesting_UseVirtualClock of TalvorIOSTesting.h.</summary>
            [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
            [return:MarshalAs(UnmanagedType.I1)]
            public static extern bool TalvorIOSTesting_UseVirtualClock();
            /// <summary>TalvorIOSTesting_Advance of TalvorIOSTesting.h.</summary>
            [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
            [return:MarshalAs(UnmanagedType.I1)]
            public static extern bool TalvorIOSTesting_Advance(long milliseconds);
            /// <summary>TalvorIOSTesting_RunUntilIdle of TalvorIOSTesting.h.</summary>
            [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
            [return:MarshalAs(UnmanagedType.I1)]
            public static extern bool TalvorIOSTesting_RunUntilIdle(long limitMs);
            /// <summary>TalvorIOSTesting_Screen of TalvorIOSTesting.h.</summary>
            [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
            public static extern IntPtr TalvorIOSTesting_Screen();
            /// <summary>TalvorIOSTesting_OpenedAddresses of TalvorIOSTesting.h.</summary>
            [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
            public static extern IntPtr TalvorIOSTesting_OpenedAddresses();
            /// <summary>TalvorIOSTesting_Tap of TalvorIOSTesting.h.</summary>
            [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
            [return:MarshalAs(UnmanagedType.I1)]
            public static extern bool TalvorIOSTesting_Tap(byte[] title);
            /// <summary>TalvorIOSTesting_Rotate of TalvorIOSTesting.h.</summary>
            [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
            [return:MarshalAs(UnmanagedType.I1)]
            public static extern bool TalvorIOSTesting_Rotate(int orientation);
            /// <summary>TalvorIOSTesting_ChoosePicture of TalvorIOSTesting.h.</summary>
            [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
            [return:MarshalAs(UnmanagedType.I1)]
            public static extern bool TalvorIOSTesting_ChoosePicture(byte[] path, double x,
                                                                     double y, double width,
                                                                     double height);
            /// <summary>TalvorIOSTesting_CancelPicker of TalvorIOSTesting.h.</summary>
            [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
            [return:MarshalAs(UnmanagedType.I1)]
            public static extern bool TalvorIOSTesting_CancelPicker();
            /// <summary>TalvorIOSTesting_AnswerPermission of TalvorIOSTesting.h.</summary>
            [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
            [return:MarshalAs(UnmanagedType.I1)]
            public static extern bool TalvorIOSTesting_AnswerPermission(
                byte[] kind, [MarshalAs(UnmanagedType.I1)] bool allow);
            /// <summary>TalvorIOSTesting_PresetPermission of TalvorIOSTesting.h.</summary>
            [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
            [return:MarshalAs(UnmanagedType.I1)]
            public static extern bool TalvorIOSTesting_PresetPermission(byte[] kind, byte[] answer);
            /// <summary>TalvorIOSTesting_SetNetwork of TalvorIOSTesting.h.</summary>
            [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
            [return:MarshalAs(UnmanagedType.I1)]
            public static extern bool TalvorIOSTesting_SetNetwork(byte[] kind);
            /// <summary>TalvorIOSTesting_SetClipboard of TalvorIOSTesting.h.</summary>
            [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
            [return:MarshalAs(UnmanagedType.I1)]
            public static extern bool TalvorIOSTesting_SetClipboard(byte[] text);
            /// <summary>TalvorIOSTesting_FeedMicrophone of TalvorIOSTesting.h.</summary>
            [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
            [return:MarshalAs(UnmanagedType.I1)]
            public static extern bool TalvorIOSTesting_FeedMicrophone(byte[] path);
            /// <summary>TalvorIOSTesting_Speaker of TalvorIOSTesting.h.</summary>
            [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
            public static extern IntPtr TalvorIOSTesting_Speaker(
                byte[] rawPath, [MarshalAs(UnmanagedType.I1)] bool clear);
            /// <summary>TalvorIOSTesting_PageLoad of TalvorIOSTesting.h.</summary>
            [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
            [return:MarshalAs(UnmanagedType.I1)]
            public static extern bool TalvorIOSTesting_PageLoad(byte[] title);
            /// <summary>TalvorIOSTesting_PagePost of TalvorIOSTesting.h.</summary>
            [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
            [return:MarshalAs(UnmanagedType.I1)]
            public static extern bool TalvorIOSTesting_PagePost(byte[] text);
            /// <summary>TalvorIOSTesting_PageRequest of TalvorIOSTesting.h.</summary>
            [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
            public static extern long TalvorIOSTesting_PageRequest(byte[] name,
                                                                   byte[] argumentsJson);
            /// <summary>TalvorIOSTesting_PageAnswer of TalvorIOSTesting.h.</summary>
            [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
            public static extern IntPtr TalvorIOSTesting_PageAnswer(long requestId);
            /// <summary>TalvorIOSTesting_PageOpenLink of TalvorIOSTesting.h.</summary>
            [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
            [return:MarshalAs(UnmanagedType.I1)]
            public static extern bool TalvorIOSTesting_PageOpenLink(byte[] url);
            /// <summary>TalvorIOSTesting_PageBack of TalvorIOSTesting.h.</summary>
            [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
            [return:MarshalAs(UnmanagedType.I1)]
            public static extern bool TalvorIOSTesting_PageBack();
            /// <summary>TalvorIOSTesting_CloseBrowser of TalvorIOSTesting.h.</summary>
            [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
            [return:MarshalAs(UnmanagedType.I1)]
            public static extern bool TalvorIOSTesting_CloseBrowser();
            /// <summary>TalvorIOSTesting_Agent_LoginAs of TalvorIOSTesting.h.</summary>
            [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
            [return:MarshalAs(UnmanagedType.I1)]
            public static extern bool TalvorIOSTesting_Agent_LoginAs(byte[] uid, byte[] name,
                                                                     byte[] token);
            /// <summary>TalvorIOSTesting_Agent_RefuseLogin of TalvorIOSTesting.h.</summary>
            [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
            [return:MarshalAs(UnmanagedType.I1)]
            public static extern bool TalvorIOSTesting_Agent_RefuseLogin(
                [MarshalAs(UnmanagedType.I1)] bool refuse);
            /// <summary>TalvorIOSTesting_Agent_PayResult of TalvorIOSTesting.h.</summary>
            [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
            [return:MarshalAs(UnmanagedType.I1)]
            public static extern bool TalvorIOSTesting_Agent_PayResult(
                [MarshalAs(UnmanagedType.I1)] bool success, byte[] message);
            /// <summary>TalvorIOSTesting_Agent_Delay of TalvorIOSTesting.h.</summary>
            [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
            [return:MarshalAs(UnmanagedType.I1)]
            public static extern bool TalvorIOSTesting_Agent_Delay(long milliseconds);
            /// <summary>TalvorIOSTesting_Agent_UserCentreLogout of TalvorIOSTesting.h.</summary>
            [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
            [return:MarshalAs(UnmanagedType.I1)]
            public static extern bool TalvorIOSTesting_Agent_UserCentreLogout();
            /// <summary>TalvorIOSTesting_Agent_Reset of TalvorIOSTesting.h.</summary>
            [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
            [return:MarshalAs(UnmanagedType.I1)]
            public static extern bool TalvorIOSTesting_Agent_Reset();
            /// <summary>TalvorIOSTesting_Agent_Calls of TalvorIOSTesting.h.</summary>
            [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
            public static extern IntPtr TalvorIOSTesting_Agent_Calls();
        }
    }
}
