// The few names of Unity's API that the examples use, so that the test build compiles them
// without Unity; a game compiles them against Unity's own.
namespace UnityEngine {
    public class MonoBehaviour {}
    public static class Debug {
        public static void Log(object message) { System.Console.WriteLine(message); }
    }
    public static class Application {
        public static void Quit() {}
    }
    public static class JsonUtility {
        public static T FromJson<T>(string json) { return default(T); }
    }
}
