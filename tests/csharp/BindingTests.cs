// Tests of the C# binding (bindings/csharp/TalvorIOS.cs) against the built libTalvorIOS.so, run
// under Mono the way a game's scripts call the plugin. One case per process, named by the first
// argument; run_case.sh gives each a throw-away bundle and home.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;
using System.Text.RegularExpressions;
using System.Threading;

static class Program {
    static int failures;

    static void Check(bool ok, string what) {
        if (ok) return;
        ++failures;
        Console.Error.WriteLine("FAILED: " + what);
    }

    static void Equal<T>(T expected, T actual, string what) {
        if (EqualityComparer<T>.Default.Equals(expected, actual)) return;
        ++failures;
        Console.Error.WriteLine("FAILED: {0}\n  expected {1}\n  got      {2}", what, Show(expected),
                                Show(actual));
    }

    static string Show(object value) {
        if (value == null) return "<null>";
        var text = value as string;
        if (text == null) return value.ToString();
        var shown = new StringBuilder("\"");
        foreach (char c in text) {
            if (c == '\n')
                shown.Append("\\n");
            else if (c < 0x20 || c == 0x7f)
                shown.AppendFormat("\\x{0:x2}", (int)c);
            else
                shown.Append(c);
        }
        return shown.Append('"').ToString();
    }

    static int Main(string[] args) {
        Console.OutputEncoding = new UTF8Encoding(false);
        var cases = new Dictionary<string, Action<string[]>> {
            { "Exports", Exports },
            { "ImportsMatchHeader", ImportsMatchHeader },
            { "PhoneBuildLinksIntoApp", PhoneBuildLinksIntoApp },
            { "BindPhoneEvent", BindPhoneEvent },
            { "TextExports", TextExports },
            { "TextExportsDoNotLeak", TextExportsDoNotLeak },
            { "ChineseClipboard", ChineseClipboard },
            { "NullArguments", NullArguments },
            { "OtherThreadCallbacks", OtherThreadCallbacks },
            { "NetworkStateEvent", NetworkStateEvent },
            { "VoiceCompletions", VoiceCompletions },
            { "DomainUnload", DomainUnload },
            { "WebPageChannel", WebPageChannel },
            { "HostFrameLoop", HostFrameLoop },
            { "HostDesktopDialog", HostDesktopDialog },
            { "LibraryVersion", LibraryVersion },
            { "OlderLibraryWarnsOnce", OlderLibraryWarnsOnce },
        };
        if (args.Length == 0 || !cases.ContainsKey(args[0])) {
            Console.Error.WriteLine("usage: BindingTests.exe CASE [ARGS]; cases: " +
                                    string.Join(", ", cases.Keys.ToArray()));
            return 2;
        }
        try {
            cases[args[0]](args.Skip(1).ToArray());
        } catch (Exception e) {
            ++failures;
            Console.Error.WriteLine("FAILED: " + args[0] + " threw " + e);
        }
        Console.WriteLine("{0}: {1}", args[0], failures == 0 ? "passed" : failures + " failed");
        return failures == 0 ? 0 : 1;
    }

    [DllImport("__Internal", CallingConvention = CallingConvention.Cdecl)]
    static extern void free(IntPtr block);

    [DllImport(TalvorIOS.LibraryName, EntryPoint = "TalvorIOS_NoSuchExport")]
    static extern void NoSuchExport();

    static IEnumerable<MethodInfo> NativeImports(Type native) {
        return native.GetMethods(BindingFlags.Public | BindingFlags.Static)
            .Where(m => (m.Attributes & MethodAttributes.PinvokeImpl) != 0)
            .OrderBy(m => m.Name, StringComparer.Ordinal);
    }

    static IEnumerable<PropertyInfo> DataProperties(Type binding) {
        return binding.GetProperties(BindingFlags.Public | BindingFlags.Static)
            .Where(p => p.IsDefined(typeof(TalvorIOS.ExportedDataAttribute), false));
    }

    static string DataSymbol(PropertyInfo p) {
        return ((TalvorIOS.ExportedDataAttribute)Attribute.GetCustomAttribute(
                    p, typeof(TalvorIOS.ExportedDataAttribute)))
            .Symbol;
    }

    // ---------------------------------------------------------------------------------------
    // The library's version. The binding's first use checks it, so what the check says is
    // captured from before that use.
    static string FirstUseSays(Action use) {
        TextWriter stderr = Console.Error;
        var said = new StringWriter();
        Console.SetError(said);
        try {
            use();
        } finally {
            Console.SetError(stderr);
        }
        return said.ToString();
    }

    // The library tells the version of the build (args[0], from CMake), the binding expects
    // that one, and a library as new as the binding is used without a word.
    static void LibraryVersion(string[] args) {
        string loaded = null;
        string said = FirstUseSays(() => loaded = TalvorIOS.GetLibraryVersion());
        Equal(args[0], loaded, "the library's version");
        Equal(args[0], TalvorIOS.BindingVersion, "the version the binding expects");
        Equal("", said, "what the first use said");

        var cases = new[] {
            Tuple.Create("1.0.0", "1.0.0", false),     Tuple.Create("1.2.0", "1.0.0", false),
            Tuple.Create("2.0.0", "1.9.9", false),     Tuple.Create("1.0.9", "1.1.0", true),
            Tuple.Create("0.9.0", "1.0.0", true),      Tuple.Create("1.10.0", "1.9.0", false),
            Tuple.Create((string)null, "1.0.0", true), Tuple.Create("1.0", "1.0.0", true),
            Tuple.Create("1.0.x", "1.0.0", true),      Tuple.Create("-1.0.0", "1.0.0", true),
        };
        foreach (var c in cases)
            Equal(c.Item3, TalvorIOS.IsOlderVersion(c.Item1, c.Item2),
                  string.Format("{0} older than {1}", Show(c.Item1), c.Item2));
    }

