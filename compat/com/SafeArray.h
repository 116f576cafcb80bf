#pragma once

#include "compat/Export.h"
#include "compat/com/ComTypes.h"
#include "compat/com/HResult.h"

class IRecordInfo;

struct SAFEARRAYBOUND
{
    ULONG cElements;
    LONG lLbound;
};

// An array descriptor in the platform's layout. The bounds are stored with
// the rightmost dimension first, as are the indices that the element
// functions take; one-dimensional arrays, which are all the suite uses,
// need not care.
struct SAFEARRAY
{
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};

constexpr USHORT FADF_RECORD = 0x20;
constexpr USHORT FADF_HAVEVARTYPE = 0x80;
constexpr USHORT FADF_BSTR = 0x100;
constexpr USHORT FADF_UNKNOWN = 0x200;
constexpr USHORT FADF_DISPATCH = 0x400;
constexpr USHORT FADF_VARIANT = 0x800;

// `bounds[0]` is the leftmost dimension. Elements start zeroed. Null for an
// element type that arrays do not hold, no dimensions, or no memory.
// VT_RECORD arrays need the Ex forms with the record information as extra.
ORVELLE_API SAFEARRAY* SafeArrayCreate(VARTYPE type, UINT dimensions, const SAFEARRAYBOUND* bounds);
ORVELLE_API SAFEARRAY* SafeArrayCreateEx(VARTYPE type, UINT dimensions, const SAFEARRAYBOUND* bounds,
                                         void* extra);
ORVELLE_API SAFEARRAY* SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG elements);
ORVELLE_API SAFEARRAY* SafeArrayCreateVectorEx(VARTYPE type, LONG lowerBound, ULONG elements, void* extra);
// Frees the elements (BSTRs, references, records) and the array. Null is
// accepted; a locked array gives DISP_E_ARRAYISLOCKED.
ORVELLE_API HRESULT SafeArrayDestroy(SAFEARRAY* array);
ORVELLE_API HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy);

ORVELLE_API UINT SafeArrayGetDim(SAFEARRAY* array);
ORVELLE_API UINT SafeArrayGetElemsize(SAFEARRAY* array);
// `dimension` counts from 1 (the leftmost).
ORVELLE_API HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound);
ORVELLE_API HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound);
ORVELLE_API HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* type);
ORVELLE_API HRESULT SafeArrayGetRecordInfo(SAFEARRAY* array, IRecordInfo** info);

ORVELLE_API HRESULT SafeArrayLock(SAFEARRAY* array);
ORVELLE_API HRESULT SafeArrayUnlock(SAFEARRAY* array);
// Locks the array and gives its data; pair with SafeArrayUnaccessData.
ORVELLE_API HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
ORVELLE_API HRESULT SafeArrayUnaccessData(SAFEARRAY* array);

// Element access by index (one index per dimension, rightmost first).
// Get copies the element out (a new BSTR, an added reference, a copied
// variant or record); Put copies `value` in, freeing the old element. For
// VT_BSTR, VT_UNKNOWN and VT_DISPATCH `value` is the BSTR or pointer itself,
// for every other type a pointer to the value.
ORVELLE_API HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* indices, void* value);
ORVELLE_API HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, const void* value);
ORVELLE_API HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, const LONG* indices, void** element);
