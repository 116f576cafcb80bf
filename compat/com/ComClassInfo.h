#pragma once

#include "compat/Export.h"
#include "compat/com/ComTypes.h"
#include "compat/com/Guid.h"
#include "compat/com/HResult.h"

#include <cstddef>

// One creatable class of a server: the row of its class table, which is
// both what DllGetClassObject serves and what DllRegisterServer writes.
struct CComClassInfo
{
    const CLSID* clsid;
    // Makes the class's class factory and asks it for `iid`.
    HRESULT (*createFactory)(REFIID iid, void** factory);
    // "Library.Class.Version"; the version-independent ProgID drops the last
    // dot and number. Null: the class has no ProgID.
    const char* progId;
    // Null: the ProgID's middle part followed by " Class" ("Model Class").
    const char* description;
    // Registry data only ("Free", "Both", "Apartment"); objects are
    // free-threaded whatever it says.
    const char* threadingModel;
    // Writes the empty "Programmable" key.
    bool programmable;
    // Written as the "TypeLib" key when set.
    const GUID* typeLibrary;
    // Registered as implemented categories of the class.
    const CATID* categories;
    std::size_t categoryCount;
};

// Registration of one class, as DllRegisterServer writes it into the class
// hive (HKEY_CLASSES_ROOT), in one change of the hive:
// - <ProgID> = description, with <ProgID>\CLSID = {clsid};
// - <version-independent ProgID> = description, with \CLSID and \CurVer;
// - CLSID\{clsid} (replaced whole) = description, with ProgID,
//   VersionIndependentProgID, Programmable (when asked), InprocServer32 =
//   the library's path and its value ThreadingModel, TypeLib (when given) and
//   Implemented Categories\{catid} for each category.
// GUIDs are written in lower case inside braces. STRSAFE_E_INSUFFICIENT_BUFFER
// for a path longer than the system's path limit, registry failures as
// HRESULTs made from their error numbers.
ORVELLE_API HRESULT ComRegisterClass(const CComClassInfo& info, const char* modulePath);
// Removes the class's CLSID key with everything below it, and the ProgID keys
// with their CLSID and CurVer keys; a ProgID key that still holds other keys
// stays. The "CLSID" key itself always stays.
ORVELLE_API HRESULT ComUnregisterClass(const CComClassInfo& info);
