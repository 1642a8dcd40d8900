// Given to every test program built for Windows: the few POSIX calls that the tests
// shared with Linux make (environment, the display's lock file), in Windows terms.
#pragma once
#ifdef _WIN32
#include <fcntl.h>

#ifndef O_CLOEXEC
#define O_CLOEXEC _O_NOINHERIT
#endif
#ifndef LOCK_EX
#define LOCK_SH 1
#define LOCK_EX 2
#define LOCK_UN 8
#endif

int setenv(const char* name, const char* value, int overwrite);
// Paths of std::filesystem are wide on Windows.
int open(const wchar_t* path, int flags, int mode);
// Whole-file locks through LockFileEx; held until unlocked or the file is closed.
int flock(int fd, int operation);
#endif
