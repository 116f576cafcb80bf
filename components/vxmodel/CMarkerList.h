#pragma once

#include "compat/com/ComTypes.h"
#include "compat/com/HResult.h"

#include <array>
#include <cstdint>
#include <vector>

class IArchiveStream;

// A point of the type library: three floats in the element's own frame.
struct VXPoint
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
static_assert(sizeof(VXPoint) == 12);

// A reference to a marker of a family's child: the child's id in the family's child map and the
// marker's id in that child.
struct VXLink
{
    LONG child_id = -1;
    LONG item = -1;
};
static_assert(sizeof(VXLink) == 8);

// The markers of one element and their id counter, stored whole in the element's "Markers" stream.
// Ids are handed out by the counter and never reused: removing a marker closes the gap in the
// sequence but leaves the counter as it is, and the counter is stored with the markers.
class CMarkerList
{
public:
    struct marker_type
    {
        LONG id = 0;
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
        float w = 1.0f; // held in memory only
        LONG child_id = -1;
        LONG item = -1;

        marker_type() = default;
        marker_type(const marker_type& other);
        marker_type& operator=(const marker_type& other);

        bool IsReference() const { return child_id != -1; }
    };

    // Byte sizes of the stream's two layouts: the writer's (a version tag, then the count and the
    // counter) and the older one without the tag and without the link pair.
    static constexpr LONG kHeaderBytes = 12;
    static constexpr LONG kMarkerBytes = 24;
    static constexpr LONG kLegacyHeaderBytes = 8;
    static constexpr LONG kLegacyMarkerBytes = 16;
    static constexpr LONG kVersion = 2;

    LONG Count() const { return static_cast<LONG>(m_markers.size()); }
    LONG IdCounter() const { return m_idCounter; }
    const marker_type& At(LONG pos) const { return m_markers[static_cast<std::size_t>(pos)]; }

    // The position of the first marker with the id, or -1.
    LONG Find(LONG id) const;
    // The marker's x, y, z and w 1.0; false, with (0, 0, 0, 1), when no marker has the id.
    bool GetPosition(LONG id, std::array<float, 4>& point) const;
    // Makes the marker a point marker at the given point; false when no marker has the id.
    bool SetPosition(LONG id, const VXPoint& point);
    // The marker's link; false, with both -1, when no marker has the id.
    bool GetLink(LONG id, LONG& childId, LONG& item) const;
    // True when pos lies inside the list and its marker is a reference marker.
    bool IsReference(LONG pos) const;

    // Appends a point marker or a reference marker with the next id and returns that id.
    LONG AddPoint(const VXPoint& point);
    LONG AddReference(const VXLink& link);
    // Removes the marker at pos (the markers behind it move forward); false when pos is outside.
    bool RemoveAt(LONG pos);

    HRESULT Write(IArchiveStream* stream) const;
    HRESULT Read(IArchiveStream* stream);

private:
    // Markers a read reserves room for before it has seen them in the stream.
    static constexpr LONG kReserveLimit = 1024;

    LONG Append(const marker_type& marker);

    LONG m_idCounter = 0;
    std::vector<marker_type> m_markers;
};