    // Against a library that tells an older version: the first use says so, once, however
    // much the binding is used after it.
    static void OlderLibraryWarnsOnce(string[] args) {
        string said = FirstUseSays(() => {
            for (int i = 0; i < 3; ++i) {
                Equal("0.9.0", TalvorIOS.GetLibraryVersion(), "the older library's version");
                TalvorIOS.SetMainThread();
            }
        });
        string warning = "version 0.9.0, older than the " + TalvorIOS.BindingVersion;
        Equal(1, Regex.Matches(said, Regex.Escape(warning)).Count, "warnings in: " + said);
    }

    // ---------------------------------------------------------------------------------------
    // Every import resolves in the library and takes one call with harmless arguments (null
    // text, null callbacks, zeros); every exported datum reads.
    static void Exports(string[] args) {
        bool caught = false;
        try {
            Marshal.Prelink(typeof(Program).GetMethod(
                "NoSuchExport", BindingFlags.NonPublic | BindingFlags.Static));
        } catch (EntryPointNotFoundException) {
            caught = true;
        }
        Check(caught, "an import the library lacks is reported");

        int called = 0;
        foreach (MethodInfo m in NativeImports(typeof(TalvorIOS.Native))) {
            try {
                Marshal.Prelink(m);
            } catch (Exception e) {
                Check(false, m.Name + " does not resolve: " + e.Message);
                continue;
            }
            object[] arguments =
                m.GetParameters()
                    .Select(p => p.ParameterType.IsByRef || !p.ParameterType.IsValueType
                                     ? null
                                     : Activator.CreateInstance(p.ParameterType))
                    .ToArray();
            object result = m.Invoke(null, arguments);
            // Returned text is the caller's to free, except the library's static version text.
            if (m.ReturnType == typeof(IntPtr) && m.Name != "TalvorIOS_GetLibraryVersion")
                free((IntPtr)result);
            ++called;
        }
        Check(called >= 40, "imports called: " + called);
        foreach (PropertyInfo p in DataProperties(typeof(TalvorIOS)))
            p.GetValue(null, null);
        Console.WriteLine("{0} functions called, {1} data read", called,
                          DataProperties(typeof(TalvorIOS)).Count());
    }

    // ---------------------------------------------------------------------------------------
    // The binding imports exactly what the header exports, with matching types.
    sealed class CDeclaration {
        public string Name;
        public string Return;
        public List<string> Parameters;
    }

    static readonly HashSet<string> cTypeWords =
        new HashSet<string> { "void",    "bool",    "char",     "short",    "int",   "long",
                              "float",   "double",  "signed",   "unsigned", "const", "int32_t",
                              "int64_t", "uint8_t", "uint32_t", "uint64_t",
                              "size_t" };

    static string NormaliseType(string type) {
        type = Regex.Replace(type.Trim(), @"\s+", " ");
        return Regex.Replace(type, @"\s*\*", "*");
    }

    static List<string> ParameterTypes(string list) {
        var types = new List<string>();
        list = list.Trim();
        if (list == "" || list == "void") return types;
        foreach (string parameter in list.Split(',')) {
            string p = NormaliseType(parameter);
            Match named = Regex.Match(p, @"^(.*[\w\*])\s*\b(\w+)$");
            if (named.Success && named.Groups[1].Value.Trim() != "" &&
                !cTypeWords.Contains(named.Groups[2].Value))
                p = NormaliseType(named.Groups[1].Value);
            types.Add(p);
        }
        return types;
    }

    static void ParseHeader(string path, Dictionary<string, CDeclaration> functions,
                            HashSet<string> data, Dictionary<string, CDeclaration> callbacks) {
        string text = File.ReadAllText(path);
        text = Regex.Replace(text, @"/\*.*?\*/", " ", RegexOptions.Singleline);
        text = Regex.Replace(text, @"//[^\n]*", " ");
        text = Regex.Replace(text, @"^[ \t]*#([^\n]*\\\n)*[^\n]*", " ", RegexOptions.Multiline);
        text = text.Replace("extern \"C\" {", " ");
        text = Regex.Replace(text, @"\s+", " ");
        foreach (string statement in text.Split(';')) {
            string s = statement.Trim();
            int export = s.IndexOf("TALVOR_EXPORT", StringComparison.Ordinal);
            if (export >= 0) {
                string d = s.Substring(export + "TALVOR_EXPORT".Length).Trim();
                if (d.StartsWith("extern ", StringComparison.Ordinal)) {
                    data.Add(Regex.Match(d, @"(\w+)\s*$").Groups[1].Value);
                    continue;
                }
                Match f = Regex.Match(d, @"^(.*?)\b(\w+)\s*\((.*)\)$");
                if (!f.Success) {
                    Check(false, "cannot read the declaration: " + d);
                    continue;
                }
                functions[f.Groups[2].Value] =
                    new CDeclaration { Name = f.Groups[2].Value,
                                       Return = NormaliseType(f.Groups[1].Value),
                                       Parameters = ParameterTypes(f.Groups[3].Value) };
                continue;
            }
            Match t = Regex.Match(s, @"\btypedef\s+(.*?)\(\s*\*\s*(\w+)\s*\)\s*\((.*)\)$");
            if (t.Success)
                callbacks[t.Groups[2].Value] =
                    new CDeclaration { Name = t.Groups[2].Value,
                                       Return = NormaliseType(t.Groups[1].Value),
                                       Parameters = ParameterTypes(t.Groups[3].Value) };
        }
    }

    static bool IsOneByte(ParameterInfo p) {
        var marshal =
            (MarshalAsAttribute)Attribute.GetCustomAttribute(p, typeof(MarshalAsAttribute));
        return marshal != null && marshal.Value == UnmanagedType.I1;
    }

