#pragma once

#include "compat/com/IUnknown.h"

// Describes a user-defined record carried in a VT_RECORD variant or a
// SAFEARRAY of records. Records here are plain data, copied byte for byte.
class ORVELLE_API IRecordInfo : public IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("0000002F-0000-0000-C000-000000000046");

    // Sets a record's memory to its initial (zero) state.
    virtual HRESULT RecordInit(void* record) = 0;
    // Frees what a record owns and leaves it zeroed.
    virtual HRESULT RecordClear(void* record) = 0;
    virtual HRESULT RecordCopy(void* existing, void* copy) = 0;
    virtual HRESULT GetGuid(GUID* guid) = 0;
    virtual HRESULT GetName(BSTR* name) = 0;
    virtual HRESULT GetSize(ULONG* size) = 0;
    virtual BOOL IsMatchingType(IRecordInfo* other) = 0;
    // A new zeroed record, null when out of memory; freed by RecordDestroy.
    virtual void* RecordCreate() = 0;
    virtual HRESULT RecordCreateCopy(void* source, void** copy) = 0;
    virtual HRESULT RecordDestroy(void* record) = 0;

protected:
    ~IRecordInfo() = default;
};

inline constexpr const IID& IID_IRecordInfo = IRecordInfo::Iid;

// Record information for a plain-data record of `size` bytes, identified by
// its GUID and name (the record's type name, such as "VXScannerInfo").
ORVELLE_API HRESULT CreatePlainRecordInfo(REFGUID guid, const OLECHAR* name, ULONG size, IRecordInfo** info);
