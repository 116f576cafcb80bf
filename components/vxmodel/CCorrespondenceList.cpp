#include "components/vxmodel/CCorrespondenceList.h"

#include "components/vxmodel/IArchiveStream.h"
#include "components/vxmodel/ReadCounted.h"
#include "components/vxmodel/StoreMethod.h"

#include <climits>

void CCorrespondenceList::Clear()
{
    std::vector<VXCorrespondence>().swap(m_items);
}

HRESULT CCorrespondenceList::Write(IArchiveStream* stream) const
{
    if (stream == nullptr)
    {
        return E_POINTER;
    }
    if (m_items.size() > static_cast<std::size_t>((INT32_MAX - 4) / kRecordBytes))
    {
        return E_OUTOFMEMORY;
    }
    const LONG count = static_cast<LONG>(m_items.size());
    HRESULT hr = stream->put_Size(4 + kRecordBytes * count);
    if (SUCCEEDED(hr))
    {
        hr = stream->put_Long(1, &count);
    }
    if (SUCCEEDED(hr) && count > 0)
    {
        hr = stream->WriteData(m_items.data(), kRecordBytes * count);
    }
    return hr;
}

HRESULT CCorrespondenceList::Read(IArchiveStream* stream)
{
    if (stream == nullptr)
    {
        return E_POINTER;
    }
    LONG count = 0;
    HRESULT hr = stream->get_Long(1, &count);
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(hr);
    }
    std::vector<VXCorrespondence> items;
    hr = ReadCounted(stream, count, items);
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(hr);
    }
    m_items = std::move(items);
    return S_OK;
}

LONG CCorrespondenceList::FindAttached(LONG element, LONG marker, std::vector<LONG>& positions) const
{
    LONG found = 0;
    for (std::size_t pos = 0; pos < m_items.size(); ++pos)
    {
        const VXCorrespondence& item = m_items[pos];
        if ((item.scan1 == element && item.item1 == marker) ||
            (item.scan2 == element && item.item2 == marker))
        {
            positions.push_back(static_cast<LONG>(pos));
            ++found;
        }
    }
    return found;
}
