// The few names of Unity's API that Shell.cs uses, so that the test build compiles it without
// Unity; a game compiles Shell.cs against Unity's own.
namespace UnityEngine {
    public class MonoBehaviour {}
    public static class Debug {
        public static void Log(object message) { System.Console.WriteLine(message); }
    }
    public static class Application {
        public static void Quit() {}
    }
}