    // What a C type must be in C#. inCallback: arguments handed to the game, which borrow text.
    static string ExpectedType(string cType, bool isReturn, bool inCallback,
                               Dictionary<string, CDeclaration> callbacks) {
        switch (cType) {
            case "void":
                return "System.Void";
            case "bool":
                return "System.Boolean";
            case "int":
            case "int32_t":
                return "System.Int32";
            case "int64_t":
                return "System.Int64";
            case "uint64_t":
                return "System.UInt64";
            case "float":
                return "System.Single";
            case "double":
                return "System.Double";
            case "char*":
                return isReturn ? "System.IntPtr" : null;
            case "const char*":
                // A returned const text is the library's own (read, never freed).
                return inCallback || isReturn ? "System.IntPtr" : "System.Byte[]";
            case "void*":
                return "System.IntPtr";
            case "float*":
                return "System.Single&";
            case "int*":
            case "int32_t*":
                return "System.Int32&";
        }
        if (!inCallback && callbacks.ContainsKey(cType)) return "TalvorIOS+Native+" + cType;
        return null;
    }

    static void CheckSignature(string what, CDeclaration c, MethodInfo m, bool inCallback,
                               Dictionary<string, CDeclaration> callbacks) {
        string expected = ExpectedType(c.Return, true, inCallback, callbacks);
        Check(expected != null, what + ": no C# type for the C return type " + c.Return);
        Equal(expected, m.ReturnType.FullName, what + " returns");
        if (c.Return == "bool")
            Check(IsOneByte(m.ReturnParameter), what + ": bool return is one byte");
        ParameterInfo[] ps = m.GetParameters();
        Equal(c.Parameters.Count, ps.Length, what + ": parameter count");
        for (int i = 0; i < Math.Min(ps.Length, c.Parameters.Count); ++i) {
            expected = ExpectedType(c.Parameters[i], false, inCallback, callbacks);
            Check(expected != null, what + ": no C# type for the C type " + c.Parameters[i]);
            Equal(expected, ps[i].ParameterType.FullName, what + " parameter " + i);
            if (c.Parameters[i] == "bool")
                Check(IsOneByte(ps[i]), what + " parameter " + i + ": bool is one byte");
            if (ps[i].ParameterType.IsByRef)
                Check(ps[i].IsOut, what + " parameter " + i + " is out");
        }
    }

    static void ImportsMatchHeader(string[] args) {
        var functions = new Dictionary<string, CDeclaration>();
        var data = new HashSet<string>();
        var callbacks = new Dictionary<string, CDeclaration>();
        ParseHeader(args[0], functions, data, callbacks);
        Check(functions.Count >= 40 && data.Count >= 3 && callbacks.Count >= 7,
              string.Format("header read: {0} functions, {1} data, {2} callback types",
                            functions.Count, data.Count, callbacks.Count));

        var imports = new Dictionary<string, MethodInfo>();
        foreach (MethodInfo m in NativeImports(typeof(TalvorIOS.Native))) {
            var import =
                (DllImportAttribute)Attribute.GetCustomAttribute(m, typeof(DllImportAttribute));
            Equal(TalvorIOS.LibraryName, import.Value, m.Name + " library");
            Equal(m.Name, import.EntryPoint, m.Name + " entry point");
            Equal(CallingConvention.Cdecl, import.CallingConvention,
                  m.Name + " calling convention");
            imports[import.EntryPoint] = m;
        }
        // Every import of the plugin library lives in Native; the C library's free is the only
        // other one.
        foreach (Type type in typeof(TalvorIOS).Assembly.GetTypes())
            foreach (MethodInfo m in type.GetMethods(BindingFlags.Public | BindingFlags.NonPublic |
                                                     BindingFlags.Static)) {
                var import =
                    (DllImportAttribute)Attribute.GetCustomAttribute(m, typeof(DllImportAttribute));
                if (import != null && import.Value == TalvorIOS.LibraryName)
                    Check(type == typeof(TalvorIOS.Native), m.Name + " is imported outside Native");
            }

        foreach (string name in functions.Keys.Except(imports.Keys)
                     .OrderBy(n => n, StringComparer.Ordinal))
            Check(false, "declared in the header but not bound: " + name);
        foreach (string name in imports.Keys.Except(functions.Keys)
                     .OrderBy(n => n, StringComparer.Ordinal))
            Check(false, "bound but not declared in the header: " + name);
        foreach (var pair in functions.Where(f => imports.ContainsKey(f.Key)))
            CheckSignature(pair.Key, pair.Value, imports[pair.Key], false, callbacks);

        var bound = new HashSet<string>(DataProperties(typeof(TalvorIOS)).Select(DataSymbol));
        foreach (string name in data.Except(bound))
            Check(false, "datum not bound: " + name);
        foreach (string name in bound.Except(data))
            Check(false, "bound datum not in the header: " + name);

        // Callback types: a delegate of the same name and signature, and a static function
        // marked for ahead-of-time compilers that the binding hands over.
        var thunks =
            typeof(TalvorIOS)
                .Assembly.GetTypes()
                .SelectMany(t => t.GetMethods(BindingFlags.Public | BindingFlags.NonPublic |
                                              BindingFlags.Static | BindingFlags.Instance))
                .Where(m => m.IsDefined(typeof(AOT.MonoPInvokeCallbackAttribute), false))
                .ToList();
        foreach (MethodInfo thunk in thunks)
            Check(thunk.IsStatic, thunk.Name + " is static");
        foreach (CDeclaration c in callbacks.Values) {
            Type d = typeof(TalvorIOS.Native).GetNestedType(c.Name);
            if (d == null) {
                Check(false, "callback type not bound: " + c.Name);
                continue;
            }
            var convention = (UnmanagedFunctionPointerAttribute)Attribute.GetCustomAttribute(
                d, typeof(UnmanagedFunctionPointerAttribute));
            Check(convention != null && convention.CallingConvention == CallingConvention.Cdecl,
                  c.Name + " is a C function pointer");
            CheckSignature(c.Name, c, d.GetMethod("Invoke"), true, callbacks);
            var mine =
                thunks
                    .Where(m => ((AOT.MonoPInvokeCallbackAttribute)Attribute.GetCustomAttribute(
                                     m, typeof(AOT.MonoPInvokeCallbackAttribute)))
                                    .DelegateType == d)
                    .ToList();
            Check(mine.Count >= 1, c.Name + " has a static function marked MonoPInvokeCallback");
            foreach (MethodInfo m in mine)
                Check(Delegate.CreateDelegate(d, m, false) != null,
                      m.Name + " has the signature of " + c.Name);
        }
        foreach (Type d in typeof(TalvorIOS.Native)
                     .GetNestedTypes()
                     .Where(t => t.IsSubclassOf(typeof(Delegate))))
            Check(callbacks.ContainsKey(d.Name),
                  "delegate " + d.Name + " is not a callback type of the header");
        Console.WriteLine("compared {0} functions, {1} data, {2} callback types", functions.Count,
                          data.Count, callbacks.Count);
    }

