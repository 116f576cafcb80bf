#include "components/vxmodel/CScan.h"
#include "components/vxmodel/ScanStep.h"
#include "components/vxmodel/StoreMatrixOperations.h"

#include <atomic>
#include <cstdlib>
#include <vector>

namespace
{
// The zipper warning is written once per process.
std::atomic<bool> g_warnZipper{true};
} // namespace

HRESULT CScan::_doDebur(std::uint16_t repeat, std::uint16_t orthoGap, std::uint16_t diagGap,
                        std::set<std::uint32_t>& removed)
{
    CMethodTrace trace(this, u"CScan::_doDebur");
    return RunScanStep(
        __LINE__, "Error in _doDebur()",
        [&]() -> HRESULT
        {
            CSharedTopology& topology = Topology();
            const auto& vertices = topology.GetSharedVertexLumps(false);
            const auto& triangles = topology.GetSharedTriangleLumps(false);
            const std::uint32_t vertexCount = vertices.GetSize();
            std::vector<bool> used(vertexCount, false);
            CMatrix<int, 2, 0>& triangleCells = m_dataTriangleLUT.m_cells;
            CMatrix<int, 1, 0>& vertexCells = m_dataVertexLUT.m_cells;

            RunScanStep(
                __LINE__, "Error initializing used vector",
                [&]
                {
                    for (int y = 0; y < triangleCells.GetHeight(); ++y)
                    {
                        for (int x = 0; x < triangleCells.GetWidth(); ++x)
                        {
                            for (int layer = 0; layer < 2; ++layer)
                            {
                                const int t = triangleCells.GetAt(x, y, layer);
                                if (t <= 0 || static_cast<std::uint32_t>(t) >= triangles.GetSize())
                                {
                                    continue;
                                }
                                // Corners outside the vertex array mark nothing.
                                const VXTriangle& face = triangles[static_cast<std::uint32_t>(t)].triangle;
                                for (const LONG corner : {face.c, face.b, face.a})
                                {
                                    if (corner >= 0 && static_cast<std::uint32_t>(corner) < vertexCount)
                                    {
                                        used[static_cast<std::size_t>(corner)] = true;
                                    }
                                }
                            }
                        }
                    }
                });

            const int width = vertexCells.GetWidth();
            const int height = vertexCells.GetHeight();
            CMatrix<int, 1, 0> usedCells(width, height, 0, true, 0);
            RunScanStep(__LINE__, "Error setting used_matrix items",
                        [&]
                        {
                            usedCells.Fill(0);
                            for (int y = 0; y < height; ++y)
                            {
                                for (int x = 0; x < width; ++x)
                                {
                                    const int v = vertexCells.GetAt(x, y, 0);
                                    if (v > 0 && static_cast<std::uint32_t>(v) < vertexCount &&
                                        used[static_cast<std::size_t>(v)])
                                    {
                                        usedCells.SetAt(x, y, 0, 1);
                                    }
                                }
                            }
                        });

            RunScanStep(__LINE__, "Debur Archipelago error.",
                        [&]
                        {
                            for (std::uint16_t pass = 0; pass < repeat; ++pass)
                            {
                                RemoveIslands(usedCells, orthoGap, diagGap);
                            }
                        });

            return RunScanStep(
                __LINE__, "Error in Debug big loop",
                [&]() -> HRESULT
                {
                    HRESULT result = S_FALSE;
                    CLumpArrayEx<CVXLUTIndex> connected(CVXLUTIndex::kLumpSize);
                    // Row after row, as the cells lie in memory; what a cell removes does not depend
                    // on the cells before it.
                    for (int y = 0; y < height; ++y)
                    {
                        for (int x = 0; x < width; ++x)
                        {
                            if (usedCells.GetAt(x, y, 0) != 0 || vertexCells.GetAt(x, y, 0) <= 0)
                            {
                                continue;
                            }
                            connected.RemoveAll();
                            CVXLUTIndex first;
                            result = _doGetConnectedTriangles(x, y, first, connected);
                            if (FAILED(result))
                            {
                                return CStoreMethod::Fail(*this, result);
                            }
                            if (first.x >= 0 && first.y >= 0 && first.x < width && first.y < height)
                            {
                                vertexCells.SetAt(first.x, first.y, 0,
                                                  -std::abs(vertexCells.GetAt(first.x, first.y, 0)));
                            }
                            for (std::uint32_t i = 0; i < connected.GetSize(); ++i)
                            {
                                const CVXLUTIndex& entry = connected[i];
                                if (entry.x >= 0 && entry.y >= 0 && entry.layer >= 0)
                                {
                                    const int t = triangleCells.GetAt(entry.x, entry.y, entry.layer);
                                    triangleCells.SetAt(entry.x, entry.y, entry.layer, -std::abs(t));
                                    removed.insert(static_cast<std::uint32_t>(std::abs(t)));
                                }
                                else if (g_warnZipper.exchange(false))
                                {
                                    trace.WriteLine(u"Debur encountered unexpected zipper.", 2);
                                }
                            }
                        }
                    }
                    return result;
                });
        });
}
