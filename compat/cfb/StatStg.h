#pragma once

#include "compat/com/ComTypes.h"
#include "compat/com/Guid.h"

// A time stamp of the structured-storage calls: 100 ns units since 1601-01-01 UTC.
struct FILETIME
{
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// What a storage reports about an element. `pwcsName` comes from CoTaskMemAlloc and is
// the caller's to free (none with STATFLAG_NONAME).
struct STATSTG
{
    LPOLESTR pwcsName;
    DWORD type;
    ULONGLONG cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

constexpr DWORD STATFLAG_DEFAULT = 0;
constexpr DWORD STATFLAG_NONAME = 1;
