#pragma once

#include "components/vxmodel/CDataTopology.h"
#include "components/vxmodel/CLumpArrayEx.h"

#include <cstdint>
#include <vector>

// Triangle strips of the loaded mesh, found in the order the triangles already have: a triangle
// joins the one before it when it shares that triangle's b-c edge (code 2) or a-b edge (code 1),
// and a strip goes on while the codes alternate. Entry 0 of a strip list holds the triangles of no
// strip, three indices each; every further entry is a strip: its first triangle, then one vertex
// for each further triangle. Triangle 0 of the array is the placeholder and is skipped.
class CTriangleStrips
{
public:
    using StripList = std::vector<std::vector<std::int32_t>>;

    // Fills `strips` (emptied first). False, with `strips` empty, when the array holds no real
    // triangle or a triangle names the placeholder vertex or one at or past `vertexCount`.
    static bool Build(const CLumpArrayEx<CTopologyTriangle>& triangles, std::uint32_t vertexCount,
                      StripList& strips);

    // The flat form: entry 0's indices, then a 0 and the indices of each strip. `*count` (when
    // given) gets its length, or 0 when nothing was built. Writes it to `destination` and returns
    // the length when it fits in `maxElems`; otherwise writes nothing and returns 0.
    static std::int32_t Export(const CLumpArrayEx<CTopologyTriangle>& triangles, std::uint32_t vertexCount,
                               std::int32_t maxElems, std::int32_t* destination, std::int32_t* count);
};
