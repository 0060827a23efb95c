// The test kit's C# flow once per process, attach to detach (samples/testing-csharp/GameFlow.cs):
// prints the transcript on standard output and, on standard error, the processor time the flow
// took after the runtime had started ("cpu-ms N"). bench/run_kit_bench.sh runs it 100 times.
using System;
using System.Runtime.InteropServices;

public static class KitFlowBench {
    // The process's processor time to the nanosecond (Process.TotalProcessorTime counts in the
    // kernel's 10 ms ticks).
    [StructLayout(LayoutKind.Sequential)]
    struct Timespec {
        public long Seconds;
        public long Nanoseconds;
    }

    [DllImport("libc.so.6", EntryPoint = "clock_gettime")]
    static extern int ClockGetTime(int clock, out Timespec time);

    static double CpuMilliseconds() {
        Timespec t;
        ClockGetTime(2 /* CLOCK_PROCESS_CPUTIME_ID */, out t);
        return t.Seconds * 1e3 + t.Nanoseconds / 1e6;
    }

    public static int Main(string[] args) {
        CpuMilliseconds();  // bound before the clock starts
        double before = CpuMilliseconds();
        var transcript = GameFlow.Run(args[0]);
        double after = CpuMilliseconds();
        foreach (string line in transcript)
            Console.WriteLine(line);
        Console.Error.WriteLine("cpu-ms {0:F1}", after - before);
        return 0;
    }
}
