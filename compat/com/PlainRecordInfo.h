#pragma once

#include "compat/com/ComMap.h"
#include "compat/com/ComObjectRoot.h"
#include "compat/com/IRecordInfo.h"

#include <string>

// Record information for plain-data records (no pointers inside): records
// are zeroed to initialise and clear, and copied byte for byte.
class CPlainRecordInfo : public CComObjectRoot, public IRecordInfo
{
public:
    using ComMap = CComMap<ComEntry<IRecordInfo>>;

    void Init(REFGUID guid, std::u16string name, ULONG size);

    HRESULT RecordInit(void* record) override;
    HRESULT RecordClear(void* record) override;
    HRESULT RecordCopy(void* existing, void* copy) override;
    HRESULT GetGuid(GUID* guid) override;
    HRESULT GetName(BSTR* name) override;
    HRESULT GetSize(ULONG* size) override;
    BOOL IsMatchingType(IRecordInfo* other) override;
    void* RecordCreate() override;
    HRESULT RecordCreateCopy(void* source, void** copy) override;
    HRESULT RecordDestroy(void* record) override;

private:
    GUID m_guid{};
    std::u16string m_name;
    ULONG m_size = 0;
};
