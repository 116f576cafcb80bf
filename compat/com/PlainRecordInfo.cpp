#include "compat/com/PlainRecordInfo.h"

#include "compat/com/Bstr.h"
#include "compat/com/ComObject.h"

#include <cstdlib>
#include <cstring>

void CPlainRecordInfo::Init(REFGUID guid, std::u16string name, ULONG size)
{
    m_guid = guid;
    m_name = std::move(name);
    m_size = size;
}

HRESULT CPlainRecordInfo::RecordInit(void* record)
{
    if (record == nullptr)
    {
        return E_INVALIDARG;
    }
    std::memset(record, 0, m_size);
    return S_OK;
}

HRESULT CPlainRecordInfo::RecordClear(void* record)
{
    return RecordInit(record);
}

HRESULT CPlainRecordInfo::RecordCopy(void* existing, void* copy)
{
    if (existing == nullptr || copy == nullptr)
    {
        return E_INVALIDARG;
    }
    std::memmove(copy, existing, m_size);
    return S_OK;
}

HRESULT CPlainRecordInfo::GetGuid(GUID* guid)
{
    if (guid == nullptr)
    {
        return E_INVALIDARG;
    }
    *guid = m_guid;
    return S_OK;
}

HRESULT CPlainRecordInfo::GetName(BSTR* name)
{
    if (name == nullptr)
    {
        return E_INVALIDARG;
    }
    *name = SysAllocStringLen(m_name.data(), static_cast<UINT>(m_name.size()));
    return *name != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CPlainRecordInfo::GetSize(ULONG* size)
{
    if (size == nullptr)
    {
        return E_INVALIDARG;
    }
    *size = m_size;
    return S_OK;
}

BOOL CPlainRecordInfo::IsMatchingType(IRecordInfo* other)
{
    GUID guid{};
    return other != nullptr && SUCCEEDED(other->GetGuid(&guid)) && guid == m_guid ? 1 : 0;
}

void* CPlainRecordInfo::RecordCreate()
{
    return std::calloc(1, m_size);
}

HRESULT CPlainRecordInfo::RecordCreateCopy(void* source, void** copy)
{
    if (source == nullptr || copy == nullptr)
    {
        return E_INVALIDARG;
    }
    *copy = RecordCreate();
    if (*copy == nullptr)
    {
        return E_OUTOFMEMORY;
    }
    std::memcpy(*copy, source, m_size);
    return S_OK;
}

HRESULT CPlainRecordInfo::RecordDestroy(void* record)
{
    std::free(record);
    return S_OK;
}

HRESULT CreatePlainRecordInfo(REFGUID guid, const OLECHAR* name, ULONG size, IRecordInfo** info)
{
    if (info == nullptr)
    {
        return E_POINTER;
    }
    *info = nullptr;
    if (size == 0)
    {
        return E_INVALIDARG;
    }
    CComObject<CPlainRecordInfo>* created = nullptr;
    HRESULT hr = CComObject<CPlainRecordInfo>::CreateInstance(&created);
    if (FAILED(hr))
    {
        return hr;
    }
    try
    {
        created->Init(guid, name != nullptr ? std::u16string(name) : std::u16string(), size);
    }
    catch (...)
    {
        delete created;
        return E_OUTOFMEMORY;
    }
    created->AddRef();
    *info = created;
    return S_OK;
}
