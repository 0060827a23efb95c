// TalvorIOS.cs: the C exports of TalvorIOS.h for a game's C# scripts.
//
// Drop this one file into the game's scripts. Every export is here, grouped the way the C names
// are: TalvorIOS_ChannelAgent_Login is TalvorIOS.ChannelAgent.Login, TalvorIOS_GetDeviceID is
// TalvorIOS.GetDeviceID. The raw declarations are in TalvorIOS.Native for code that needs them.
//
// - Text goes in and out as UTF-8, converted here by hand (no marshaller support needed); a null
//   string passes a null pointer, which the plugin ignores. Text is cut at an embedded NUL, as
//   any C text is.
// - Returned text is copied into a string and the plugin's block freed with the C library's free,
//   as the process resolves it.
// - C bool crosses as one byte.
// - Callbacks come back as C# events. Handlers run on the main thread: a callback that the plugin
//   makes on another thread (login and logout from the publisher's SDK, a playback that ran out) is
//   queued until the game calls DispatchPending() from its main thread, typically once a frame.
//   Set QueueCallbacksFromOtherThreads to false to have them on whatever thread they arrive.
// - The function pointers handed to the plugin are static methods marked for ahead-of-time
//   compilers (IL2CPP, Mono full AOT), held in static fields for the life of the scripting domain,
//   and taken back from the plugin when the domain unloads (an editor script reload).
//
// The library is "__Internal" in an iOS player (the plugin is linked into the app) and "TalvorIOS"
// everywhere else (libTalvorIOS.so found by the usual library search or a Mono dllmap).
#if UNITY_IOS && !UNITY_EDITOR
#define TALVOR_LINKED_INTO_APP
#endif

using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;
using System.Threading;

#if !UNITY_5_3_OR_NEWER && !TALVOR_HAS_MONO_PINVOKE_CALLBACK
namespace AOT {
    // Unity declares this attribute itself; ahead-of-time compilers recognise it by name and
    // generate a native entry point for the static method that carries it.
    /// <summary>Marks a static method that native code calls, for ahead-of-time compilers; Unity
    /// declares its own.</summary>
    /// <remarks>Since 1.0.</remarks>
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class MonoPInvokeCallbackAttribute : Attribute {
        /// <summary>delegateType: the delegate type the native code calls the method as.</summary>
        /// <remarks>Since 1.0.</remarks>
        public MonoPInvokeCallbackAttribute(Type delegateType) { DelegateType = delegateType; }

        /// <summary>The delegate type the native code calls the method as.</summary>
        /// <remarks>Since 1.0.</remarks>
        public Type DelegateType { get; private set; }
    }
}
#endif

/// <summary>The C exports of TalvorIOS.h for a game's C# scripts, grouped by family; each
/// member says what its export does, on which thread, and since which version. Handlers run on
/// the main thread (see DispatchPending).</summary>
/// <remarks>Since 1.0.</remarks>
public static partial class TalvorIOS {
#if TALVOR_LINKED_INTO_APP
    /// <summary>The library the exports are imported from: "__Internal" in an iOS player (linked
    /// into the app), "TalvorIOS" elsewhere.</summary>
    /// <remarks>Since 1.0.</remarks>
    public const string LibraryName = "__Internal";
#else
    /// <summary>The library the exports are imported from: "__Internal" in an iOS player (linked
    /// into the app), "TalvorIOS" elsewhere.</summary>
    /// <remarks>Since 1.0.</remarks>
    public const string LibraryName = "TalvorIOS";
#endif
    // free() as the process resolves it, which is the one the plugin's malloc() pairs with. The
    // C library's own copy ("libc") is not, when an allocator is put in front of it (a preloaded
    // allocator, the address sanitizer): freeing through it would corrupt the heap.
    const string CLibrary = "__Internal";

    // ---------------------------------------------------------------------------------------
    // Threads and callbacks
    // ---------------------------------------------------------------------------------------

    static readonly object queueLock = new object();
    static Queue<Action> pending = new Queue<Action>();
    static int mainThreadId;
    static volatile bool queueOtherThreads = true;

    // An explicit static constructor: the thread that first touches TalvorIOS (normally the
    // game's main thread, registering its events) becomes the main thread.
    static TalvorIOS() {
        mainThreadId = Thread.CurrentThread.ManagedThreadId;
        // The plugin outlives the scripting domain: an editor script reload or the end of the
        // process must not leave it calling functions that are gone.
        AppDomain.CurrentDomain.DomainUnload += delegate {
            ReleaseCallbacks();
        };
        AppDomain.CurrentDomain.ProcessExit += delegate {
            ReleaseCallbacks();
        };
        WarnIfLibraryIsOlder();
    }

    /// <summary>Makes the calling thread the main thread: callbacks that arrive on it are
    /// delivered at once, and only it may call DispatchPending.</summary>
    /// <remarks>Since 1.0.</remarks>
    public static void SetMainThread() {
        mainThreadId = Thread.CurrentThread.ManagedThreadId;
    }

    /// <summary>True on the main thread: the thread that first used TalvorIOS, or the one that
    /// called SetMainThread or Host.Attach last.</summary>
    /// <remarks>Since 1.0.</remarks>
    public static bool IsMainThread {
        get { return Thread.CurrentThread.ManagedThreadId == mainThreadId; }
    }

    /// <summary>True (the default): callbacks that arrive on other threads wait for
    /// DispatchPending. False: every callback is delivered on the thread it arrives on.</summary>
    /// <remarks>Since 1.0.</remarks>
    public static bool QueueCallbacksFromOtherThreads {
        get { return queueOtherThreads; }
        set { queueOtherThreads = value; }
    }

    /// <summary>Delivers the callbacks queued from other threads, in the order they arrived.
    /// Call it on the main thread; returns how many were delivered.</summary>
    /// <remarks>Since 1.0.</remarks>
    public static int DispatchPending() {
        if (!IsMainThread)
            throw new InvalidOperationException(
                "TalvorIOS.DispatchPending must be called on the main thread");
        Queue<Action> batch;
        lock (queueLock) {
            if (pending.Count == 0) return 0;
            batch = pending;
            pending = new Queue<Action>();
        }
        int delivered = batch.Count;
        while (batch.Count > 0)
            Run(batch.Dequeue());
        return delivered;
    }

    /// <summary>Receives what an event handler threw. Exceptions must not unwind into the
    /// plugin, so they are caught; without a subscriber they are written to standard
    /// error.</summary>
    /// <remarks>Since 1.0.</remarks>
    public static event Action<Exception> CallbackFailed;

    static void Deliver(Action call) {
        if (!queueOtherThreads || IsMainThread) {
            Run(call);
            return;
        }
        try {
            lock (queueLock) pending.Enqueue(call);
        } catch (Exception e) {
            ReportFailure(e);
        }
    }

    static void Run(Action call) {
        try {
            call();
        } catch (Exception e) {
            ReportFailure(e);
        }
    }

    static void ReportFailure(Exception e) {
        try {
            Action<Exception> report = CallbackFailed;
            if (report != null)
                report(e);
            else
                Console.Error.WriteLine("TalvorIOS: a callback handler threw: " + e);
        } catch {
            // Nothing may escape into the plugin's frames.
        }
    }

    // The handlers of one plugin callback slot. The plugin's slot is filled with the binding's
    // static function the first time a handler is added, and kept filled.
    sealed class CallbackEvent<T>
        where T : class {
        readonly object gate = new object();
        readonly Action register;
        readonly Action release;
        T handlers;
        bool registered;

        public CallbackEvent(Action register, Action release) {
            this.register = register;
            this.release = release;
            lock (allEvents) allEvents.Add(Release);
        }

        public T Handlers {
            get { lock (gate) return handlers; }
        }

        public void Add(T handler) {
            bool registerNow;
            lock (gate) {
                handlers = (T)(object)Delegate.Combine((Delegate)(object)handlers,
                                                       (Delegate)(object)handler);
                registerNow = !registered;
                registered = true;
            }
            if (!registerNow) return;
            // Outside the lock: a registration may call back at once (the network state).
            try {
                register();
            } catch {
                lock (gate) {
                    registered = false;
                    handlers = (T)(object)Delegate.Remove((Delegate)(object)handlers,
                                                          (Delegate)(object)handler);
                }
                throw;
            }
        }

        public void Remove(T handler) {
            lock (gate) handlers =
                (T)(object)Delegate.Remove((Delegate)(object)handlers, (Delegate)(object)handler);
        }

        // Registers again (the plugin reports some states when a receiver is set).
        public void Refresh() {
            lock (gate) registered = true;
            register();
        }

        void Release() {
            lock (gate) {
                if (!registered) return;
                registered = false;
            }
            release();
        }
    }

    static readonly List<Action> allEvents = new List<Action>();

    // Empties every plugin slot that holds one of this domain's functions.
    static void ReleaseCallbacks() {
        Action[] releases;
        lock (allEvents) releases = allEvents.ToArray();
        foreach (Action release in releases) {
            try {
                release();
            } catch (Exception) {
                // The library may be gone already.
            }
        }
    }

