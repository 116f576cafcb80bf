#include "components/vxmodel/CScan.h"

#include "framework/scan_framework/scanappframework/MatrixContour.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

// The outlines of a scan's mesh as loops of look-up cells: the outer edge and the edge of every hole,
// traced on the vertex look-up table's edge counts.

namespace
{
// A diagonal step of an outline across a quad that holds no triangle does not follow a mesh edge: a
// corner of the quad that holds a vertex is put between the two cells. Which corner is tried first
// alternates with the step's position, so that a staircase keeps to one side.
std::vector<CMatrixContourStep> RouteDiagonals(const std::vector<CMatrixContourStep>& loop,
                                               const CMatrix<int, 1, 0>& vertices,
                                               const CMatrix<int, 2, 0>& quads)
{
    std::vector<CMatrixContourStep> routed;
    if (loop.empty())
    {
        return routed;
    }
    const auto holdsVertex = [&](std::int32_t x, std::int32_t y)
    {
        return x >= 0 && y >= 0 && x < vertices.GetWidth() && y < vertices.GetHeight() &&
               vertices.GetAt(x, y, 0) >= 1;
    };
    const auto holdsTriangle = [&](std::int32_t x, std::int32_t y)
    {
        return x >= 0 && y >= 0 && x < quads.GetWidth() && y < quads.GetHeight() &&
               (quads.GetAt(x, y, 0) >= 1 || quads.GetAt(x, y, 1) >= 1);
    };
    routed.push_back(loop.front());
    for (std::size_t j = 1; j < loop.size(); ++j)
    {
        const CMatrixContourStep& p = loop[j - 1];
        const CMatrixContourStep& c = loop[j];
        if (std::abs(c.x - p.x) + std::abs(c.y - p.y) == 2 &&
            !holdsTriangle(std::min(c.x, p.x), std::min(c.y, p.y)))
        {
            CMatrixContourStep corners[2] = {{p.x, c.y, 0}, {c.x, p.y, 0}};
            if (j % 2 == 0)
            {
                std::swap(corners[0], corners[1]);
            }
            for (const CMatrixContourStep& corner : corners)
            {
                if (holdsVertex(corner.x, corner.y))
                {
                    routed.push_back(corner);
                    break;
                }
            }
        }
        routed.push_back(c);
    }
    return routed;
}
} // namespace

HRESULT CScan::GetBoundariesM(LONG maxElems, VXMatrixPixel* pBoundaries, LONG* pnElems)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::GetBoundariesM [maxElems = %d]", static_cast<int>(maxElems));
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pBoundaries == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::GetBoundariesM (pBoundaries)");
            }
            if (pnElems == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::GetBoundariesM (pnElems)");
            }
            const HRESULT loaded = LoadTopology(1);
            if (FAILED(loaded))
            {
                return CStoreMethod::Fail(*this, loaded);
            }
            *pnElems = 0;
            auto& cells = m_dataVertexLUT.m_cells;
            std::vector<CMatrixContour> loops;
            bool traced = false;
            if (cells.GetWidth() > 0 && cells.GetHeight() > 0)
            {
                ComputeLookUpEdgeCounts();
                traced = cells.TraceBoundaries(loops);
            }
            if (!traced)
            {
                const HRESULT unloaded = UnloadIfLoaded(loaded);
                return FAILED(unloaded) ? unloaded : E_FAIL;
            }
            std::vector<std::vector<CMatrixContourStep>> routed;
            std::int64_t count = 0;
            for (const CMatrixContour& loop : loops)
            {
                routed.push_back(RouteDiagonals(loop.steps, cells, m_dataTriangleLUT.m_cells));
                count += static_cast<std::int64_t>(routed.back().size()) + 1;
            }
            if (count > INT32_MAX)
            {
                return E_FAIL;
            }
            *pnElems = static_cast<LONG>(count);
            trace.LogResult(u"nElems = %d", static_cast<int>(count), 1);
            if (maxElems < count)
            {
                return S_FALSE;
            }
            VXMatrixPixel* out = pBoundaries;
            for (const auto& loop : routed)
            {
                *out++ = {-1, -1};
                for (const CMatrixContourStep& cell : loop)
                {
                    *out++ = {cell.x, cell.y};
                }
            }
            return UnloadIfLoaded(loaded);
        });
}
