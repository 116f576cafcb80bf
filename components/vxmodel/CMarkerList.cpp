#include "components/vxmodel/CMarkerList.h"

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
