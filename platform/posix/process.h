// The process as POSIX has it, for the SDL implementation above: the signals that ask for
// the end, the child process a call may fork (SDL's message box) watched so that it goes
// with the game, and the libraries it has loaded kept loaded.
#pragma once

namespace plat {

// From the first call on, for the rest of the process: the signals that ask for the end only
// set a flag (EndSignalArrived, native.h), and SIGXFSZ is ignored.
void CatchEndSignals();
void ForgetEndSignal();  // a new run (the tests have several in one process)
// Between the two, a child the calling thread forks dies with the game and is killed by a
// signal to end; after such a signal the child ends at once.
void BeginWatchedChild();
void EndWatchedChild();
// Keeps every library loaded now in memory until the process ends. SDL unloads the GL
// library and the display's driver when the last GL window or the video system goes; the
// driver does not come back cleanly from that in a process that opens the display again
// (the tests), and what it leaves behind is then reported by the leak checker without a name.
void PinLoadedLibraries();

}  // namespace plat
