#pragma once

#include "compat/Export.h"
#include "compat/com/ComTypes.h"
#include "compat/com/HResult.h"

class IUnknown;
class IDispatch;
class IRecordInfo;
struct SAFEARRAY;

// Variant types, as far as the suite's contracts use them.
enum VARENUM : VARTYPE
{
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_RECORD = 36,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

struct tagBRECORD
{
    void* pvRecord;
    IRecordInfo* pRecInfo;
};

// The platform's 24-byte variant. Which member is live is named by vt; with
// VT_BYREF the member is a pointer to a value the variant does not own.
struct tagVARIANT
{
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union
    {
        LONGLONG llVal;
        ULONGLONG ullVal;
        LONG lVal;
        ULONG ulVal;
        INT intVal;
        UINT uintVal;
        BYTE bVal;
        char cVal;
        SHORT iVal;
        USHORT uiVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        DATE date;
        VARIANT_BOOL boolVal;
        SCODE scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        ULONG* pulVal;
        LONGLONG* pllVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        DATE* pdate;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        tagVARIANT* pvarVal;
        void* byref;
        tagBRECORD brecVal;
    };
};
using VARIANT = tagVARIANT;
using VARIANTARG = tagVARIANT;
static_assert(sizeof(VARIANT) == 24);

// Sets vt to VT_EMPTY.
ORVELLE_API void VariantInit(VARIANTARG* variant);
// Frees what the variant owns (BSTR, interface reference, array, record) and
// sets it to VT_EMPTY; the rest of its bytes stay as they were. By-reference
// variants own nothing.
ORVELLE_API HRESULT VariantClear(VARIANTARG* variant);
// Clears `destination`, then copies `source` deeply (new BSTR, AddRef, array
// and record copies). By-reference variants copy the reference.
ORVELLE_API HRESULT VariantCopy(VARIANTARG* destination, const VARIANTARG* source);
// As VariantCopy, but a by-reference source is copied as the value it names.
ORVELLE_API HRESULT VariantCopyInd(VARIANT* destination, const VARIANTARG* source);
// Flags of VariantChangeType, with the platform's values.
constexpr USHORT VARIANT_NOVALUEPROP = 0x01;    // objects never convert here: no effect
constexpr USHORT VARIANT_ALPHABOOL = 0x02;      // VT_BOOL to text as "True"/"False"
constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04; // there are no user locale settings: no effect
constexpr USHORT VARIANT_LOCALBOOL = 0x10;      // as VARIANT_ALPHABOOL (the one locale is English)

// Converts between the scalar types with range checks, as COM clients
// expect: DISP_E_OVERFLOW when the value does not fit, DISP_E_TYPEMISMATCH
// when no conversion exists (VT_NULL, objects, records, arrays to a scalar).
// - VT_EMPTY is 0, false, or the empty text.
// - VT_BOOL is -1 (true) or 0 as a number, and as text "-1"/"0", or
//   "True"/"False" with VARIANT_ALPHABOOL (or VARIANT_LOCALBOOL).
// - Text to a number: decimal, leading blanks allowed. Text to VT_BOOL:
//   "True"/"False" in any case (blanks around allowed), or a number, true
//   when not 0.
// Other flags are accepted and ignored. The source may be by-reference.
// `destination` may equal `source`.
ORVELLE_API HRESULT VariantChangeType(VARIANTARG* destination, const VARIANTARG* source, USHORT flags,
                                      VARTYPE type);
