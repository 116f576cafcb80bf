#include "components/vxmodel/CTriangleStrips.h"

#include <algorithm>
#include <limits>

namespace
{
int Relation(const VXTriangle& previous, const VXTriangle& current)
{
    if (current.a == previous.b && current.b == previous.a)
    {
        return 1;
    }
    if (current.b == previous.c && current.c == previous.b)
    {
        return 2;
    }
    return 0;
}

bool IsRealVertex(LONG index, std::uint32_t vertexCount)
{
    return index > 0 && static_cast<std::uint32_t>(index) < vertexCount;
}

void AppendTriangle(std::vector<std::int32_t>& entry, const VXTriangle& t)
{
    entry.insert(entry.end(), {t.a, t.b, t.c});
}
} // namespace

bool CTriangleStrips::Build(const CLumpArrayEx<CTopologyTriangle>& triangles, std::uint32_t vertexCount,
                            StripList& strips)
{
    strips.clear();
    const std::uint32_t count = triangles.GetSize();
    if (count <= 1)
    {
        return false;
    }
    for (std::uint32_t i = 1; i < count; ++i)
    {
        const VXTriangle& t = triangles[i].triangle;
        if (!IsRealVertex(t.a, vertexCount) || !IsRealVertex(t.b, vertexCount) ||
            !IsRealVertex(t.c, vertexCount))
        {
            return false;
        }
    }

    strips.emplace_back();
    const VXTriangle* previous = &triangles[1].triangle;
    int previousCode = 0;
    bool previousPending = true;
    bool inStrip = false;
    for (std::uint32_t i = 2; i < count; ++i)
    {
        const VXTriangle& current = triangles[i].triangle;
        const int code = Relation(*previous, current);
        bool currentPending = true;
        if (inStrip)
        {
            if (code == 0 || code == previousCode)
            {
                inStrip = false;
            }
            else
            {
                strips.back().push_back(code == 1 ? current.c : current.a);
                currentPending = false;
            }
        }
        else if (code == 2)
        {
            strips.push_back({previous->a, previous->b, previous->c, current.a});
            inStrip = true;
            currentPending = false;
        }
        else
        {
            AppendTriangle(strips.front(), *previous);
        }
        previous = &current;
        previousCode = code;
        previousPending = currentPending;
    }
    if (previousPending)
    {
        AppendTriangle(strips.front(), *previous);
    }
    return true;
}

std::int32_t CTriangleStrips::Export(const CLumpArrayEx<CTopologyTriangle>& triangles,
                                     std::uint32_t vertexCount, std::int32_t maxElems,
                                     std::int32_t* destination, std::int32_t* count)
{
    if (count != nullptr)
    {
        *count = 0;
    }
    StripList strips;
    if (!Build(triangles, vertexCount, strips))
    {
        return 0;
    }
    std::uint64_t length = strips.size() - 1;
    for (const auto& entry : strips)
    {
        length += entry.size();
    }
    if (length > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
    {
        return 0;
    }
    const auto flatLength = static_cast<std::int32_t>(length);
    if (count != nullptr)
    {
        *count = flatLength;
    }
    if (destination == nullptr || flatLength > maxElems)
    {
        return 0;
    }
    std::int32_t* out = std::copy(strips.front().begin(), strips.front().end(), destination);
    for (std::size_t s = 1; s < strips.size(); ++s)
    {
        *out++ = 0;
        out = std::copy(strips[s].begin(), strips[s].end(), out);
    }
    return flatLength;
}
