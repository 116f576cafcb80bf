#pragma once

#include "compat/com/ComTypes.h"
#include "compat/com/HResult.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class IArchiveStream;

// A pair of vertices of two scans of one family, as the type library lays it out.
struct VXCorrespondence
{
    LONG scan1;
    LONG item1;
    LONG scan2;
    LONG item2;
    float weight;
    LONG state;
};
static_assert(sizeof(VXCorrespondence) == 24);
static_assert(offsetof(VXCorrespondence, weight) == 16 && offsetof(VXCorrespondence, state) == 20);

// An ordered list of correspondences: the family's duplicate vertices and its alignment pairs.
// Stored as the count followed by the records, 4 + 24 x count bytes.
class CCorrespondenceList
{
public:
    static constexpr LONG kRecordBytes = 24;

    // Removes every record and gives the list's memory back.
    void Clear();

    // Sizes the stream to the list and writes it at the stream's position.
    HRESULT Write(IArchiveStream* stream) const;
    // Replaces the list by the stream's records. The stored count is a claim: records are taken as
    // far as the stream holds them, so a count past the stream's end costs no more memory than the
    // stream's bytes. A negative count gives E_OUTOFMEMORY, a read that fails its own code; the list
    // is then as it was.
    HRESULT Read(IArchiveStream* stream);

    // Appends the positions, ascending, of the records attached to marker `marker` of element
    // `element` (on either side); returns how many were appended.
    LONG FindAttached(LONG element, LONG marker, std::vector<LONG>& positions) const;

    std::int32_t m_leading = 0;
    std::vector<VXCorrespondence> m_items;
};
