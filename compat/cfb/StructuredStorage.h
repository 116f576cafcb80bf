#pragma once

#include "compat/cfb/IStorage.h"
#include "compat/cfb/StorageFlags.h"

// The structured-storage file calls over our compound file. Names are file-system paths as
// UTF-16; a backslash counts as a path separator.

// Formats of StgCreateStorageEx/StgOpenStorageEx: both mean a compound file here.
constexpr DWORD STGFMT_STORAGE = 0;
constexpr DWORD STGFMT_DOCFILE = 5;

// Creates a compound file (version 3, 512-byte sectors) and hands out its root as `iid`
// (IStorage). Options, a security descriptor and file attributes are not supported: they
// must be null or 0.
HRESULT StgCreateStorageEx(LPCOLESTR name, DWORD mode, DWORD format, DWORD attributes, void* options,
                           void* securityDescriptor, REFIID iid, void** object);
HRESULT StgOpenStorageEx(LPCOLESTR name, DWORD mode, DWORD format, DWORD attributes, void* options,
                         void* securityDescriptor, REFIID iid, void** object);
// S_OK for a compound file, S_FALSE for another file, STG_E_FILENOTFOUND when missing.
HRESULT StgIsStorageFile(LPCOLESTR name);
