// The process as POSIX has it, for the SDL implementation above: the signals that ask for
// the end, and the child process a call may fork (SDL's message box) watched so that it
// goes with the game.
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

}  // namespace plat
