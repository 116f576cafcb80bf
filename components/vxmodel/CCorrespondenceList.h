#pragma once

#include "compat/com/ComTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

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
class CCorrespondenceList
{
public:
    // Removes every record and gives the list's memory back.
    void Clear();

    std::int32_t m_leading = 0;
    std::vector<VXCorrespondence> m_items;
};
