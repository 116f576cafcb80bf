#include "components/vxmodel/CMarkerList.h"

#include "components/vxmodel/IArchiveStream.h"
#include "components/vxmodel/StoreMethod.h"
#include "components/vxmodel/VXModelErrors.h"

#include <algorithm>

CMarkerList::marker_type::marker_type(const marker_type& other)
    : id(other.id), x(other.x), y(other.y), z(other.z), w(1.0f), child_id(other.child_id), item(other.item)
{
}

CMarkerList::marker_type& CMarkerList::marker_type::operator=(const marker_type& other)
{
    id = other.id;
    x = other.x;
    y = other.y;
    z = other.z;
    w = 1.0f;
    child_id = other.child_id;
    item = other.item;
    return *this;
}

LONG CMarkerList::Find(LONG id) const
{
    for (std::size_t pos = 0; pos < m_markers.size(); ++pos)
    {
        if (m_markers[pos].id == id)
        {
            return static_cast<LONG>(pos);
        }
    }
    return -1;
}

bool CMarkerList::GetPosition(LONG id, std::array<float, 4>& point) const
{
    const LONG pos = Find(id);
    if (pos < 0)
    {
        point = {0.0f, 0.0f, 0.0f, 1.0f};
        return false;
    }
    const marker_type& marker = At(pos);
    point = {marker.x, marker.y, marker.z, 1.0f};
    return true;
}

bool CMarkerList::SetPosition(LONG id, const VXPoint& point)
{
    const LONG pos = Find(id);
    if (pos < 0)
    {
        return false;
    }
    marker_type& marker = m_markers[static_cast<std::size_t>(pos)];
    marker.x = point.x;
    marker.y = point.y;
    marker.z = point.z;
    marker.w = 1.0f;
    marker.child_id = -1;
    marker.item = -1;
    return true;
}

bool CMarkerList::GetLink(LONG id, LONG& childId, LONG& item) const
{
    const LONG pos = Find(id);
    if (pos < 0)
    {
        childId = -1;
        item = -1;
        return false;
    }
    childId = At(pos).child_id;
    item = At(pos).item;
    return true;
}

bool CMarkerList::IsReference(LONG pos) const
{
    return pos >= 0 && pos < Count() && At(pos).IsReference();
}

LONG CMarkerList::Append(const marker_type& marker)
{
    m_markers.push_back(marker);
    m_markers.back().id = ++m_idCounter;
    return m_idCounter;
}

LONG CMarkerList::AddPoint(const VXPoint& point)
{
    marker_type marker;
    marker.x = point.x;
    marker.y = point.y;
    marker.z = point.z;
    return Append(marker);
}

LONG CMarkerList::AddReference(const VXLink& link)
{
    marker_type marker;
    marker.child_id = link.child_id;
    marker.item = link.item;
    return Append(marker);
}

bool CMarkerList::RemoveAt(LONG pos)
{
    if (pos < 0 || pos >= Count())
    {
        return false;
    }
    m_markers.erase(m_markers.begin() + pos);
    return true;
}

namespace
{

HRESULT Traced(HRESULT hr)
{
    return FAILED(hr) ? CStoreMethod::Fail(hr) : hr;
}

} // namespace

HRESULT CMarkerList::Write(IArchiveStream* stream) const
{
    const LONG count = Count();
    HRESULT hr = stream->put_Size(kHeaderBytes + kMarkerBytes * count);
    const LONG header[] = {-kVersion, count, m_idCounter};
    if (SUCCEEDED(hr))
    {
        hr = stream->put_Long(3, header);
    }
    for (std::size_t pos = 0; SUCCEEDED(hr) && pos < m_markers.size(); ++pos)
    {
        const marker_type& marker = m_markers[pos];
        const float point[] = {marker.x, marker.y, marker.z};
        const LONG link[] = {marker.child_id, marker.item};
        hr = stream->put_Long(1, &marker.id);
        if (SUCCEEDED(hr))
        {
            hr = stream->put_Float(3, point);
        }
        if (SUCCEEDED(hr))
        {
            hr = stream->put_Long(2, link);
        }
    }
    return Traced(hr);
}

HRESULT CMarkerList::Read(IArchiveStream* stream)
{
    // The count comes from the file and is not trusted: markers are taken one by one as the stream
    // holds them, so a count beyond the stream's end costs no more memory than the stream's bytes.
    m_markers.clear();
    LONG first = 0;
    HRESULT hr = stream->get_Long(1, &first);
    if (FAILED(hr))
    {
        return Traced(hr);
    }
    bool withLink = false;
    LONG count = first;
    if (first < 0)
    {
        withLink = first < -1; // version 2 and every later tag read like it
        hr = stream->get_Long(1, &count);
    }
    LONG idCounter = 0;
    if (SUCCEEDED(hr))
    {
        hr = stream->get_Long(1, &idCounter);
    }
    if (FAILED(hr))
    {
        return Traced(hr);
    }
    m_idCounter = idCounter;
    if (count < 0)
    {
        return Traced(vxErrorUnsupportedFile);
    }
    m_markers.reserve(static_cast<std::size_t>(std::min<LONG>(count, kReserveLimit)));
    for (LONG pos = 0; pos < count; ++pos)
    {
        marker_type marker;
        float point[3] = {};
        LONG link[2] = {-1, -1};
        hr = stream->get_Long(1, &marker.id);
        if (SUCCEEDED(hr))
        {
            hr = stream->get_Float(3, point);
        }
        if (SUCCEEDED(hr) && withLink)
        {
            hr = stream->get_Long(2, link);
        }
        if (FAILED(hr))
        {
            return Traced(hr);
        }
        marker.x = point[0];
        marker.y = point[1];
        marker.z = point[2];
        marker.child_id = link[0];
        marker.item = link[1];
        m_markers.push_back(marker);
    }
    return S_OK;
}