    // The iOS player's build of the binding imports everything from the app itself.
    static void PhoneBuildLinksIntoApp(string[] args) {
        Assembly phone = Assembly.LoadFile(Path.GetFullPath(args[0]));
        int imports = 0;
        foreach (Type type in phone.GetTypes())
            foreach (MethodInfo m in type.GetMethods(BindingFlags.Public | BindingFlags.NonPublic |
                                                     BindingFlags.Static)) {
                var import =
                    (DllImportAttribute)Attribute.GetCustomAttribute(m, typeof(DllImportAttribute));
                if (import == null) continue;
                ++imports;
                Equal("__Internal", import.Value, type.Name + "." + m.Name + " library");
            }
        Check(imports >= 45, "imports in the phone build: " + imports);
        Equal("__Internal",
              (string)phone.GetType("TalvorIOS").GetField("LibraryName").GetValue(null),
              "LibraryName");
    }

    // ---------------------------------------------------------------------------------------
    static readonly string expectedBindPhoneEvent =
        "{\n  \"y_status\" : false,\n  \"y_type\" : \"y_isBindPhone\"\n}";

    // Events raised inside the export that causes them arrive through the C# events before the
    // export returns.
    static void BindPhoneEvent(string[] args) {
        int main = Thread.CurrentThread.ManagedThreadId;
        var inits = new List<bool>();
        var reserves = new List<string>();
        var threads = new List<int>();
        TalvorIOS.ChannelAgent.Initialised += ok => {
            inits.Add(ok);
            threads.Add(Thread.CurrentThread.ManagedThreadId);
        };
        Action<string> onReserve = json => {
            reserves.Add(json);
            threads.Add(Thread.CurrentThread.ManagedThreadId);
        };
        TalvorIOS.ChannelAgent.ReserveEvent += onReserve;

        TalvorIOS.ChannelAgent.Init();
        Equal("True", string.Join(",", inits.Select(b => b.ToString()).ToArray()), "init events");
        TalvorIOS.ChannelAgent.Reserve("{\"y_type\":\"y_isBindPhone\"}");
        Equal(1, reserves.Count, "bind-phone events");
        if (reserves.Count == 1) Equal(expectedBindPhoneEvent, reserves[0], "bind-phone JSON");
        Check(threads.All(t => t == main), "events on the main thread");
        Equal(0, TalvorIOS.DispatchPending(), "nothing queued");

        // A handler that throws is reported, and the plugin and the next handlers go on.
        var failed = new List<Exception>();
        TalvorIOS.CallbackFailed += failed.Add;
        Action<string> throwing = json => { throw new InvalidOperationException("handler fault"); };
        TalvorIOS.ChannelAgent.ReserveEvent += throwing;
        TalvorIOS.ChannelAgent.Reserve("{\"y_type\":\"y_isBindPhone\"}");
        Equal(2, reserves.Count, "bind-phone events with a throwing handler");
        Equal(1, failed.Count, "reported handler faults");
        TalvorIOS.ChannelAgent.ReserveEvent -= throwing;

        TalvorIOS.ChannelAgent.ReserveEvent -= onReserve;
        TalvorIOS.ChannelAgent.Reserve("{\"y_type\":\"y_isBindPhone\"}");
        Equal(2, reserves.Count, "no event after the handler is removed");
    }

    // ---------------------------------------------------------------------------------------
    // The values the C tests expect of the same configuration (tests/csharp/bundle).
    static readonly KeyValuePair<string, Func<string>>[] textExports = {
        new KeyValuePair<string, Func<string>>("ag", TalvorIOS.ChannelAgent.GetAgentID),
        new KeyValuePair<string, Func<string>>("ch", TalvorIOS.ChannelAgent.GetChannelID),
        new KeyValuePair<string, Func<string>>("http://one.example,http://two.example,",
                                               TalvorIOS.ChannelAgent.GetInitUrl),
        new KeyValuePair<string, Func<string>>(
            "{  \"pkgName\" : \"com.talvor.testgame\",  \"appName\" : \"Test Game\"}",
            TalvorIOS.ChannelAgent.GetInitData),
        new KeyValuePair<string, Func<string>>("{\"a\":\"b\"}",
                                               TalvorIOS.ChannelAgent.AliasPathMap),
        new KeyValuePair<string, Func<string>>("k3y", TalvorIOS.ChannelAgent.EncryptKey),
        new KeyValuePair<string, Func<string>>("42", TalvorIOS.GetVersion),
        new KeyValuePair<string, Func<string>>("", TalvorIOS.GetTextClipboard),
        new KeyValuePair<string, Func<string>>("", TalvorIOS.AudioRecorder.Stop),
    };

