// The least a C++ program costs to start and exit (the loader, libstdc++'s start, the exit), for
// bench/run_desktop_bench.sh: what a headless GameHost run costs beyond it is the game, the plugin
// and the platform starting, which the desktop run does on top of the toolkit's start.
#include <iostream>

int main() {
    std::cout << std::flush;
    return 0;
}
