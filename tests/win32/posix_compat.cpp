/*
 * Implements three POSIX-style calls over the C runtime and Win32, reporting failure as -1.
 */
#include "posix_compat.h"

#include <io.h>

#include <cstdlib>

#include "internal.h"

int setenv(const char* name, const char* value, int overwrite)
{
    if (!overwrite && std::getenv(name))
        return 0;
    return _putenv_s(name, value) == 0 ? 0 : -1;
}

int open(const wchar_t* path, int flags, int mode)
{
    // Binary mode keeps the runtime from translating line ends.
    return _wopen(path, flags | _O_BINARY, mode);
}

int flock(int fd, int operation)
{
    const auto file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    OVERLAPPED whole = {};
    if (operation & LOCK_UN)
        return UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole) ? 0 : -1;
    // Without the fail-immediately flag, LockFileEx waits until the lock is free.
    const DWORD flags = operation & LOCK_EX ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    return LockFileEx(file, flags, 0, MAXDWORD, MAXDWORD, &whole) ? 0 : -1;
}