    static void TextExports(string[] args) {
        foreach (var export in textExports)
            Equal(export.Key, export.Value(),
                  export.Value.Method.DeclaringType.Name + "." + export.Value.Method.Name);
        Check(TalvorIOS.ChannelAgent.Outlog(), "outlog is on");

        string id = TalvorIOS.GetDeviceID();
        Check(
            id != null &&
                Regex.IsMatch(id, "^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"),
            "device identifier " + Show(id));
        Equal(id, TalvorIOS.GetDeviceID(), "device identifier again");

        Equal("ZV_kReachabilityChangedNotification", TalvorIOS.ReachabilityChangedNotification,
              "reachability notification name");
        Equal(false, TalvorIOS.UIAppControllerPortrait, "controller portrait flag");
        TalvorIOS.EdgeInsets insets = TalvorIOS.SafeAreaInsets;
        Check(insets.Top == 0 && insets.Left == 0 && insets.Bottom == 0 && insets.Right == 0,
              "safe-area insets at load: " + insets);
        Equal(0f, TalvorIOS.GetHomeSafeHeight(), "home safe height without a window");
        TalvorIOS.SafeArea area = TalvorIOS.ViewControllerFinder.GetSafeAreaImpl();
        Check(area.X == 0 && area.Y == 0 && area.Width == 0 && area.Height == 0 &&
                  area.ViewWidth == 0 && area.ViewHeight == 0,
              "safe area without a view controller");
        Equal(0, TalvorIOS.AudioGvoice.StartRecorder2(), "startRecorder2");
        Equal(false, TalvorIOS.AudioPlayer.Play("/nonexistent/voice.amr"), "play a missing file");

        const string text = "round trip: 往返 ✓";
        Equal(text, TalvorIOS.AutonomousStringCopy(text), "AutonomousStringCopy");
        Equal("", TalvorIOS.AutonomousStringCopy(""), "AutonomousStringCopy of empty text");
    }

    // ---------------------------------------------------------------------------------------
    static long ResidentKiB() {
        foreach (string line in File.ReadAllLines("/proc/self/status"))
            if (line.StartsWith("VmRSS:", StringComparison.Ordinal))
                return long.Parse(Regex.Match(line, @"\d+").Value);
        throw new InvalidOperationException("no VmRSS in /proc/self/status");
    }

    static long SettledResidentKiB() {
        GC.Collect();
        GC.WaitForPendingFinalizers();
        GC.Collect();
        return ResidentKiB();
    }

    [StructLayout(LayoutKind.Sequential)]
    struct MallocInfo {
        public UIntPtr arena, ordblks, smblks, hblks, hblkhd, usmblks, fsmblks, uordblks, fordblks,
            keepcost;
    }

    [DllImport("__Internal", CallingConvention = CallingConvention.Cdecl)]
    static extern MallocInfo mallinfo2();

    [DllImport("__Internal", CallingConvention = CallingConvention.Cdecl)]
    static extern UIntPtr __sanitizer_get_current_allocated_bytes();

    // Bytes the process's allocator has handed out and not had back: the address sanitizer's
    // allocator when it is in charge, else the C library's.
    static long MallocInUse() {
        try {
            return (long)__sanitizer_get_current_allocated_bytes().ToUInt64();
        } catch (EntryPointNotFoundException) {
            return (long)mallinfo2().uordblks.ToUInt64();
        }
    }

    // Every returned text is freed: 100,000 calls of each text export keep the process's
    // resident memory where it was, and the C heap too. A leak of the shortest text (a 32-byte
    // heap block) would add over 3 MB.
    static void TextExportsDoNotLeak(string[] args) {
        const int calls = 100000;
        const long residentMarginKiB = 2048;
        const long heapMargin = 64 * 1024;
        string kilobyte = new string('文', 341) + "x";  // 1024 bytes of UTF-8
        TalvorIOS.CopyTextToClipboard("剪贴板 clipboard");
        var exports = textExports.Select(e => e.Value).ToList();
        exports.Add(TalvorIOS.GetDeviceID);
        exports.Add(() => TalvorIOS.AutonomousStringCopy(kilobyte));

        // Mono's collector grows its heaps to their working size over the first hundred thousand
        // calls after a full collection (about 3 MB, with managed code alone), then stays: warm up
        // across one such collection before the first reading.
        foreach (Func<string> export in exports)
            for (int i = 0; i < calls / 10; ++i)
                export();
        SettledResidentKiB();
        for (int i = 0; i < calls; ++i)
            TalvorIOS.GetVersion();
        long residentBefore = SettledResidentKiB();
        long heapBefore = MallocInUse();
        foreach (Func<string> export in exports) {
            string first = export();
            for (int i = 1; i < calls; ++i)
                if (export() != first) {
                    Check(false, export.Method.Name + " changed its value");
                    break;
                }
        }
        long residentAfter = SettledResidentKiB();
        long heapAfter = MallocInUse();
        Console.WriteLine(
            "{0} x {1} calls: resident memory {2} -> {3} KiB, C heap in use {4} -> {5} bytes",
            exports.Count, calls, residentBefore, residentAfter, heapBefore, heapAfter);
        Check(residentAfter - residentBefore <= residentMarginKiB,
              string.Format("resident memory grew by {0} KiB (allowed {1})",
                            residentAfter - residentBefore, residentMarginKiB));
        Check(heapAfter - heapBefore <= heapMargin,
              string.Format("C heap in use grew by {0} bytes (allowed {1})", heapAfter - heapBefore,
                            heapMargin));
    }

    // ---------------------------------------------------------------------------------------
    static void ChineseClipboard(string[] args) {
        string[] texts = {
            "邀请码 ABC-123",
            "你好，世界！复制这段文字。",
            "繁體中文與日本語のテキスト",
            "emoji outside the basic plane: 🎮🀄",
            "Grüße, Ελληνικά, кириллица",
            "line one\nline two\ttab",
            "",
        };
        foreach (string text in texts) {
            TalvorIOS.CopyTextToClipboard(text);
            Equal(text, TalvorIOS.GetTextClipboard(), "clipboard round trip");
        }
        // A lone surrogate cannot be UTF-8: it goes over as U+FFFD.
        TalvorIOS.CopyTextToClipboard("a\ud800b");
        Equal("a\ufffdb", TalvorIOS.GetTextClipboard(), "lone surrogate");
    }

