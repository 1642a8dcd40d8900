// The operator's request to end the server: SIGTERM or Ctrl+C (SIGINT) on Linux, the
// console's control events on Windows. The step loop looks at it between waits; a signal
// also cuts a wait for datagrams short. On Linux a closed standard output (SIGPIPE) does
// not end the server.
#pragma once

// Needs nothing set up before it: Linux calls it as the program is loaded
// (Zandor_svstart.cpp), Windows in main once the command line is read.
void CatchStopRequests();
bool StopRequested();