    // ---------------------------------------------------------------------------------------
    // Text across the boundary
    // ---------------------------------------------------------------------------------------

    // NUL-terminated UTF-8, or null for null.
    static byte[] ToUtf8(string text) {
        if (text == null) return null;
        byte[] bytes = new byte[Encoding.UTF8.GetByteCount(text) + 1];
        Encoding.UTF8.GetBytes(text, 0, text.Length, bytes, 0);
        return bytes;
    }

    // Copies NUL-terminated UTF-8 that the plugin owns (a callback's argument).
    static string CopyUtf8(IntPtr text) {
        if (text == IntPtr.Zero) return null;
        int length = 0;
        while (Marshal.ReadByte(text, length) != 0)
            ++length;
        byte[] bytes = new byte[length];
        Marshal.Copy(text, bytes, 0, length);
        return Encoding.UTF8.GetString(bytes);
    }

    // Copies returned text and frees the plugin's block.
    static string TakeUtf8(IntPtr text) {
        try {
            return CopyUtf8(text);
        } finally {
            if (text != IntPtr.Zero) CLib.free(text);
        }
    }

    static class CLib {
        [DllImport(CLibrary, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern void free(IntPtr block);
    }

    // ---------------------------------------------------------------------------------------
    // The raw C exports
    // ---------------------------------------------------------------------------------------

    /// <summary>The exports exactly as TalvorIOS.h declares them. Text arguments are
    /// NUL-terminated UTF-8 byte arrays; returned IntPtr text must be freed with free().
    /// Delegates handed over here must stay referenced for as long as the plugin may call them.
    /// Prefer the wrappers.</summary>
    /// <remarks>Since 1.0.</remarks>
    public static class Native {
        // Callback types, named as in TalvorIOS.h. A const char* argument is IntPtr: the text
        // lives only during the call.
        /// <summary>The callback type ChannelInitCallback of TalvorIOS.h.</summary>
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        public delegate void ChannelInitCallback([MarshalAs(UnmanagedType.I1)] bool initialised);
        /// <summary>The callback type ChannelLoginCallback of TalvorIOS.h.</summary>
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        public delegate void ChannelLoginCallback(IntPtr json);
        /// <summary>The callback type ChannelLogoutCallback of TalvorIOS.h.</summary>
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        public delegate void ChannelLogoutCallback();
        /// <summary>The callback type ChannelPayCallback of TalvorIOS.h.</summary>
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        public delegate void ChannelPayCallback([MarshalAs(UnmanagedType.I1)] bool flag,
                                                IntPtr text);
        /// <summary>The callback type ChannelReserveCallback of TalvorIOS.h.</summary>
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        public delegate void ChannelReserveCallback(IntPtr json);
        /// <summary>The callback type AudioPlayerCompletion of TalvorIOS.h.</summary>
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        public delegate void AudioPlayerCompletion();
        /// <summary>The callback type NetworkStateCallback of TalvorIOS.h.</summary>
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        public delegate void NetworkStateCallback(int state, IntPtr name);

        const CallingConvention C = CallingConvention.Cdecl;

        // Shared
        /// <summary>AutonomousStringCopy of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern IntPtr AutonomousStringCopy(byte[] text);

        // Channel agent
        /// <summary>TalvorIOS_ChannelAgent_SetInitCallback of TalvorIOS.h, documented
        /// there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_ChannelAgent_SetInitCallback(ChannelInitCallback cb);
        /// <summary>TalvorIOS_ChannelAgent_SetLoginCallback of TalvorIOS.h, documented
        /// there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_ChannelAgent_SetLoginCallback(ChannelLoginCallback cb);
        /// <summary>TalvorIOS_ChannelAgent_SetLogoutCallback of TalvorIOS.h, documented
        /// there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_ChannelAgent_SetLogoutCallback(
            ChannelLogoutCallback cb);
        /// <summary>TalvorIOS_ChannelAgent_SetPayCallback of TalvorIOS.h, documented
        /// there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_ChannelAgent_SetPayCallback(ChannelPayCallback cb);
        /// <summary>TalvorIOS_ChannelAgent_SetReserveCallback of TalvorIOS.h, documented
        /// there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_ChannelAgent_SetReserveCallback(
            ChannelReserveCallback cb);
        /// <summary>TalvorIOS_ChannelAgent_SetExitCallback of TalvorIOS.h, documented
        /// there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_ChannelAgent_SetExitCallback(IntPtr cb);
        /// <summary>TalvorIOS_ChannelAgent_Init of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_ChannelAgent_Init();
        /// <summary>TalvorIOS_ChannelAgent_Login of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_ChannelAgent_Login(byte[] text);
        /// <summary>TalvorIOS_ChannelAgent_Logout of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_ChannelAgent_Logout(byte[] text);
        /// <summary>TalvorIOS_ChannelAgent_Pay of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_ChannelAgent_Pay(byte[] info, byte[] orderId,
                                                             byte[] productId, double amount);
        /// <summary>TalvorIOS_ChannelAgent_Reserve of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_ChannelAgent_Reserve(byte[] message);
        /// <summary>TalvorIOS_ChannelAgent_GameCommunity of TalvorIOS.h, documented
        /// there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_ChannelAgent_GameCommunity(byte[] text);
        /// <summary>TalvorIOS_ChannelAgent_ReportEnterZone of TalvorIOS.h, documented
        /// there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_ChannelAgent_ReportEnterZone(byte[] json);
        /// <summary>TalvorIOS_ChannelAgent_ReportCreateRole of TalvorIOS.h, documented
        /// there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_ChannelAgent_ReportCreateRole(byte[] json);
        /// <summary>TalvorIOS_ChannelAgent_ReportLoginRole of TalvorIOS.h, documented
        /// there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_ChannelAgent_ReportLoginRole(byte[] json);
        /// <summary>TalvorIOS_ChannelAgent_ReportLogoutRole of TalvorIOS.h, documented
        /// there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_ChannelAgent_ReportLogoutRole(byte[] json);
        /// <summary>TalvorIOS_ChannelAgent_ReportLevelUp of TalvorIOS.h, documented
        /// there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_ChannelAgent_ReportLevelUp(byte[] json);
        /// <summary>TalvorIOS_ChannelAgent_FacebookActive of TalvorIOS.h, documented
        /// there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_ChannelAgent_FacebookActive(byte[] type);
        /// <summary>TalvorIOS_ChannelAgent_GetChannelID of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern IntPtr TalvorIOS_ChannelAgent_GetChannelID();
        /// <summary>TalvorIOS_ChannelAgent_GetAgentID of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern IntPtr TalvorIOS_ChannelAgent_GetAgentID();
        /// <summary>TalvorIOS_ChannelAgent_GetInitUrl of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern IntPtr TalvorIOS_ChannelAgent_GetInitUrl();
        /// <summary>TalvorIOS_ChannelAgent_GetInitData of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern IntPtr TalvorIOS_ChannelAgent_GetInitData();
        /// <summary>TalvorIOS_ChannelAgent_AliasPathMap of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern IntPtr TalvorIOS_ChannelAgent_AliasPathMap();
        /// <summary>TalvorIOS_ChannelAgent_EncryptKey of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern IntPtr TalvorIOS_ChannelAgent_EncryptKey();
        /// <summary>TalvorIOS_ChannelAgent_Outlog of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        [return:MarshalAs(UnmanagedType.I1)]
        public static extern bool TalvorIOS_ChannelAgent_Outlog();

        // Voice messages
        /// <summary>TalvorIOS_AudioRecorder_Start of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        [return:MarshalAs(UnmanagedType.I1)]
        public static extern bool TalvorIOS_AudioRecorder_Start();
        /// <summary>TalvorIOS_AudioRecorder_Stop of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern IntPtr TalvorIOS_AudioRecorder_Stop();
        /// <summary>TalvorIOS_AudioPlayer_Play of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        [return:MarshalAs(UnmanagedType.I1)]
        public static extern bool TalvorIOS_AudioPlayer_Play(byte[] path,
                                                             AudioPlayerCompletion onComplete);
        /// <summary>TalvorIOS_AudioPlayer_Stop of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_AudioPlayer_Stop();
        /// <summary>TalvorIOS_AudioGvoice_initGvoice of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_AudioGvoice_initGvoice();
        /// <summary>TalvorIOS_AudioGvoice_setListener of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_AudioGvoice_setListener();
        /// <summary>TalvorIOS_AudioGvoice_startRecorder of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_AudioGvoice_startRecorder();
        /// <summary>TalvorIOS_AudioGvoice_startRecorder2 of TalvorIOS.h, documented
        /// there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern int TalvorIOS_AudioGvoice_startRecorder2();
        /// <summary>TalvorIOS_AudioGvoice_stopRecorder of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_AudioGvoice_stopRecorder();
        /// <summary>TalvorIOS_AudioGvoice_startPlay of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_AudioGvoice_startPlay();
        /// <summary>TalvorIOS_AudioGvoice_stopPlay of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_AudioGvoice_stopPlay();
        /// <summary>TalvorIOS_AudioGvoice_voiceToText of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_AudioGvoice_voiceToText();