    // ---------------------------------------------------------------------------------------
    // A null string passes a null pointer, which every export takes without effect.
    static void NullArguments(string[] args) {
        TalvorIOS.CopyTextToClipboard("keep me");
        TalvorIOS.CopyTextToClipboard(null);
        Equal("keep me", TalvorIOS.GetTextClipboard(), "clipboard after null");

        var reserves = new List<string>();
        TalvorIOS.ChannelAgent.ReserveEvent += reserves.Add;
        TalvorIOS.ChannelAgent.Login(null);
        TalvorIOS.ChannelAgent.Logout(null);
        TalvorIOS.ChannelAgent.Pay(null, null, null, 0);
        TalvorIOS.ChannelAgent.Reserve(null);
        TalvorIOS.ChannelAgent.GameCommunity(null);
        TalvorIOS.ChannelAgent.ReportEnterZone(null);
        TalvorIOS.ChannelAgent.ReportCreateRole(null);
        TalvorIOS.ChannelAgent.ReportLoginRole(null);
        TalvorIOS.ChannelAgent.ReportLogoutRole(null);
        TalvorIOS.ChannelAgent.ReportLevelUp(null);
        TalvorIOS.ChannelAgent.FacebookActive(null);
        Equal(0, reserves.Count, "no reserve event from null arguments");
        Equal(null, TalvorIOS.AutonomousStringCopy(null), "AutonomousStringCopy(null)");

        int completions = 0;
        Equal(false, TalvorIOS.AudioPlayer.Play(null, () => ++completions), "play null");
        TalvorIOS.AudioPlayer.Stop();
        TalvorIOS.DispatchPending();
        Equal(0, completions, "no completion for a playback that never began");
        Equal("keep me", TalvorIOS.GetTextClipboard(), "clipboard at the end");
    }

