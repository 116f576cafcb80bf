#include "components/vxmodel/CChildGuidMap.h"

#include "components/vxmodel/IArchiveStream.h"
#include "components/vxmodel/StoreMethod.h"
#include "components/vxmodel/VXModelErrors.h"

#include <algorithm>
#include <array>
#include <cstring>

LONG CChildGuidMap::FindGUID(const std::string& guid) const
{
    auto found =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const SEntry& e) { return e.guid == guid; });
    return found == m_entries.end() ? -1 : static_cast<LONG>(found - m_entries.begin());
}

LONG CChildGuidMap::FindID(LONG childId) const
{
    auto found = std::find_if(m_entries.begin(), m_entries.end(),
                              [&](const SEntry& e) { return e.childId == childId; });
    return found == m_entries.end() ? -1 : static_cast<LONG>(found - m_entries.begin());
}

bool CChildGuidMap::GetGUID(LONG childId, std::string& guid) const
{
    const LONG pos = FindID(childId);
    if (pos < 0)
    {
        guid = "undefined guid";
        return false;
    }
    guid = m_entries[static_cast<std::size_t>(pos)].guid;
    return true;
}

LONG CChildGuidMap::GetOrAddID(const std::string& guid, bool& added)
{
    added = false;
    const LONG pos = FindGUID(guid);
    if (pos >= 0)
    {
        return m_entries[static_cast<std::size_t>(pos)].childId;
    }
    m_entries.push_back({m_nextChildId + 1, guid});
    ++m_nextChildId;
    added = true;
    return m_nextChildId;
}

bool CChildGuidMap::ReplaceGUID(const std::string& oldGuid, const std::string& newGuid)
{
    const LONG pos = FindGUID(oldGuid);
    if (pos < 0)
    {
        return false;
    }
    m_entries[static_cast<std::size_t>(pos)].guid = newGuid;
    return true;
}

HRESULT CChildGuidMap::Write(IArchiveStream* stream) const
{
    const LONG count = static_cast<LONG>(m_entries.size());
    const LONG header[2] = {count, m_nextChildId};
    HRESULT hr = stream->put_Size(kHeaderBytes + kEntryBytes * count);
    if (SUCCEEDED(hr))
    {
        hr = stream->put_Long(2, header);
    }
    for (std::size_t i = 0; SUCCEEDED(hr) && i < m_entries.size(); ++i)
    {
        std::array<char, kGuidBytes> text{};
        std::memcpy(text.data(), m_entries[i].guid.data(),
                    std::min<std::size_t>(m_entries[i].guid.size(), kGuidBytes));
        hr = stream->put_Long(1, &m_entries[i].childId);
        if (SUCCEEDED(hr))
        {
            hr = stream->WriteData(text.data(), kGuidBytes);
        }
    }
    return FAILED(hr) ? CStoreMethod::Fail(hr) : S_OK;
}

HRESULT CChildGuidMap::Read(IArchiveStream* stream)
{
    LONG header[2] = {};
    HRESULT hr = stream->get_Long(2, header);
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(hr);
    }
    if (header[0] < 0)
    {
        return CStoreMethod::Fail(vxErrorUnsupportedFile);
    }
    m_nextChildId = header[1];
    for (LONG i = 0; i < header[0]; ++i)
    {
        SEntry entry;
        std::array<char, kGuidBytes> text{};
        hr = stream->get_Long(1, &entry.childId);
        if (SUCCEEDED(hr))
        {
            hr = stream->ReadData(text.data(), kGuidBytes);
        }
        if (FAILED(hr))
        {
            return CStoreMethod::Fail(hr);
        }
        entry.guid.assign(text.data(), std::find(text.begin(), text.end(), '\0'));
        m_nextChildId = std::max(m_nextChildId, entry.childId);
        if (static_cast<std::size_t>(i) < m_entries.size())
        {
            m_entries[static_cast<std::size_t>(i)] = std::move(entry);
        }
        else
        {
            m_entries.push_back(std::move(entry));
        }
    }
    m_entries.resize(static_cast<std::size_t>(header[0]));
    return S_OK;
}
