// What each implementation gives the shared code of platform/common: the few calls that
// differ from one system to the other, under which the shared code is written once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files.h"
#include "testing.h"
#include "text_image.h"

namespace plat {

// ---- Files -------------------------------------------------------------------------------
// At most room bytes of what comes next in the file into `into`; got is 0 at its end.
bool ReadSome(InFile_t& file, char* into, size_t room, size_t& got, std::string& error);
// Where path really lies, every link followed; empty when it cannot be found.
std::string RealPath(const std::string& path);
// The variable of the environment; empty when it is not set.
std::string Environment(const char* name);
// The folder the system keeps the player's settings in (see UserConfigFolder).
std::string SystemConfigFolder();
// Whether path is a symbolic link (on Windows, any reparse point).
bool IsLink(const std::string& path);
// "what path: " and the system's reason for the call that just failed.
std::string FailureReason(const std::string& what, const std::string& path);
// ReplaceFileText and RemoveStaleTemporaries for the file a link leads to, or path itself.
bool WriteBesideAndRename(const std::string& file, const std::string& text, std::string& error);
void RemoveStaleTemporariesOf(const std::string& file);
// Whether path begins with start, as the system compares names (Windows ignores case).
bool SamePathStart(const std::string& path, const std::string& start);

// ---- The application ---------------------------------------------------------------------
// Opens the display and the event system, once for the process; later calls do nothing.
// False, with the reason, when there is no display that shows windows.
bool OpenNativeApplication(std::string& error);
// Releases what it opened, forms still open included.
void CloseNativeApplication();
// Handles every pending event once; the system's quit message terminates the application.
void DispatchPendingEvents();
// Waits for the next event, or for a while where a signal cannot wake the wait.
void WaitForEvents();
// Faults of the window system since the last call, one line each.
std::vector<std::string> TakeWindowFaults();
// Whether a signal asked for the end (POSIX); Windows asks only through its messages.
bool EndSignalArrived();
// The system's message box for an error; blocks until it is closed or the end is asked for.
void ShowMessageBox(const std::string& title, const std::string& message);
// What the system's libraries keep for the calling thread, given back as one of the
// program's threads ends.
void EndNativeThread();
// The high-resolution counter, and its ticks a second.
uint64_t CounterTicks();
uint64_t CounterFrequency();

// What the shared code gives the implementations: the window system's faults handed over
// (their own waiting loops call it), and the save before an end that cannot wait
// (AppSetSuddenEndSave), which also flushes standard error.
void ReportWindowFaults();
void SaveBeforeSuddenEnd();

// ---- GL surface ----------------------------------------------------------------------------
// Whether the tests asked that step of the set-up to fail (SimulateGlFault).
bool GlFaultSimulated(GlFault step);

// ---- Forms -------------------------------------------------------------------------------
struct Form;
// The form's image; empty on GL forms.
TextImage FormImage(const Form* form);

}  // namespace plat