        // Device
        /// <summary>TalvorIOS_GetVersion of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern IntPtr TalvorIOS_GetVersion();
        /// <summary>TalvorIOS_GetLibraryVersion of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern IntPtr TalvorIOS_GetLibraryVersion();
        /// <summary>TalvorIOS_GetDeviceID of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern IntPtr TalvorIOS_GetDeviceID();
        /// <summary>TalvorIOS_CopyTextToClipboard of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_CopyTextToClipboard(byte[] text);
        /// <summary>TalvorIOS_GetTextClipboard of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern IntPtr TalvorIOS_GetTextClipboard();

        // Safe area
        /// <summary>TalvorIOS_ViewControllerFinder_GetSafeAreaImpl of TalvorIOS.h, documented
        /// there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_ViewControllerFinder_GetSafeAreaImpl(
            out float x, out float y, out float width, out float height, out int viewWidth,
            out int viewHeight);
        /// <summary>TalvorIOS_ViewControllerFinder_GetSafeAreaImpl2 of TalvorIOS.h, documented
        /// there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_ViewControllerFinder_GetSafeAreaImpl2(
            out float x, out float y, out float width, out float height, out int viewWidth,
            out int viewHeight);
        /// <summary>TalvorIOS_GetHomeSafeHeight of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern float TalvorIOS_GetHomeSafeHeight();

        // Network state
        /// <summary>TalvorIOS_GetNetworkAccessibility of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        [return:MarshalAs(UnmanagedType.I1)]
        public static extern bool TalvorIOS_GetNetworkAccessibility();
        /// <summary>TalvorIOS_SetNetWorkStateReceiver of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_SetNetWorkStateReceiver(NetworkStateCallback cb);

        /// <summary>The callback type DialogCallback of TalvorIOS.h.</summary>
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        public delegate void DialogCallback();
        /// <summary>The callback type ImagePickCallback of TalvorIOS.h.</summary>
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        public delegate void ImagePickCallback(IntPtr bigImagePath, IntPtr smallImagePath);
        /// <summary>The callback type PhotoResultCallback of TalvorIOS.h.</summary>
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        public delegate void PhotoResultCallback([MarshalAs(UnmanagedType.I1)] bool success,
                                                 IntPtr message);

        // Dialogs
        /// <summary>TalvorIOS_DialogManager_ShowMessage of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_DialogManager_ShowMessage(
            byte[] title, byte[] message, byte[] buttonLabel, DialogCallback buttonListener);
        /// <summary>TalvorIOS_DialogManager_ShowConfirm of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_DialogManager_ShowConfirm(
            byte[] title, byte[] message, byte[] confirmLabel, DialogCallback confirmListener,
            byte[] cancelLabel, DialogCallback cancelListener);

        // Launch splash and update prompt
        /// <summary>TalvorIOS_ChannelAgent_DeleteSplash of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_ChannelAgent_DeleteSplash();
        /// <summary>TalvorIOS_ChannelAgent_UpdateIpa of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        [return:MarshalAs(UnmanagedType.I1)]
        public static extern bool TalvorIOS_ChannelAgent_UpdateIpa(byte[] json);

        // In-app browser
        /// <summary>TalvorIOS_WebView_Open of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_WebView_Open(byte[] url);
        /// <summary>TalvorIOS_WebView_Open2 of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_WebView_Open2(byte[] url, int type);

        // Talking to the page of the in-app browser
        /// <summary>The callback type WebMessageCallback of TalvorIOS.h.</summary>
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        public delegate void WebMessageCallback(IntPtr text, IntPtr pageUrl);
        /// <summary>The callback type WebRequestCallback of TalvorIOS.h.</summary>
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        public delegate void WebRequestCallback(long requestId, IntPtr name, IntPtr argumentsJson,
                                                IntPtr pageUrl);
        /// <summary>The callback type WebEvaluateCallback of TalvorIOS.h.</summary>
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        public delegate void WebEvaluateCallback(long evaluationId, IntPtr resultJson,
                                                 IntPtr error);
        /// <summary>TalvorIOS_WebView_SetMessageCallback of TalvorIOS.h, documented
        /// there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_WebView_SetMessageCallback(WebMessageCallback callback);
        /// <summary>TalvorIOS_WebView_SetRequestCallback of TalvorIOS.h, documented
        /// there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_WebView_SetRequestCallback(WebRequestCallback callback);
        /// <summary>TalvorIOS_WebView_Answer of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        [return:MarshalAs(UnmanagedType.I1)]
        public static extern bool TalvorIOS_WebView_Answer(
            long requestId, [MarshalAs(UnmanagedType.I1)] bool success, byte[] json);
        /// <summary>TalvorIOS_WebView_Evaluate of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern long TalvorIOS_WebView_Evaluate(byte[] script,
                                                             WebEvaluateCallback done);
        /// <summary>TalvorIOS_WebView_PageOrigin of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern IntPtr TalvorIOS_WebView_PageOrigin(byte[] pageUrl);
        /// <summary>TalvorIOS_WebView_Close of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_WebView_Close();

        // Image picker and photo album
        /// <summary>TalvorIOS_ImagePicker_PickFromCamera of TalvorIOS.h, documented
        /// there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_ImagePicker_PickFromCamera(int width, int height,
                                                                       ImagePickCallback callback);
        /// <summary>TalvorIOS_ImagePicker_PickFromPhoto of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_ImagePicker_PickFromPhoto(int width, int height,
                                                                      ImagePickCallback callback);
        /// <summary>TalvorIOS_IsPhotoPurview of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        [return:MarshalAs(UnmanagedType.I1)]
        public static extern bool TalvorIOS_IsPhotoPurview();
        /// <summary>TalvorIOS_RequestPhotoPurview of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_RequestPhotoPurview(PhotoResultCallback callback);
        /// <summary>TalvorIOS_AddToPhoto of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_AddToPhoto(byte[] path, PhotoResultCallback callback);

        // Host: an engine that owns the main loop
        /// <summary>TalvorIOS_Host_Attach of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        [return:MarshalAs(UnmanagedType.I1)]
        public static extern bool TalvorIOS_Host_Attach(byte[] bundlePath, byte[] homePath);
        /// <summary>TalvorIOS_Host_Pump of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern int TalvorIOS_Host_Pump();
        /// <summary>TalvorIOS_Host_WakeFd of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern int TalvorIOS_Host_WakeFd();
        /// <summary>TalvorIOS_Host_SetNativeWindow of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_Host_SetNativeWindow(ulong x11Window);
        /// <summary>TalvorIOS_Host_Detach of TalvorIOS.h, documented there.</summary>
        [DllImport(LibraryName, CallingConvention = C, ExactSpelling = true)]
        public static extern void TalvorIOS_Host_Detach();

        /// <summary>The address of an exported datum of the plugin.</summary>
        public static IntPtr DataAddress(string symbol) { return Symbols.Address(symbol); }
    }

    // ---------------------------------------------------------------------------------------
    // Exported data
    // ---------------------------------------------------------------------------------------

    /// <summary>Marks a property that reads an exported datum of the plugin.</summary>
    /// <remarks>Since 1.0.</remarks>
    [AttributeUsage(AttributeTargets.Property)]
    public sealed class ExportedDataAttribute : Attribute {
        /// <summary>symbol: the exported datum's C name.</summary>
        /// <remarks>Since 1.0.</remarks>
        public ExportedDataAttribute(string symbol) { Symbol = symbol; }

        /// <summary>The exported datum's C name.</summary>
        /// <remarks>Since 1.0.</remarks>
        public string Symbol { get; private set; }
    }

    // P/Invoke reaches functions only, so data is found by name through the dynamic linker.
    // In an iOS player the plugin is part of the app: the default search over every loaded image
    // finds it. Elsewhere the library that Mono loaded for the functions is asked by its soname,
    // which hands back the same loaded copy.
    static class Symbols {
        static readonly object gate = new object();
        static readonly Dictionary<string, IntPtr> addresses = new Dictionary<string, IntPtr>();

        public static IntPtr Address(string symbol) {
            lock (gate) {
                IntPtr address;
                if (addresses.TryGetValue(symbol, out address)) return address;
                address = Dl.dlsym(Handle(), ToUtf8(symbol));
                if (address == IntPtr.Zero)
                    throw new EntryPointNotFoundException("TalvorIOS exports no datum named " +
                                                          symbol);
                addresses.Add(symbol, address);
                return address;
            }
        }

#if TALVOR_LINKED_INTO_APP
        static IntPtr Handle() {
            return new IntPtr(-2);  // RTLD_DEFAULT on Apple systems
        }

        static class Dl {
            [DllImport("__Internal", CallingConvention = CallingConvention.Cdecl,
                       ExactSpelling = true)]
            public static extern IntPtr dlsym(IntPtr handle, byte[] symbol);
        }
#else
        static IntPtr library;

        static IntPtr Handle() {
            if (library != IntPtr.Zero) return library;
            // Loads the library exactly as every call does, if no call has yet.
            CLib.free(Native.AutonomousStringCopy(null));
            library = Dl.dlopen(ToUtf8("lib" + LibraryName + ".so"), 1 /* RTLD_LAZY */);
            if (library == IntPtr.Zero)
                throw new DllNotFoundException("lib" + LibraryName +
                                               ".so: " + CopyUtf8(Dl.dlerror()));
            return library;
        }

        static class Dl {
            // libdl.so.2 holds these on every glibc, also since they moved into libc.so.6.
            const string Library = "libdl.so.2";
            [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            public static extern IntPtr dlopen(byte[] file, int mode);
            [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            public static extern IntPtr dlsym(IntPtr handle, byte[] symbol);
            [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
            public static extern IntPtr dlerror();
        }
#endif
    }

    /// <summary>ZV_EdgeInsets (TalvorIOS_EdgeInsets): edge insets in points.</summary>
    /// <remarks>Since 1.0.</remarks>
    [StructLayout(LayoutKind.Sequential)]
    public struct EdgeInsets {
        /// <summary>The top inset, in points.</summary>
        /// <remarks>Since 1.0.</remarks>
        public double Top;
        /// <summary>The left inset, in points.</summary>
        /// <remarks>Since 1.0.</remarks>
        public double Left;
        /// <summary>The bottom inset, in points.</summary>
        /// <remarks>Since 1.0.</remarks>
        public double Bottom;
        /// <summary>The right inset, in points.</summary>
        /// <remarks>Since 1.0.</remarks>
        public double Right;

        /// <summary>The insets as text, for logs.</summary>
        /// <remarks>Since 1.0.</remarks>
        public override string ToString() {
            return string.Format("{{top {0}, left {1}, bottom {2}, right {3}}}", Top, Left, Bottom,
                                 Right);
        }
    }

    /// <summary>ZV_UIAPP_CONTROLLER_PORTRAIT: set while the image picker's screen is up.</summary>
    /// <remarks>Since 1.0.</remarks>
    [ExportedData("ZV_UIAPP_CONTROLLER_PORTRAIT")]
    public static bool UIAppControllerPortrait {
        get { return Marshal.ReadByte(Symbols.Address("ZV_UIAPP_CONTROLLER_PORTRAIT")) != 0; }
    }

    /// <summary>ZV_SafeAreaInsets: the safe-area insets last read, in points.</summary>
    /// <remarks>Since 1.0.</remarks>
    [ExportedData("ZV_SafeAreaInsets")]
    public static EdgeInsets SafeAreaInsets {
        get {
            return (EdgeInsets)Marshal.PtrToStructure(Symbols.Address("ZV_SafeAreaInsets"),
                                                      typeof(EdgeInsets));
        }
    }

    /// <summary>ZV_kReachabilityChangedNotification: the name of the reachability change
    /// notification.</summary>
    /// <remarks>Since 1.0.</remarks>
    [ExportedData("ZV_kReachabilityChangedNotification")]
    public static string ReachabilityChangedNotification {
        get {
            return CopyUtf8(
                Marshal.ReadIntPtr(Symbols.Address("ZV_kReachabilityChangedNotification")));
        }
    }

    // ---------------------------------------------------------------------------------------
    // Shared
    // ---------------------------------------------------------------------------------------

    /// <summary>The text after a round trip through the plugin's own copy.</summary>
    /// <remarks>Since 1.0.</remarks>
    public static string AutonomousStringCopy(string text) {
        return TakeUtf8(Native.AutonomousStringCopy(ToUtf8(text)));
    }

    // ---------------------------------------------------------------------------------------
    // Channel agent
    // ---------------------------------------------------------------------------------------

    /// <summary>The channel agent: login, pay and role reports through the publisher's agent. Texts
    /// are handed to the agent whole; the plugin reads only what each member says. Main thread,
    /// unless a member says otherwise.</summary>
    /// <remarks>Since 1.0.</remarks>
    public static class ChannelAgent {
        static readonly Native.ChannelInitCallback initFunction = OnInit;
        static readonly Native.ChannelLoginCallback loginFunction = OnLogin;
        static readonly Native.ChannelLogoutCallback logoutFunction = OnLogout;
        static readonly Native.ChannelPayCallback payFunction = OnPay;
        static readonly Native.ChannelReserveCallback reserveFunction = OnReserve;

        static readonly CallbackEvent<Action<bool>> initialised = new CallbackEvent<Action<bool>>(
            () => Native.TalvorIOS_ChannelAgent_SetInitCallback(initFunction),
            () => Native.TalvorIOS_ChannelAgent_SetInitCallback(null));
        static readonly CallbackEvent<Action<string>> loggedIn = new CallbackEvent<Action<string>>(
            () => Native.TalvorIOS_ChannelAgent_SetLoginCallback(loginFunction),
            () => Native.TalvorIOS_ChannelAgent_SetLoginCallback(null));
        static readonly CallbackEvent<Action> loggedOut = new CallbackEvent<Action>(
            () => Native.TalvorIOS_ChannelAgent_SetLogoutCallback(logoutFunction),
            () => Native.TalvorIOS_ChannelAgent_SetLogoutCallback(null));
        static readonly CallbackEvent<Action<bool, string>> payResult =
            new CallbackEvent<Action<bool, string>>(
                () => Native.TalvorIOS_ChannelAgent_SetPayCallback(payFunction),
                () => Native.TalvorIOS_ChannelAgent_SetPayCallback(null));
        static readonly CallbackEvent<Action<string>> reserveEvent =
            new CallbackEvent<Action<string>>(
                () => Native.TalvorIOS_ChannelAgent_SetReserveCallback(reserveFunction),
                () => Native.TalvorIOS_ChannelAgent_SetReserveCallback(null));

        /// <summary>The init result; comes inside Init().</summary>
        /// <remarks>Since 1.0.</remarks>
        public static event Action<bool> Initialised {
            add {
                initialised.Add(value);
            }
            remove {
                initialised.Remove(value);
            }
        }

        /// <summary>Login result: JSON with "uid", "name" and "token". Usually arrives on the
        /// publisher SDK's thread, so through DispatchPending.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static event Action<string> LoggedIn {
            add {
                loggedIn.Add(value);
            }
            remove {
                loggedIn.Remove(value);
            }
        }

        /// <summary>Logged out, by the game or from the publisher's user centre.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static event Action LoggedOut {
            add {
                loggedOut.Add(value);
            }
            remove {
                loggedOut.Remove(value);
            }
        }

        /// <summary>Pay results; no agent of this plugin reports through it.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static event Action<bool, string> PayResult {
            add {
                payResult.Add(value);
            }
            remove {
                payResult.Remove(value);
            }
        }

        /// <summary>Reserve events: JSON {"y_status": bool, "y_type": "y_isBindPhone" or
        /// "y_onBindPhone"}.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static event Action<string> ReserveEvent {
            add {
                reserveEvent.Add(value);
            }
            remove {
                reserveEvent.Remove(value);
            }
        }

        [AOT.MonoPInvokeCallback(typeof(Native.ChannelInitCallback))]
        static void OnInit(bool ok) {
            Deliver(() => {
                Action<bool> h = initialised.Handlers;
                if (h != null) h(ok);
            });
        }

        [AOT.MonoPInvokeCallback(typeof(Native.ChannelLoginCallback))]
        static void OnLogin(IntPtr json) {
            try {
                string text = CopyUtf8(json);
                Deliver(() => {
                    Action<string> h = loggedIn.Handlers;
                    if (h != null) h(text);
                });
            } catch (Exception e) {
                ReportFailure(e);
            }
        }

        [AOT.MonoPInvokeCallback(typeof(Native.ChannelLogoutCallback))]
        static void OnLogout() {
            Deliver(() => {
                Action h = loggedOut.Handlers;
                if (h != null) h();
            });
        }

        [AOT.MonoPInvokeCallback(typeof(Native.ChannelPayCallback))]
        static void OnPay(bool flag, IntPtr text) {
            try {
                string copy = CopyUtf8(text);
                Deliver(() => {
                    Action<bool, string> h = payResult.Handlers;
                    if (h != null) h(flag, copy);
                });
            } catch (Exception e) {
                ReportFailure(e);
            }
        }

        [AOT.MonoPInvokeCallback(typeof(Native.ChannelReserveCallback))]
        static void OnReserve(IntPtr json) {
            try {
                string text = CopyUtf8(json);
                Deliver(() => {
                    Action<string> h = reserveEvent.Handlers;
                    if (h != null) h(text);
                });
            } catch (Exception e) {
                ReportFailure(e);
            }
        }

        /// <summary>Accepted for compatibility; the plugin neither stores nor calls it.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static void SetExitCallback(IntPtr callback) {
            Native.TalvorIOS_ChannelAgent_SetExitCallback(callback);
        }

        /// <summary>Initialises the channel agent. The agents of this system report success at
        /// once: Initialised runs with true before this returns. Main thread.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static void Init() { Native.TalvorIOS_ChannelAgent_Init(); }

        /// <summary>Asks the agent to log the player in (GameHost: the publisher SDK's login);
        /// LoggedIn follows, from the SDK's thread, so through DispatchPending. text is handed to
        /// the agent whole; this system's agents do not read it. Unlike the C export, where NULL
        /// does nothing, the default
        /// "" starts the login; null passes NULL and does nothing. Main thread.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static void Login(string text = "") {
            Native.TalvorIOS_ChannelAgent_Login(ToUtf8(text));
        }

        /// <summary>Asks the agent to log the player out; LoggedOut follows (GameHost's agent
        /// raises it inside this call). text is handed to the agent whole; this system's agents do
        /// not read it. Unlike the C export, where NULL does nothing, the default "" logs out; null
        /// does nothing. Main thread.</summary> <remarks>Since 1.0.</remarks>
        public static void Logout(string text = "") {
            Native.TalvorIOS_ChannelAgent_Logout(ToUtf8(text));
        }

        /// <summary>info: JSON object with "ZoneID", "RoleID", "RoleName", "ProductDesc",
        /// "RoleLevel"...</summary>
        /// <remarks>Since 1.0.</remarks>
        public static void Pay(string info, string orderId, string productId, double amount) {
            Native.TalvorIOS_ChannelAgent_Pay(ToUtf8(info), ToUtf8(orderId), ToUtf8(productId),
                                              amount);
        }

        /// <summary>message: JSON {"y_type": ..., "data": ...}.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static void Reserve(string message) {
            Native.TalvorIOS_ChannelAgent_Reserve(ToUtf8(message));
        }

        /// <summary>Asks the agent to open the publisher's game community page; this system's
        /// agents have none, so nothing is shown. text (the page or parameters, as the publisher
        /// defines them) is handed over whole; null does nothing. Main thread.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static void GameCommunity(string text) {
            Native.TalvorIOS_ChannelAgent_GameCommunity(ToUtf8(text));
        }

        /// <summary>Reports that the player entered a zone: json is role information {"RoleID",
        /// "RoleName", "RoleLevel", "ZoneName", "ZoneID", ...}, handed to the agent whole; null
        /// does nothing. Main thread.</summary> <remarks>Since 1.0.</remarks>
        public static void ReportEnterZone(string json) {
            Native.TalvorIOS_ChannelAgent_ReportEnterZone(ToUtf8(json));
        }

        /// <summary>Reports a role the player created; json as for ReportEnterZone; null does
        /// nothing. Main thread.</summary> <remarks>Since 1.0.</remarks>
        public static void ReportCreateRole(string json) {
            Native.TalvorIOS_ChannelAgent_ReportCreateRole(ToUtf8(json));
        }

        /// <summary>Reports that the player logged in with a role; json as for ReportEnterZone;
        /// null does nothing. Main thread.</summary> <remarks>Since 1.0.</remarks>
        public static void ReportLoginRole(string json) {
            Native.TalvorIOS_ChannelAgent_ReportLoginRole(ToUtf8(json));
        }

        /// <summary>Reports that the player logged out of a role; json as for ReportEnterZone; null
        /// does nothing. Main thread.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static void ReportLogoutRole(string json) {
            Native.TalvorIOS_ChannelAgent_ReportLogoutRole(ToUtf8(json));
        }

        /// <summary>Reports a role's new level; json as for ReportEnterZone; null does nothing.
        /// Main thread.</summary> <remarks>Since 1.0.</remarks>
        public static void ReportLevelUp(string json) {
            Native.TalvorIOS_ChannelAgent_ReportLevelUp(ToUtf8(json));
        }

        /// <summary>Reports an app activation event for the publisher's Facebook analytics; this
        /// system's agents have none, so nothing is sent. type: the event's type name as the
        /// publisher defines it; null does nothing. Main thread.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static void FacebookActive(string type) {
            Native.TalvorIOS_ChannelAgent_FacebookActive(ToUtf8(type));
        }

        /// <summary>The channel identifier: "ChannelID" of the configuration, replaced by the init
        /// data's "channel_id"; when neither gives one, the text an earlier install left in the
        /// user defaults under "ZV_ChannelId" (kept for the next calls); null when there is none.
        /// Main thread.</summary> <remarks>Since 1.0.</remarks>
        public static string GetChannelID() {
            return TakeUtf8(Native.TalvorIOS_ChannelAgent_GetChannelID());
        }

        /// <summary>The agent identifier: "AgentID" of the configuration, replaced by the init
        /// data's "agent_id"; null when there is none. Main thread.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static string GetAgentID() {
            return TakeUtf8(Native.TalvorIOS_ChannelAgent_GetAgentID());
        }

        /// <summary>The init addresses joined by ",": the list kept once the init data named an
        /// address for this bundle, else "Talvor_InitUrl" of the configuration; null when none.
        /// Main thread.</summary> <remarks>Since 1.0.</remarks>
        public static string GetInitUrl() {
            return TakeUtf8(Native.TalvorIOS_ChannelAgent_GetInitUrl());
        }

        /// <summary>JSON {"pkgName": bundle identifier, "appName": display name}.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static string GetInitData() {
            return TakeUtf8(Native.TalvorIOS_ChannelAgent_GetInitData());
        }

        /// <summary>The configured "aliasPathMap", or "" when none. Main thread.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static string AliasPathMap() {
            return TakeUtf8(Native.TalvorIOS_ChannelAgent_AliasPathMap());
        }

        /// <summary>The configured "encryptKey", or "" when none. Main thread.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static string EncryptKey() {
            return TakeUtf8(Native.TalvorIOS_ChannelAgent_EncryptKey());
        }

        /// <summary>True exactly when "outlog" is configured as "Yes". Main thread.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static bool Outlog() { return Native.TalvorIOS_ChannelAgent_Outlog(); }

        /// <summary>Removes the launch splash.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static void DeleteSplash() { Native.TalvorIOS_ChannelAgent_DeleteSplash(); }

        /// <summary>Shows the update prompt that json describes ({"ApkUrl", "Msg",
        /// "forceUpdate"}); true when it was shown.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static bool UpdateIpa(string json) {
            return Native.TalvorIOS_ChannelAgent_UpdateIpa(ToUtf8(json));
        }
    }

    // ---------------------------------------------------------------------------------------
    // Voice messages
    // ---------------------------------------------------------------------------------------

    /// <summary>Voice recording: 8 kHz mono speech, converted to AMR-NB. Main thread.</summary>
    /// <remarks>Since 1.0.</remarks>
    public static class AudioRecorder {
        /// <summary>False without microphone permission (an undetermined one raises the
        /// prompt: start again after the answer) or while a recording runs.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static bool Start() { return Native.TalvorIOS_AudioRecorder_Start(); }

        /// <summary>The AMR file's absolute path, or "" when there was nothing to
        /// deliver.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static string Stop() { return TakeUtf8(Native.TalvorIOS_AudioRecorder_Stop()); }
    }

    /// <summary>Voice playback of AMR-NB files, one at a time. Main thread.</summary>
    /// <remarks>Since 1.0.</remarks>
    public static class AudioPlayer {
        // The plugin calls one completion per playback, in the order the playbacks ran (a new
        // playback first ends the earlier one). One static function serves them all, so the
        // game's completions wait here in that order.
        static readonly Native.AudioPlayerCompletion completionFunction = OnComplete;
        static readonly LinkedList<Action> completions = new LinkedList<Action>();

        /// <summary>Plays an AMR file (absolute path or file:// URL), ending any earlier
        /// playback first. True when playback began: onComplete is then called once when it
        /// ends. False: it is never called.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static bool Play(string path, Action onComplete = null) {
            LinkedListNode<Action> node;
            lock (completions) node = completions.AddLast(onComplete);
            bool began = false;
            try {
                began = Native.TalvorIOS_AudioPlayer_Play(ToUtf8(path), completionFunction);
            } finally {
                if (!began) lock (completions) if (node.List != null) completions.Remove(node);
            }
            return began;
        }

        /// <summary>Stops the playback; its completion is called.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static void Stop() { Native.TalvorIOS_AudioPlayer_Stop(); }

        [AOT.MonoPInvokeCallback(typeof(Native.AudioPlayerCompletion))]
        static void OnComplete() {
            Action done = null;
            lock (completions) {
                if (completions.First == null) return;
                done = completions.First.Value;
                completions.RemoveFirst();
            }
            if (done != null) Deliver(done);
        }
    }

    /// <summary>Entry points of an outside voice service that the plugin does not contain: they
    /// do nothing.</summary>
    /// <remarks>Since 1.0.</remarks>
    public static class AudioGvoice {
        /// <summary>Does nothing (an outside voice service's entry point). Any thread.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static void InitGvoice() { Native.TalvorIOS_AudioGvoice_initGvoice(); }

        /// <summary>Does nothing (an outside voice service's entry point). Any thread.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static void SetListener() { Native.TalvorIOS_AudioGvoice_setListener(); }

        /// <summary>Does nothing (an outside voice service's entry point). Any thread.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static void StartRecorder() { Native.TalvorIOS_AudioGvoice_startRecorder(); }

        /// <summary>Does nothing and returns 0 (an outside voice service's entry point). Any
        /// thread.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static int StartRecorder2() { return Native.TalvorIOS_AudioGvoice_startRecorder2(); }

        /// <summary>Does nothing (an outside voice service's entry point). Any thread.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static void StopRecorder() { Native.TalvorIOS_AudioGvoice_stopRecorder(); }

        /// <summary>Does nothing (an outside voice service's entry point). Any thread.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static void StartPlay() { Native.TalvorIOS_AudioGvoice_startPlay(); }

        /// <summary>Does nothing (an outside voice service's entry point). Any thread.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static void StopPlay() { Native.TalvorIOS_AudioGvoice_stopPlay(); }

        /// <summary>Does nothing (an outside voice service's entry point). Any thread.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static void VoiceToText() { Native.TalvorIOS_AudioGvoice_voiceToText(); }
    }

    // ---------------------------------------------------------------------------------------
    // Device
    // ---------------------------------------------------------------------------------------

    /// <summary>The build version ("CFBundleVersion"), or null.</summary>
    /// <remarks>Since 1.0.</remarks>
    public static string GetVersion() {
        return TakeUtf8(Native.TalvorIOS_GetVersion());
    }

    // ---------------------------------------------------------------------------------------
    // The library's version
    // ---------------------------------------------------------------------------------------

    /// <summary>The library version this binding was written for: it calls the exports of
    /// that version. A library of the same major version and at least this version has them
    /// all.</summary>
    /// <remarks>Since 1.0.</remarks>
    public const string BindingVersion = "1.0.0";

    /// <summary>The version of the library loaded ("MAJOR.MINOR.PATCH"), or null when the
    /// library is older than the export that tells it (before 1.0.0).</summary>
    /// <remarks>Since 1.0.</remarks>
    public static string GetLibraryVersion() {
        try {
            return CopyUtf8(Native.TalvorIOS_GetLibraryVersion());  // static: not freed
        } catch (EntryPointNotFoundException) {
            return null;
        }
    }

    /// <summary>True when `version` ("MAJOR.MINOR.PATCH"; null for a library from before the
    /// version export) is older than `expected`. Text that is no version counts as
    /// older.</summary>
    /// <remarks>Since 1.0.</remarks>
    public static bool IsOlderVersion(string version, string expected) {
        int[] have = ParseVersion(version), want = ParseVersion(expected);
        if (want == null) return false;
        if (have == null) return true;
        for (int i = 0; i < 3; ++i)
            if (have[i] != want[i]) return have[i] < want[i];
        return false;
    }

    static int[] ParseVersion(string text) {
        if (text == null) return null;
        string[] parts = text.Split('.');
        if (parts.Length != 3) return null;
        var numbers = new int[3];
        for (int i = 0; i < 3; ++i)
            if (!int.TryParse(parts[i], System.Globalization.NumberStyles.None,
                              System.Globalization.CultureInfo.InvariantCulture, out numbers[i]))
                return null;
        return numbers;
    }

    // Once, when the binding is first used: an older library lacks exports this binding calls,
    // which would fail later with an entry point missing from far less plain a place.
    static void WarnIfLibraryIsOlder() {
        try {
            string loaded = GetLibraryVersion();
            if (IsOlderVersion(loaded, BindingVersion))
                Console.Error.WriteLine("TalvorIOS: the library loaded is version " +
                                        (loaded ?? "older than 1.0.0") + ", older than the " +
                                        BindingVersion +
                                        " this binding expects: update libTalvorIOS");
        } catch (Exception) {
            // No library at all: the first call into it reports that.
        }
    }

    /// <summary>A 36-character upper-case UUID text, stable from launch to launch; null when
    /// the key store cannot be read now.</summary>
    /// <remarks>Since 1.0.</remarks>
    public static string GetDeviceID() {
        return TakeUtf8(Native.TalvorIOS_GetDeviceID());
    }

    /// <summary>Replaces the clipboard's contents; null leaves them as they are.</summary>
    /// <remarks>Since 1.0.</remarks>
    public static void CopyTextToClipboard(string text) {
        Native.TalvorIOS_CopyTextToClipboard(ToUtf8(text));
    }

    /// <summary>The clipboard's text; "" when it holds none.</summary>
    /// <remarks>Since 1.0.</remarks>
    public static string GetTextClipboard() {
        return TakeUtf8(Native.TalvorIOS_GetTextClipboard());
    }

    // ---------------------------------------------------------------------------------------
    // Safe area and screen metrics
    // ---------------------------------------------------------------------------------------

    /// <summary>The safe rectangle and the view's size, in device pixels.</summary>
    /// <remarks>Since 1.0.</remarks>
    public struct SafeArea {
        /// <summary>The safe rectangle's left edge, in device pixels.</summary>
        /// <remarks>Since 1.0.</remarks>
        public float X;
        /// <summary>The safe rectangle's top edge, in device pixels.</summary>
        /// <remarks>Since 1.0.</remarks>
        public float Y;
        /// <summary>The safe rectangle's width, in device pixels.</summary>
        /// <remarks>Since 1.0.</remarks>
        public float Width;
        /// <summary>The safe rectangle's height, in device pixels.</summary>
        /// <remarks>Since 1.0.</remarks>
        public float Height;
        /// <summary>The active view's width, in device pixels.</summary>
        /// <remarks>Since 1.0.</remarks>
        public int ViewWidth;
        /// <summary>The active view's height, in device pixels.</summary>
        /// <remarks>Since 1.0.</remarks>
        public int ViewHeight;
    }

    /// <summary>The safe area of the active view controller's view; all zero without one. Main
    /// thread.</summary>
    /// <remarks>Since 1.0.</remarks>
    public static class ViewControllerFinder {
        /// <summary>Only the left and right insets trimmed.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static SafeArea GetSafeAreaImpl() {
            SafeArea a;
            Native.TalvorIOS_ViewControllerFinder_GetSafeAreaImpl(
                out a.X, out a.Y, out a.Width, out a.Height, out a.ViewWidth, out a.ViewHeight);
            return a;
        }

        /// <summary>Trimmed by orientation.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static SafeArea GetSafeAreaImpl2() {
            SafeArea a;
            Native.TalvorIOS_ViewControllerFinder_GetSafeAreaImpl2(
                out a.X, out a.Y, out a.Width, out a.Height, out a.ViewWidth, out a.ViewHeight);
            return a;
        }
    }

    /// <summary>The bottom inset (home indicator) in points.</summary>
    /// <remarks>Since 1.0.</remarks>
    public static float GetHomeSafeHeight() {
        return Native.TalvorIOS_GetHomeSafeHeight();
    }

    // ---------------------------------------------------------------------------------------
    // Network state
    // ---------------------------------------------------------------------------------------

    /// <summary>True when a well-known public web host can be reached now. Synchronous: it
    /// resolves a host name first.</summary>
    /// <remarks>Since 1.0.</remarks>
    public static bool GetNetworkAccessibility() {
        return Native.TalvorIOS_GetNetworkAccessibility();
    }

    static readonly Native.NetworkStateCallback networkStateFunction = OnNetworkState;
    static readonly CallbackEvent<Action<int, string>> networkState =
        new CallbackEvent<Action<int, string>>(
            () => Native.TalvorIOS_SetNetWorkStateReceiver(networkStateFunction),
            () => Native.TalvorIOS_SetNetWorkStateReceiver(null));

    /// <summary>The network state: (0, "") offline or unknown, (1, "MOBILE") cellular,
    /// (2, "WIFI") any other interface. The first handler added receives the current state at
    /// once; every change follows, from the run loop of the thread that added it.</summary>
    /// <remarks>Since 1.0.</remarks>
    public static event Action<int, string> NetworkStateChanged {
        add {
            networkState.Add(value);
        }
        remove {
            networkState.Remove(value);
        }
    }

    /// <summary>Registers the receiver again on the calling thread: the current state comes at
    /// once to every NetworkStateChanged handler.</summary>
    /// <remarks>Since 1.0.</remarks>
    public static void SetNetWorkStateReceiver() {
        networkState.Refresh();
    }

    [AOT.MonoPInvokeCallback(typeof(Native.NetworkStateCallback))]
    static void OnNetworkState(int state, IntPtr name) {
        try {
            string text = CopyUtf8(name);
            Deliver(() => {
                Action<int, string> h = networkState.Handlers;
                if (h != null) h(state, text);
            });
        } catch (Exception e) {
            ReportFailure(e);
        }
    }

    // One-shot callbacks that the plugin tells apart only by the function it calls (an alert's
    // buttons). Ahead-of-time compilers hand the plugin static functions only, so each request
    // borrows one of a fixed set until it is called. A request that the plugin drops (an alert
    // while another is up) never gives its function back: the set is lent round, a free one
    // first, else the one lent longest ago.
    sealed class LentFunctions<T>
        where T : class {
        readonly T[] actions;
        readonly bool[] lent;
        int next;

        public LentFunctions(int count) {
            actions = new T[count];
            lent = new bool[count];
        }

        public int Lend(T action) {
            lock (actions) {
                int i = next;
                for (int k = 0; k < lent.Length; ++k)
                    if (!lent[(next + k) % lent.Length]) {
                        i = (next + k) % lent.Length;
                        break;
                    }
                next = (i + 1) % lent.Length;
                lent[i] = true;
                actions[i] = action;
                return i;
            }
        }

        // The action lent under i, once; null afterwards.
        public T Return(int i) {
            lock (actions) {
                if (!lent[i]) return null;
                lent[i] = false;
                T action = actions[i];
                actions[i] = null;
                return action;
            }
        }
    }

    /// <summary>Native alerts; each button's action runs once, on the main thread, after the
    /// alert closed and after the call that showed it returned.</summary>
    /// <remarks>Since 1.0.</remarks>
    public static class DialogManager {
        // Each alert borrows a pair: the first function for its confirm (or only) button, the
        // second for its cancel button.
        static readonly LentFunctions<Action[]> alerts = new LentFunctions<Action[]>(8);
        static readonly Native.DialogCallback[] firstButton = { First0, First1, First2, First3,
                                                                First4, First5, First6, First7 };
        static readonly Native.DialogCallback[] secondButton = {
            Second0, Second1, Second2, Second3, Second4, Second5, Second6, Second7
        };

        /// <summary>An alert with one button; onButton runs on the main thread when it is
        /// tapped. Nothing is shown while another alert is up.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static void ShowMessage(string title, string message, string buttonLabel,
                                       Action onButton) {
            int pair = alerts.Lend(new[] { onButton, null });
            Native.TalvorIOS_DialogManager_ShowMessage(ToUtf8(title), ToUtf8(message),
                                                       ToUtf8(buttonLabel), firstButton[pair]);
        }

        /// <summary>An alert with cancel (left) and confirm (right) buttons; exactly one of the
        /// actions runs, on the main thread.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static void ShowConfirm(string title, string message, string confirmLabel,
                                       Action onConfirm, string cancelLabel, Action onCancel) {
            int pair = alerts.Lend(new[] { onConfirm, onCancel });
            Native.TalvorIOS_DialogManager_ShowConfirm(ToUtf8(title), ToUtf8(message),
                                                       ToUtf8(confirmLabel), firstButton[pair],
                                                       ToUtf8(cancelLabel), secondButton[pair]);
        }

        static void Tapped(int pair, int button) {
            Action[] actions = alerts.Return(pair);
            if (actions != null && actions[button] != null) Deliver(actions[button]);
        }

        [AOT.MonoPInvokeCallback(typeof(Native.DialogCallback))]
        static void First0() { Tapped(0, 0); }
        [AOT.MonoPInvokeCallback(typeof(Native.DialogCallback))]
        static void First1() { Tapped(1, 0); }
        [AOT.MonoPInvokeCallback(typeof(Native.DialogCallback))]
        static void First2() { Tapped(2, 0); }
        [AOT.MonoPInvokeCallback(typeof(Native.DialogCallback))]
        static void First3() { Tapped(3, 0); }
        [AOT.MonoPInvokeCallback(typeof(Native.DialogCallback))]
        static void First4() { Tapped(4, 0); }
        [AOT.MonoPInvokeCallback(typeof(Native.DialogCallback))]
        static void First5() { Tapped(5, 0); }
        [AOT.MonoPInvokeCallback(typeof(Native.DialogCallback))]
        static void First6() { Tapped(6, 0); }
        [AOT.MonoPInvokeCallback(typeof(Native.DialogCallback))]
        static void First7() { Tapped(7, 0); }
        [AOT.MonoPInvokeCallback(typeof(Native.DialogCallback))]
        static void Second0() { Tapped(0, 1); }
        [AOT.MonoPInvokeCallback(typeof(Native.DialogCallback))]
        static void Second1() { Tapped(1, 1); }
        [AOT.MonoPInvokeCallback(typeof(Native.DialogCallback))]
        static void Second2() { Tapped(2, 1); }
        [AOT.MonoPInvokeCallback(typeof(Native.DialogCallback))]
        static void Second3() { Tapped(3, 1); }
        [AOT.MonoPInvokeCallback(typeof(Native.DialogCallback))]
        static void Second4() { Tapped(4, 1); }
        [AOT.MonoPInvokeCallback(typeof(Native.DialogCallback))]
        static void Second5() { Tapped(5, 1); }
        [AOT.MonoPInvokeCallback(typeof(Native.DialogCallback))]
        static void Second6() { Tapped(6, 1); }
        [AOT.MonoPInvokeCallback(typeof(Native.DialogCallback))]
        static void Second7() { Tapped(7, 1); }
    }

    /// <summary>The in-app browser and its page channel. Main thread, unless a member says
    /// otherwise.</summary>
    /// <remarks>Since 1.0.</remarks>
    public static class WebView {
        /// <summary>Opens the plugin's own browser over the game.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static void Open(string url) { Native.TalvorIOS_WebView_Open(ToUtf8(url)); }

        /// <summary>Hands the address to the system: type 0 opens it with the application the
        /// system picks, any other type on the system browser screen (web addresses
        /// only).</summary>
        /// <remarks>Since 1.0.</remarks>
        public static void Open2(string url, int type) {
            Native.TalvorIOS_WebView_Open2(ToUtf8(url), type);
        }

        // Talking to the page: the page calls window.talvor.postMessage(text) and
        // window.talvor.request(name, ...args). Check the page's origin (PageOrigin) before
        // acting on what it sends: a page can give itself any path of its own origin. Answers
        // reach only the document that asked and scripts run only in the document on screen
        // when they were asked; the page's messages and requests are bounded in the page (1 MiB
        // each, 1,000 requests open per document, addresses up to 8,192 characters), beyond
        // which they are dropped or rejected at once. See TalvorIOS.h for the whole list.

        static readonly Native.WebMessageCallback messageFunction = OnMessage;
        static readonly Native.WebRequestCallback requestFunction = OnRequest;
        static readonly Native.WebEvaluateCallback evaluateFunction = OnEvaluated;

        static readonly CallbackEvent<Action<string, string>> messageReceived =
            new CallbackEvent<Action<string, string>>(
                () => Native.TalvorIOS_WebView_SetMessageCallback(messageFunction),
                () => Native.TalvorIOS_WebView_SetMessageCallback(null));
        static readonly CallbackEvent<Action<long, string, string, string>> requestReceived =
            new CallbackEvent<Action<long, string, string, string>>(
                () => Native.TalvorIOS_WebView_SetRequestCallback(requestFunction),
                () => Native.TalvorIOS_WebView_SetRequestCallback(null));

        // The evaluations under way, by id; the plugin calls back on the main thread only after
        // Evaluate returned, so the id is known by then.
        static readonly Dictionary<long, Action<string, string>> evaluations =
            new Dictionary<long, Action<string, string>>();

        /// <summary>A page posted a message: (text, the page's address). Main thread.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static event Action<string, string> MessageReceived {
            add {
                messageReceived.Add(value);
            }
            remove {
                messageReceived.Remove(value);
            }
        }

        /// <summary>A page called a request: (request id, name, the arguments as a JSON array,
        /// the page's address). Answer it with Answer(id, ...), now or later, from any thread;
        /// unanswered, it is rejected when its page goes away. Main thread.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static event Action<long, string, string, string> RequestReceived {
            add {
                requestReceived.Add(value);
            }
            remove {
                requestReceived.Remove(value);
            }
        }

        /// <summary>Resolves the page's promise with the JSON value `json`, or rejects it with
        /// an Error whose message is `json`. False for an unknown, answered or finished request,
        /// or a success that is not JSON. Any thread.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static bool Answer(long requestId, bool success, string json) {
            return Native.TalvorIOS_WebView_Answer(requestId, success, ToUtf8(json));
        }

        /// <summary>Runs `script` in the page on screen; `done` (resultJson, error) is called
        /// once on the main thread, with exactly one of the two non-null. The script runs at
        /// most once, and only in the document on screen when it was asked (else the error is
        /// "the page went away"). Returns the evaluation's id. Main thread.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static long EvaluateScript(string script, Action<string, string> done) {
            long id = Native.TalvorIOS_WebView_Evaluate(ToUtf8(script), evaluateFunction);
            if (done != null) lock (evaluations) evaluations[id] = done;
            return id;
        }

        /// <summary>The origin of a page address as MessageReceived and RequestReceived give
        /// it ("https://shop.example", the port only when it is not the default), or null for
        /// anything but an http or https address. Only the origin identifies a page: compare it
        /// with the origin you trust, never the path. Any thread.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static string PageOrigin(string pageUrl) {
            return TakeUtf8(Native.TalvorIOS_WebView_PageOrigin(ToUtf8(pageUrl)));
        }

        /// <summary>Closes the in-app browser, as its "back" button does. Main thread.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static void Close() { Native.TalvorIOS_WebView_Close(); }

        [AOT.MonoPInvokeCallback(typeof(Native.WebMessageCallback))]
        static void OnMessage(IntPtr text, IntPtr pageUrl) {
            try {
                string copy = CopyUtf8(text), url = CopyUtf8(pageUrl);
                Deliver(() => {
                    Action<string, string> h = messageReceived.Handlers;
                    if (h != null) h(copy, url);
                });
            } catch (Exception e) {
                ReportFailure(e);
            }
        }

        [AOT.MonoPInvokeCallback(typeof(Native.WebRequestCallback))]
        static void OnRequest(long requestId, IntPtr name, IntPtr argumentsJson, IntPtr pageUrl) {
            try {
                string n = CopyUtf8(name), arguments = CopyUtf8(argumentsJson),
                       url = CopyUtf8(pageUrl);
                Deliver(() => {
                    Action<long, string, string, string> h = requestReceived.Handlers;
                    if (h != null) h(requestId, n, arguments, url);
                });
            } catch (Exception e) {
                ReportFailure(e);
            }
        }

        [AOT.MonoPInvokeCallback(typeof(Native.WebEvaluateCallback))]
        static void OnEvaluated(long evaluationId, IntPtr resultJson, IntPtr error) {
            try {
                string result = CopyUtf8(resultJson), message = CopyUtf8(error);
                Action<string, string> done;
                lock (evaluations) {
                    if (!evaluations.TryGetValue(evaluationId, out done)) return;
                    evaluations.Remove(evaluationId);
                }
                Deliver(() => done(result, message));
            } catch (Exception e) {
                ReportFailure(e);
            }
        }
    }

    // ---------------------------------------------------------------------------------------
    // Image picker and photo album
    // ---------------------------------------------------------------------------------------

    /// <summary>The image picker with its square crop step; a pick gives two avatar files in the
    /// app's private temporary folder. Main thread.</summary>
    /// <remarks>Since 1.0.</remarks>
    public static class ImagePicker {
        // The plugin keeps the completion of the last pick request it accepted, so one static
        // function serves every pick and that request's handler waits here.
        static readonly Native.ImagePickCallback pickFunction = OnPicked;
        static readonly object gate = new object();
        static Action<string, string> picked;

        static void Keep(Action<string, string> onPicked) {
            // While a picker is up the plugin drops the request: the handler of the one on
            // screen stays.
            if (UIAppControllerPortrait) return;
            lock (gate) picked = onPicked;
        }

        /// <summary>Opens the camera with a square crop step; onPicked gets the paths of the
        /// 256 and the 64 pixel JPEG files on the main thread. Nothing comes back for a cancel.
        /// The two numbers are not used.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static void PickFromCamera(Action<string, string> onPicked, int width = 0,
                                          int height = 0) {
            Keep(onPicked);
            Native.TalvorIOS_ImagePicker_PickFromCamera(width, height, pickFunction);
        }

        /// <summary>The same from the photo library.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static void PickFromPhoto(Action<string, string> onPicked, int width = 0,
                                         int height = 0) {
            Keep(onPicked);
            Native.TalvorIOS_ImagePicker_PickFromPhoto(width, height, pickFunction);
        }

        [AOT.MonoPInvokeCallback(typeof(Native.ImagePickCallback))]
        static void OnPicked(IntPtr big, IntPtr small) {
            try {
                string bigPath = CopyUtf8(big), smallPath = CopyUtf8(small);
                Action<string, string> h;
                lock (gate) h = picked;
                if (h != null) Deliver(() => h(bigPath, smallPath));
            } catch (Exception e) {
                ReportFailure(e);
            }
        }
    }

    static readonly Native.PhotoResultCallback permissionFunction = OnPhotoPermission;
    static readonly Native.PhotoResultCallback photoSavedFunction = OnPhotoSaved;
    static readonly object photoGate = new object();
    static readonly List<Action<bool, string>> waitingForPermission =
        new List<Action<bool, string>>();
    static Action<bool, string> photoSaved;

    /// <summary>True when the player allowed the app to use the photo library.</summary>
    /// <remarks>Since 1.0.</remarks>
    public static bool IsPhotoPurview() {
        return Native.TalvorIOS_IsPhotoPurview();
    }

    /// <summary>onAnswer(allowed, "") when the player answers the prompt, or at once when the
    /// library is allowed already; after a refusal the settings page opens and no answer
    /// comes.</summary>
    /// <remarks>Since 1.0.</remarks>
    public static void RequestPhotoPurview(Action<bool, string> onAnswer) {
        if (onAnswer != null) lock (photoGate) waitingForPermission.Add(onAnswer);
        Native.TalvorIOS_RequestPhotoPurview(permissionFunction);
    }

    /// <summary>Saves the picture file to the saved-photos album; onResult(ok, message) on the
    /// main thread. Undecided photo access asks the player first; refused access saves nothing
    /// and fails with the error as JSON. The plugin reports saves still under way to the latest
    /// request.</summary>
    /// <remarks>Since 1.0.</remarks>
    public static void AddToPhoto(string path, Action<bool, string> onResult) {
        lock (photoGate) photoSaved = onResult;
        Native.TalvorIOS_AddToPhoto(ToUtf8(path), photoSavedFunction);
    }

    // The permission is one state: every request still waiting hears the same answer.
    [AOT.MonoPInvokeCallback(typeof(Native.PhotoResultCallback))]
    static void OnPhotoPermission(bool allowed, IntPtr message) {
        try {
            string text = CopyUtf8(message);
            Action<bool, string>[] handlers;
            lock (photoGate) {
                handlers = waitingForPermission.ToArray();
                waitingForPermission.Clear();
            }
            foreach (Action<bool, string> h in handlers) {
                Action<bool, string> handler = h;
                Deliver(() => handler(allowed, text));
            }
        } catch (Exception e) {
            ReportFailure(e);
        }
    }

    [AOT.MonoPInvokeCallback(typeof(Native.PhotoResultCallback))]
    static void OnPhotoSaved(bool ok, IntPtr message) {
        try {
            string text = CopyUtf8(message);
            Action<bool, string> h;
            lock (photoGate) h = photoSaved;
            if (h != null) Deliver(() => h(ok, text));
        } catch (Exception e) {
            ReportFailure(e);
        }
    }

    // ---------------------------------------------------------------------------------------
    // Host: the plugin inside an engine that owns the main loop
    // ---------------------------------------------------------------------------------------

    /// <summary>For a game whose engine owns main() and the frame loop (Unity's editor and
    /// Linux player, a Mono program): attach once on the main thread, then each frame call
    /// Pump() and DispatchPending() from that thread, and Detach() before the scripts
    /// go.</summary>
    /// <remarks>Since 1.0.</remarks>
    public static class Host {
        /// <summary>Starts the plugin's application on the calling thread, which becomes the
        /// plugin's main thread and TalvorIOS's (SetMainThread). Null paths keep the usual bundle
        /// and home; calls made before it leave them unchosen (except the first that keeps the
        /// app's preferences). False (the reason is logged): already attached, inside GameHost,
        /// off the thread of an earlier attach that succeeded, or a bundle folder that is missing,
        /// unreadable or without Info.plist.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static bool Attach(string bundlePath = null, string homePath = null) {
            bool attached = Native.TalvorIOS_Host_Attach(ToUtf8(bundlePath), ToUtf8(homePath));
            if (attached) SetMainThread();
            return attached;
        }

        /// <summary>Runs what is due on the plugin's main loop without blocking; the plugin's
        /// callbacks run inside it. Returns the milliseconds until the next timer whose work
        /// comes to the main loop (0: call again now, -1: none); work other threads hand over
        /// by themselves makes WakeFd readable instead.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static int Pump() { return Native.TalvorIOS_Host_Pump(); }

        /// <summary>A descriptor that turns readable when work arrives for the plugin's main
        /// loop; the plugin owns it: watch it, never read or close it. -1 when none.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static int WakeFd {
            get { return Native.TalvorIOS_Host_WakeFd(); }
        }

        /// <summary>Desktop: the engine's window as an X11 window id (0: none). That window is
        /// then the screen: its size (in its pixels) is the screen's and follows it, and what the
        /// plugin shows stands over it and follows it. Only a top-level window's 32-bit id is
        /// taken; anything else is logged and the plugin's own screen window stays. On a Wayland
        /// desktop a window on Xwayland is handed over the same way (the plugin's desktop opens on
        /// X11 for an attached engine unless GDK_BACKEND says otherwise); a game on native Wayland
        /// has no X11 id and does not call this: the plugin shows its own screen window, and its
        /// dialogs are modal to it.</summary>
        /// <remarks>Since 1.0.</remarks>
        public static void SetNativeWindow(ulong x11Window) {
            Native.TalvorIOS_Host_SetNativeWindow(x11Window);
        }

        /// <summary>Closes what the plugin shows (its own screen window too) and ends its
        /// application; no callback runs after it, also when called from inside one. Attach may
        /// follow again (an editor's script reload).</summary>
        /// <remarks>Since 1.0.</remarks>
        public static void Detach() { Native.TalvorIOS_Host_Detach(); }
    }
}
