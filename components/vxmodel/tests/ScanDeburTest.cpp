// Debur on a triangulated lattice of look-up cells: unused vertices go, strands narrower than the
// gaps go with every grid triangle around them, the main surface stays.

#include "components/vxmodel/CScan.h"
#include "components/vxmodel/StoreMatrixOperations.h"
#include "components/vxmodel/tests/ScanMeshFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace
{
using scanmesh::CScanMeshTest;

class ScanDeburTest : public CScanMeshTest
{
protected:
    CMatrix<int, 1, 0>& VertexCells() { return CScanTestAccess::VertexLUT(*m_object).m_cells; }
    CMatrix<int, 2, 0>& TriangleCells() { return CScanTestAccess::TriangleLUT(*m_object).m_cells; }

    // The cells whose vertex is enabled.
    std::set<std::pair<int, int>> EnabledCells()
    {
        std::set<std::pair<int, int>> cells;
        for (int x = 0; x < VertexCells().GetWidth(); ++x)
        {
            for (int y = 0; y < VertexCells().GetHeight(); ++y)
            {
                if (VertexCells().GetAt(x, y, 0) > 0)
                {
                    cells.insert({x, y});
                }
            }
        }
        return cells;
    }
};

TEST_F(ScanDeburTest, AFullyTriangulatedGridWithoutRepeatsKeepsEverything)
{
    LoadGrid(4, 4);
    const auto before = EnabledCells();
    std::set<std::uint32_t> removed;

    EXPECT_EQ(S_FALSE, m_object->_doDebur(0, 2, 2, removed));

    EXPECT_EQ(before, EnabledCells());
    EXPECT_TRUE(removed.empty());
}

TEST_F(ScanDeburTest, AVertexNoTriangleUsesIsDisabledAlone)
{
    // (4, 4) keeps its vertex, but its three neighbours are gone, so no triangle reaches it.
    LoadGrid(5, 5, {{3, 3}, {3, 4}, {4, 3}});
    const std::vector<int> trianglesBefore(TriangleCells().GetData(),
                                           TriangleCells().GetData() + TriangleCells().GetElementCount());
    std::set<std::uint32_t> removed;

    EXPECT_EQ(S_OK, m_object->_doDebur(0, 0, 0, removed));

    EXPECT_LT(VertexCells().GetAt(4, 4, 0), 0);
    auto expected = std::set<std::pair<int, int>>{};
    for (int x = 0; x < 5; ++x)
    {
        for (int y = 0; y < 5; ++y)
        {
            expected.insert({x, y});
        }
    }
    for (const auto& gone : {std::pair{3, 3}, std::pair{3, 4}, std::pair{4, 3}, std::pair{4, 4}})
    {
        expected.erase(gone);
    }
    EXPECT_EQ(expected, EnabledCells());
    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(trianglesBefore,
              std::vector<int>(TriangleCells().GetData(),
                               TriangleCells().GetData() + TriangleCells().GetElementCount()));
}

TEST_F(ScanDeburTest, CellsTheIslandRemovalClearsLoseTheirVertexAndEveryTriangleAroundIt)
{
    // An empty row at y = 2: every column holds a run of 2 above it and of 3 below it.
    std::vector<std::pair<int, int>> gap;
    for (int x = 0; x < 6; ++x)
    {
        gap.push_back({x, 2});
    }
    LoadGrid(6, 6, gap);
    CMatrix<int, 1, 0> used(6, 6, 0, true, 0);
    for (int x = 0; x < 6; ++x)
    {
        for (int y = 0; y < 6; ++y)
        {
            used.SetAt(x, y, 0, y == 2 ? 0 : 1);
        }
    }
    RemoveIslands(used, 3, 0);
    std::set<std::pair<int, int>> cleared;
    for (int x = 0; x < 6; ++x)
    {
        for (int y = 0; y < 6; ++y)
        {
            if (y != 2 && used.GetAt(x, y, 0) == 0)
            {
                cleared.insert({x, y});
            }
        }
    }
    ASSERT_FALSE(cleared.empty());
    const auto before = EnabledCells();
    std::set<std::uint32_t> removed;

    EXPECT_EQ(S_OK, m_object->_doDebur(1, 3, 0, removed));

    std::set<std::pair<int, int>> kept;
    for (const auto& cell : before)
    {
        if (cleared.count(cell) == 0)
        {
            kept.insert(cell);
        }
    }
    EXPECT_EQ(kept, EnabledCells());
    // Every negated triangle cell is in the removed set, and every removed triangle is negated.
    std::set<std::uint32_t> negated;
    for (int x = 0; x < TriangleCells().GetWidth(); ++x)
    {
        for (int y = 0; y < TriangleCells().GetHeight(); ++y)
        {
            for (int layer = 0; layer < 2; ++layer)
            {
                if (TriangleCells().GetAt(x, y, layer) < 0)
                {
                    negated.insert(static_cast<std::uint32_t>(-TriangleCells().GetAt(x, y, layer)));
                }
            }
        }
    }
    EXPECT_FALSE(negated.empty());
    EXPECT_EQ(negated, removed);
}
} // namespace