    // ---------------------------------------------------------------------------------------
    // Callbacks that the plugin makes on another thread wait for DispatchPending on the main
    // thread, in arrival order; with queueing off they run where they arrive.
    static void OtherThreadCallbacks(string[] args) {
        int main = Thread.CurrentThread.ManagedThreadId;
        var calls = new List<string>();
        TalvorIOS.ChannelAgent.Initialised += ok => calls.Add(
            "init " + ok + (Thread.CurrentThread.ManagedThreadId == main ? " main" : " other"));
        TalvorIOS.ChannelAgent.ReserveEvent += json =>
            calls.Add("reserve " + (json == expectedBindPhoneEvent) +
                      (Thread.CurrentThread.ManagedThreadId == main ? " main" : " other"));

        var sdk = new Thread(() => {
            TalvorIOS.ChannelAgent.Init();
        TalvorIOS.ChannelAgent.Reserve("{\"y_type\":\"y_isBindPhone\"}");
    });
    sdk.Start();
    sdk.Join();
    Equal(0, calls.Count, "nothing delivered before DispatchPending");
    Equal(2, TalvorIOS.DispatchPending(), "queued callbacks");
    Equal("init True main|reserve True main", string.Join("|", calls.ToArray()),
          "delivered on the main thread in order");
    Equal(0, TalvorIOS.DispatchPending(), "the queue is empty afterwards");

    bool refused = false;
        var other = new Thread(() => {
            try
            {
                TalvorIOS.DispatchPending();
}
catch (InvalidOperationException) {
    refused = true;
}
});
other.Start();
other.Join();
Check(refused, "DispatchPending refuses other threads");

calls.Clear();
TalvorIOS.QueueCallbacksFromOtherThreads = false;
sdk = new Thread(() => TalvorIOS.ChannelAgent.Init());
sdk.Start();
sdk.Join();
Equal("init True other", string.Join("|", calls.ToArray()), "direct delivery when opted out");
Equal(0, TalvorIOS.DispatchPending(), "nothing queued when opted out");
TalvorIOS.QueueCallbacksFromOtherThreads = true;
}

// ---------------------------------------------------------------------------------------
static void NetworkStateEvent(string[] args) {
    var states = new List<string>();
    TalvorIOS.NetworkStateChanged += (state, name) => states.Add(state + " " + name);
    Equal(1, states.Count, "the current state comes at once");
    var valid = new[] { "0 ", "1 MOBILE", "2 WIFI" };
    Check(states.All(valid.Contains), "state: " + string.Join("|", states.ToArray()));
    TalvorIOS.SetNetWorkStateReceiver();
    Equal(2, states.Count, "registering again reports again");
    if (states.Count == 2) Equal(states[0], states[1], "the same state");
}

// ---------------------------------------------------------------------------------------
// Each playback's completion reaches the completion given for it, once, in order: a new
// playback ends the earlier one, Stop ends the current one, and a completion may start the
// next playback.
static void VoiceCompletions(string[] args) {
    string amr = args[0];
    var calls = new List<string>();
    Check(TalvorIOS.AudioPlayer.Play(amr, () => calls.Add("first")), "first playback began");
    Check(TalvorIOS.AudioPlayer.Play("file://" + amr, () => calls.Add("second")),
          "second playback began");
    Check(!TalvorIOS.AudioPlayer.Play(amr + ".missing", () => calls.Add("missing")),
          "a missing file does not play");
    TalvorIOS.AudioPlayer.Stop();
    Check(TalvorIOS.AudioPlayer.Play(amr, () => {
        calls.Add("third");
        TalvorIOS.AudioPlayer.Play(amr, () => calls.Add("chained"));
    }), "third playback began");
    TalvorIOS.AudioPlayer.Stop();
    TalvorIOS.AudioPlayer.Stop();
    TalvorIOS.AudioPlayer.Stop();
    // A playback that ran out by itself meanwhile (a stalled machine) completed on the
    // player's thread; the chained one may have begun only now.
    TalvorIOS.DispatchPending();
    TalvorIOS.AudioPlayer.Stop();
    TalvorIOS.DispatchPending();
    Equal("first|second|third|chained", string.Join("|", calls.ToArray()), "completions");
}

// A game whose loop owns the thread: attach, then pump and dispatch once a frame. A playback
// that runs out ends on the player's thread; the game hears it inside its own frame.
static void HostFrameLoop(string[] args) {
    string amr = args[0];
    int main = Thread.CurrentThread.ManagedThreadId;
    Check(TalvorIOS.Host.Attach(), "attached");
    Check(!TalvorIOS.Host.Attach(), "a second attach is refused");
    Check(TalvorIOS.Host.WakeFd >= 0, "a wake descriptor");
    var calls = new List<string>();
    bool inFrame = false;
    Check(TalvorIOS.AudioPlayer.Play(amr, () => calls.Add(
              "done" + (Thread.CurrentThread.ManagedThreadId == main ? " main" : " other") +
              (inFrame ? " in frame" : ""))), "playback began");
    var clock = System.Diagnostics.Stopwatch.StartNew();
    while (calls.Count == 0 && clock.Elapsed < TimeSpan.FromSeconds(20)) {
        inFrame = true;
        int next = TalvorIOS.Host.Pump();
        TalvorIOS.DispatchPending();
        inFrame = false;
        Check(next >= -1, "the pump says when to come back");
        Thread.Sleep(16);  // the rest of a 60 Hz frame
    }
    Equal("done main in frame", string.Join("|", calls.ToArray()), "completion inside the frame");

    int offThread = 0;
    var other = new Thread(() => offThread = TalvorIOS.Host.Pump());
    other.Start();
    other.Join();
    Equal(-1, offThread, "pumping off the attaching thread does nothing");
    TalvorIOS.Host.Detach();
    Equal(-1, TalvorIOS.Host.Pump(), "nothing to pump after detach");
    Check(TalvorIOS.Host.Attach(), "attached again after a detach");
    TalvorIOS.Host.Detach();
}

// Runs an X tool to its end; its standard output.
static string Tool(string name, string arguments) {
    var start = new System.Diagnostics.ProcessStartInfo(name, arguments) {
        UseShellExecute = false, RedirectStandardOutput = true, RedirectStandardError = true
    };
    using (var tool = System.Diagnostics.Process.Start(start)) {
        string output = tool.StandardOutput.ReadToEnd();
        tool.WaitForExit(5000);
        return output.Trim();
    }
}

// The first visible window whose title matches, polled for at most three seconds; "" when none.
static string AwaitWindow(string pattern) {
    for (int i = 0; i < 150; ++i) {
        string ids = Tool("xdotool", "search --onlyvisible --name '" + pattern + "'");
        if (ids != "") return ids.Split('\n')[0].Trim();
        Thread.Sleep(20);
    }
    return "";
}

// On a desktop (run under Xvfb): a C# game with a 60 Hz loop on its main thread, its window an
// xmessage, shows a confirmation that a pointer click answers; the answer comes in its frame.
static void HostDesktopDialog(string[] args) {
    int main = Thread.CurrentThread.ManagedThreadId;
    var engine = System.Diagnostics.Process.Start(new System.Diagnostics.ProcessStartInfo(
        "xmessage", "-name Engine -title Engine -geometry 400x300+300+200 engine") {
        UseShellExecute = false
    });
    try {
        string engineId = AwaitWindow("^Engine$");
        Check(engineId != "", "the engine's window appeared");
        Check(TalvorIOS.Host.Attach(), "attached");
        TalvorIOS.Host.SetNativeWindow(ulong.Parse(engineId));
        var calls = new List<string>();
        bool inFrame = false;
        Action<string> heard = what => calls.Add(
            what + (Thread.CurrentThread.ManagedThreadId == main ? " main" : " other") +
            (inFrame ? " in frame" : ""));
        TalvorIOS.DialogManager.ShowConfirm("Leave?", "The match goes on.", "Leave",
                                            () => heard("confirm"), "Stay", () => heard("cancel"));
        string transient = "";
        var person = new Thread(() => {
            string dialog = AwaitWindow("^Leave\\?$");
            if (dialog == "") return;
            transient = Tool("xprop", "-id " + dialog + " WM_TRANSIENT_FOR");
            var place = new Dictionary<string, int>();
            foreach (string line in Tool("xdotool", "getwindowgeometry --shell " + dialog).Split('\n')) {
                string[] kv = line.Split('=');
                if (kv.Length == 2) place[kv[0]] = int.Parse(kv[1]);
            }
            Tool("xdotool", string.Format("mousemove --sync {0} {1} click 1",
                                          place["X"] + place["WIDTH"] / 4,
                                          place["Y"] + place["HEIGHT"] - 16));
        });
        person.Start();
        var clock = System.Diagnostics.Stopwatch.StartNew();
        while (calls.Count == 0 && clock.Elapsed < TimeSpan.FromSeconds(15)) {
            inFrame = true;
            TalvorIOS.Host.Pump();
            TalvorIOS.DispatchPending();
            inFrame = false;
            Thread.Sleep(16);
        }
        person.Join();
        Check(transient.Contains("0x" + ulong.Parse(engineId).ToString("x")),
              "the dialog stands by the engine's window: " + transient);
        Equal("cancel main in frame", string.Join("|", calls.ToArray()), "only cancel, in a frame");
        TalvorIOS.Host.Detach();
    } finally {
        if (!engine.HasExited) engine.Kill();
        engine.WaitForExit(5000);
    }
}

// ---------------------------------------------------------------------------------------
// A scripting domain that unloads (an editor script reload) takes its functions back from
// the plugin, which would otherwise call into unloaded code.
sealed class Subscriber : MarshalByRefObject {
    public void Subscribe() {
        TalvorIOS.ChannelAgent.Initialised += ok => Console.WriteLine("unloaded domain called");
        TalvorIOS.ChannelAgent.ReserveEvent += json => Console.WriteLine("unloaded domain called");
        TalvorIOS.NetworkStateChanged += (state, name) => {};
    }
}

static void DomainUnload(string[] args) {
    AppDomain scripts =
        AppDomain.CreateDomain("scripts", null, AppDomain.CurrentDomain.SetupInformation);
    var subscriber = (Subscriber)scripts.CreateInstanceAndUnwrap(
        typeof(Subscriber).Assembly.FullName, typeof(Subscriber).FullName);
    subscriber.Subscribe();
    AppDomain.Unload(scripts);

    // The slots are empty: these raise nothing, and nothing crashes.
    TalvorIOS.Native.TalvorIOS_ChannelAgent_Init();
    TalvorIOS.Native.TalvorIOS_ChannelAgent_Reserve(
        Encoding.UTF8.GetBytes("{\"y_type\":\"y_isBindPhone\"}\0"));

    // This domain's own handlers register afresh.
    int inits = 0;
    TalvorIOS.ChannelAgent.Initialised += ok => ++inits;
    TalvorIOS.ChannelAgent.Init();
    Equal(1, inits, "init events in the remaining domain");
}

// ---------------------------------------------------------------------------------------
// The page channel: the page (played by the test's page driver) posts and requests, the
// game answers from another thread and evaluates; everything reaches the C# handlers on the
// main thread, and the answers reach the page in order.
[DllImport("TalvorPageDriver", CallingConvention = CallingConvention.Cdecl)]
static extern void TestPage_MakeGameWindow();
[DllImport("TalvorPageDriver", CallingConvention = CallingConvention.Cdecl)]
static extern void TestPage_Pump();
[DllImport("TalvorPageDriver", CallingConvention = CallingConvention.Cdecl)]
[return:MarshalAs(UnmanagedType.I1)]
static extern bool TestPage_Load(string title);
[DllImport("TalvorPageDriver", CallingConvention = CallingConvention.Cdecl)]
[return:MarshalAs(UnmanagedType.I1)]
static extern bool TestPage_Post(string text);
[DllImport("TalvorPageDriver", CallingConvention = CallingConvention.Cdecl)]
static extern long TestPage_Request(string name, string argumentsJson);
[DllImport("TalvorPageDriver", CallingConvention = CallingConvention.Cdecl)]
[return:MarshalAs(UnmanagedType.I1)]
static extern bool TestPage_EvaluationResult(string json);
[DllImport("TalvorPageDriver", CallingConvention = CallingConvention.Cdecl)]
static extern IntPtr TestPage_Settled();

static void WebPageChannel(string[] args) {
    int main = Thread.CurrentThread.ManagedThreadId;
    var heard = new List<string>();
    Func<string>
        where = () => Thread.CurrentThread.ManagedThreadId == main ? " main" : " other";
    TestPage_MakeGameWindow();
    TalvorIOS.WebView.MessageReceived += (text, url) =>
        heard.Add("message " + text + " " + url + where());
    TalvorIOS.WebView.RequestReceived += (id, name, arguments, url) => {
        heard.Add("request " + name + " " + arguments + " " + url + where());
        bool accepted = false;
        var game = new Thread(() => accepted = TalvorIOS.WebView.Answer(id, true, "{\"gold\":5}"));
        game.Start();
        game.Join();
        Check(accepted, "the answer from another thread is accepted");
        Check(!TalvorIOS.WebView.Answer(id, true, "1"), "a second answer is refused");
    };
    TalvorIOS.WebView.Open("https://game.test/shop");
    Check(TestPage_Load("Shop"), "the page loaded");
    Check(TestPage_Post("hello 中文"), "the page posted");
    long request = TestPage_Request("buy", "[\"sword\",2]");
    Check(request > 0, "the page's request was accepted");
    long evaluation = TalvorIOS.WebView.EvaluateScript(
        "document.title",
        (result, error) => heard.Add("eval " + result + " " + (error ?? "NULL") + where()));
    Check(evaluation > request, "evaluation id");
    TestPage_Pump();
    Check(TestPage_EvaluationResult("\"Shop\""), "the page answered the evaluation");
    TestPage_Pump();
    Equal(0, TalvorIOS.DispatchPending(), "nothing waits: everything came on the main thread");
    Equal("message hello 中文 https://game.test/shop main|" +
              "request buy [\"sword\",2] https://game.test/shop main|eval \"Shop\" NULL main",
          string.Join("|", heard.ToArray()), "what the game heard");
    Equal(request + " resolved {\"gold\":5}", Marshal.PtrToStringAnsi(TestPage_Settled()),
          "what the page's promise heard");

    Equal("https://game.test", TalvorIOS.WebView.PageOrigin("https://game.test/shop?x#y"),
          "a page's origin");
    Equal("http://127.0.0.1:8080", TalvorIOS.WebView.PageOrigin("HTTP://127.0.0.1:8080/a"),
          "an origin with its port");
    Check(TalvorIOS.WebView.PageOrigin("javascript:alert(1)") == null, "no origin");
    Check(TalvorIOS.WebView.PageOrigin(null) == null, "no address");

    heard.Clear();
    TalvorIOS.WebView.Close();
    TalvorIOS.WebView.EvaluateScript(
        "document.title", (result, error) => heard.Add("eval " + (result ?? "NULL") + " " + error));
    TestPage_Pump();
    Equal("eval NULL the browser is closed", string.Join("|", heard.ToArray()), "after closing");
}
}
