// Takes the console game's commands: the built-in tour, a script, or a prompt.
#pragma once

namespace game {

// Main thread, after the launch. Runs the startup steps, then the commands chosen by the
// arguments, and ends the application when they are done:
//   (none)             the built-in tour, then exit 0 (1 if a step failed)
//   --script FILE      the commands in FILE ("-" = standard input)
//   --interactive      a prompt on standard input, until "quit" or end of input
void startShell(int argc, char** argv);

}  // namespace game
