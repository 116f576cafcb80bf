#pragma once

#include "compat/Export.h"
#include "compat/com/ComTypes.h"
#include "compat/com/Guid.h"
#include "compat/com/HResult.h"

#include <cstddef>

class IUnknown;
class IErrorInfo;
class ICreateErrorInfo;

// The process-wide COM runtime. It lives in one shared library
// (libcompat_com_runtime.so) so that every module of the process shares one
// error-information slot per thread, one Global Interface Table and one table
// of loaded servers.

// --- Threads -----------------------------------------------------------------
// Bookkeeping only: every object is free-threaded and no call needs it.
// The first call on a thread gives S_OK, further calls with the same kind
// S_FALSE, a call with the other kind RPC_E_CHANGED_MODE (not counted).
// Each successful call is balanced by one CoUninitialize.
ORVELLE_API HRESULT CoInitialize(void* reserved);
ORVELLE_API HRESULT CoInitializeEx(void* reserved, DWORD flags);
ORVELLE_API void CoUninitialize();
ORVELLE_API HRESULT OleInitialize(void* reserved);
ORVELLE_API void OleUninitialize();

enum APTTYPE : int
{
    APTTYPE_STA = 0,
    APTTYPE_MTA = 1,
};
// The calling thread's kind; CO_E_NOTINITIALIZED when it has not initialised.
ORVELLE_API HRESULT CoGetApartmentType(APTTYPE* type);

// --- Memory handed across interfaces --------------------------------------------
ORVELLE_API void* CoTaskMemAlloc(std::size_t size);
ORVELLE_API void* CoTaskMemRealloc(void* block, std::size_t size);
ORVELLE_API void CoTaskMemFree(void* block);

// --- Classes ----------------------------------------------------------------------
// Finds the class's server through the class hive
// (HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32, default value: the
// library's absolute path), loads it once and asks its DllGetClassObject.
// Failures: E_POINTER (null out-pointer), REGDB_E_CLASSNOTREG (not
// registered, or no in-process server asked for), CO_E_DLLNOTFOUND (empty or
// relative library path), 0x8007007E (library missing), 0x800700C1 (library
// that does not load), CO_E_ERRORINDLL (no DllGetClassObject), or what the
// library answers (CLASS_E_CLASSNOTAVAILABLE, E_NOINTERFACE, ...).
ORVELLE_API HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID iid,
                                     void** object);
ORVELLE_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                                     void** object);
// Unloads the servers whose DllCanUnloadNow has said S_OK, on this call and
// on an earlier one at least `delayMs` ago (0: at once). A library is never
// unloaded while a class object is being fetched from it.
ORVELLE_API void CoFreeUnusedLibrariesEx(DWORD delayMs, DWORD reserved);
// As CoFreeUnusedLibrariesEx with a delay of ten minutes, which leaves a
// server's last Release time to return into the library.
ORVELLE_API void CoFreeUnusedLibraries();
// Objects run as soon as they exist; kept for callers that ask.
ORVELLE_API HRESULT OleRun(IUnknown* object);

// Loads a server library and runs its DllRegisterServer or
// DllUnregisterServer (what regsvr32 did), then lets it go again.
ORVELLE_API HRESULT ComRegisterServerLibrary(const char* path);
ORVELLE_API HRESULT ComUnregisterServerLibrary(const char* path);

// --- Names ----------------------------------------------------------------------
// The class's ProgID (HKEY_CLASSES_ROOT\CLSID\{clsid}\ProgID) in memory from
// CoTaskMemAlloc; REGDB_E_CLASSNOTREG when there is none.
ORVELLE_API HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId);
// The class of a ProgID (HKEY_CLASSES_ROOT\<ProgID>\CLSID); CO_E_CLASSSTRING
// when it is not registered.
ORVELLE_API HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
// A braced GUID text, or a registered ProgID.
ORVELLE_API HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);
ORVELLE_API HRESULT IIDFromString(LPCOLESTR text, IID* iid);
// Writes the braced text (38 units and a zero); returns the units written
// including the zero, or 0 when `size` is too small.
ORVELLE_API int StringFromGUID2(REFGUID guid, LPOLESTR text, int size);
ORVELLE_API HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text);
ORVELLE_API HRESULT StringFromIID(REFIID iid, LPOLESTR* text);

// --- Error information ----------------------------------------------------------
ORVELLE_API HRESULT CreateErrorInfo(ICreateErrorInfo** info);
// Replaces the calling thread's error information (null clears it).
ORVELLE_API HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
// Takes the calling thread's error information (S_FALSE and null when there
// is none); the thread's slot is empty afterwards.
ORVELLE_API HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);
// Sets the thread's error information for a failure of a class: source = the
// class's registered ProgID (none without one), description = `description`
// or "Unknown Error" when it is null or empty, GUID = `iid`. Returns `hr`.
ORVELLE_API HRESULT ReportError(REFCLSID clsid, LPCOLESTR description, REFIID iid, HRESULT hr);

// Throws _com_error for `hr`. The Ex form first takes the description from
// the thread's error information when `object` says (ISupportErrorInfo) that
// it reports errors of `iid`.
[[noreturn]] ORVELLE_API void _com_issue_error(HRESULT hr);
[[noreturn]] ORVELLE_API void _com_issue_errorex(HRESULT hr, IUnknown* object, REFIID iid);
