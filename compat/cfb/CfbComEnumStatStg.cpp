#include "compat/cfb/CfbComEnumStatStg.h"

#include "compat/com/ComApi.h"
#include "compat/com/ComObject.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace
{
FILETIME ToFileTime(std::uint64_t time)
{
    return FILETIME{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
}
} // namespace

HRESULT CCfbComEnumStatStg::Make(std::vector<SCfbStat> elements, std::size_t position, IEnumSTATSTG** object)
{
    *object = nullptr;
    CComObject<CCfbComEnumStatStg>* created = nullptr;
    const HRESULT hr = CComObject<CCfbComEnumStatStg>::CreateInstance(&created);
    if (FAILED(hr))
    {
        return hr;
    }
    created->m_elements = std::move(elements);
    created->m_position = position;
    created->AddRef();
    *object = created;
    return S_OK;
}

HRESULT CCfbComEnumStatStg::ToStatStg(const SCfbStat& element, DWORD flags, STATSTG& stat)
{
    stat = STATSTG{};
    if ((flags & STATFLAG_NONAME) == 0)
    {
        const std::size_t bytes = (element.name.size() + 1) * sizeof(OLECHAR);
        stat.pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (stat.pwcsName == nullptr)
        {
            return STG_E_INSUFFICIENTMEMORY;
        }
        std::copy(element.name.begin(), element.name.end(), stat.pwcsName);
        stat.pwcsName[element.name.size()] = u'\0';
    }
    stat.type = element.type;
    stat.cbSize = element.size;
    stat.mtime = ToFileTime(element.modifiedTime);
    stat.ctime = ToFileTime(element.creationTime);
    std::memcpy(&stat.clsid, element.clsid.data(), sizeof stat.clsid);
    stat.grfStateBits = element.stateBits;
    return S_OK;
}

HRESULT CCfbComEnumStatStg::Next(ULONG count, STATSTG* elements, ULONG* fetched)
{
    if (elements == nullptr || (fetched == nullptr && count != 1))
    {
        return STG_E_INVALIDPOINTER;
    }
    std::lock_guard guard(ObjectLock());
    ULONG done = 0;
    while (done < count && m_position < m_elements.size())
    {
        const HRESULT hr = ToStatStg(m_elements[m_position], STATFLAG_DEFAULT, elements[done]);
        if (FAILED(hr))
        {
            for (ULONG i = 0; i < done; ++i)
            {
                CoTaskMemFree(elements[i].pwcsName);
                elements[i].pwcsName = nullptr;
            }
            if (fetched != nullptr)
            {
                *fetched = 0;
            }
            return hr;
        }
        ++done;
        ++m_position;
    }
    if (fetched != nullptr)
    {
        *fetched = done;
    }
    return done == count ? S_OK : S_FALSE;
}

HRESULT CCfbComEnumStatStg::Skip(ULONG count)
{
    std::lock_guard guard(ObjectLock());
    const std::size_t left = m_elements.size() - m_position;
    m_position += std::min<std::size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
}

HRESULT CCfbComEnumStatStg::Reset()
{
    std::lock_guard guard(ObjectLock());
    m_position = 0;
    return S_OK;
}

HRESULT CCfbComEnumStatStg::Clone(IEnumSTATSTG** copy)
{
    if (copy == nullptr)
    {
        return STG_E_INVALIDPOINTER;
    }
    std::lock_guard guard(ObjectLock());
    return Make(m_elements, m_position, copy);
}
