// Vertex disabling, edge counts and boundary loops on a triangulated lattice of look-up cells.

#include "components/vxmodel/CScan.h"
#include "components/vxmodel/VXModelErrors.h"
#include "components/vxmodel/tests/ScanMeshFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
using scanmesh::CScanMeshTest;

class ScanVertexDisablingTest : public CScanMeshTest
{
protected:
    int VertexCell(int x, int y) { return CScanTestAccess::VertexLUT(*m_object).m_cells.GetAt(x, y, 0); }
    int TriangleCell(int x, int y, int layer)
    {
        return CScanTestAccess::TriangleLUT(*m_object).m_cells.GetAt(x, y, layer);
    }
    std::vector<int> AllTriangleCells()
    {
        std::vector<int> cells;
        const auto& quads = CScanTestAccess::TriangleLUT(*m_object).m_cells;
        for (int x = 0; x < quads.GetWidth(); ++x)
        {
            for (int y = 0; y < quads.GetHeight(); ++y)
            {
                cells.push_back(quads.GetAt(x, y, 0));
                cells.push_back(quads.GetAt(x, y, 1));
            }
        }
        return cells;
    }
};

TEST_F(ScanVertexDisablingTest, AnInteriorVertexHasSixTrianglesAroundIt)
{
    LoadGrid(3, 3);
    CVXLUTIndex first;
    CLumpArrayEx<CVXLUTIndex> list(16384);
    ASSERT_EQ(S_OK, m_object->_doGetConnectedTriangles(1, 1, first, list));
    EXPECT_EQ(1, first.x);
    EXPECT_EQ(1, first.y);
    EXPECT_EQ(6u, list.GetSize())
        << "both triangles of the two quads whose diagonal meets it, one of the others";
    for (std::uint32_t i = 0; i < list.GetSize(); ++i)
    {
        EXPECT_EQ(-1, list[i].zipperIndex);
    }
}

TEST_F(ScanVertexDisablingTest, DisablingACellNegatesItsVertexAndItsTrianglesOnly)
{
    LoadGrid(3, 3);
    const int vertex = VertexCell(1, 1);
    const std::vector<int> before = AllTriangleCells();
    ASSERT_EQ(S_OK, m_scan->DisableVertexM(1, 1));
    EXPECT_EQ(-vertex, VertexCell(1, 1));
    const std::vector<int> after = AllTriangleCells();
    int negated = 0;
    for (std::size_t i = 0; i < before.size(); ++i)
    {
        const VXTriangle& t = TriangleArray()[static_cast<std::uint32_t>(std::abs(before[i]))].triangle;
        const bool uses = t.a == vertex || t.b == vertex || t.c == vertex;
        EXPECT_EQ(uses ? -before[i] : before[i], after[i]) << "quad entry " << i;
        negated += uses ? 1 : 0;
    }
    EXPECT_EQ(6, negated);
    EXPECT_FLOAT_EQ(static_cast<float>(vertex), VertexArray()[static_cast<std::uint32_t>(vertex)].point.x)
        << "the vertex record is not touched";

    CVXLUTIndex first;
    CLumpArrayEx<CVXLUTIndex> list(16384);
    EXPECT_EQ(S_FALSE, m_object->_doGetConnectedTriangles(1, 1, first, list));
    EXPECT_EQ(0u, list.GetSize());
}

TEST_F(ScanVertexDisablingTest, CellsWithNothingToDisableChangeNothing)
{
    LoadGrid(3, 3, {{2, 2}});
    ASSERT_EQ(S_OK, m_scan->DisableVertexM(1, 1));
    const std::vector<int> triangles = AllTriangleCells();
    const struct
    {
        LONG mu, mv;
    } cells[] = {{1, 1}, {2, 2}, {-1, 0}, {3, 0}, {0, 3}};
    for (const auto& c : cells)
    {
        EXPECT_EQ(S_FALSE, m_scan->DisableVertexM(c.mu, c.mv)) << c.mu << ", " << c.mv;
    }
    EXPECT_EQ(triangles, AllTriangleCells());
    EXPECT_EQ(1, VertexCell(0, 0));
}

TEST_F(ScanVertexDisablingTest, ByIndexListsTheVertexAndItsTrianglesAreNegated)
{
    LoadMesh(Vertices(5), {{1, 2, 3}, {2, 3, 4}, {1, 3, 4}});
    auto& vertexIndices = CScanTestAccess::VertexLUT(*m_object).m_indices;
    auto& triangleIndices = CScanTestAccess::TriangleLUT(*m_object).m_indices;
    for (LONG i : {1, 2, 3, 4})
    {
        vertexIndices.SetAtGrow(vertexIndices.GetSize(), i);
    }
    for (LONG t : {1, 2, 3})
    {
        triangleIndices.SetAtGrow(triangleIndices.GetSize(), t);
    }
    EXPECT_EQ(S_FALSE, m_object->_doDisableVertexZ(-1));
    ASSERT_EQ(S_OK, m_object->_doDisableVertexZ(2));
    EXPECT_EQ((std::vector<LONG>{1, -2, 3, 4}),
              (std::vector<LONG>{vertexIndices[0], vertexIndices[1], vertexIndices[2], vertexIndices[3]}));
    EXPECT_EQ((std::vector<LONG>{-1, -2, 3}),
              (std::vector<LONG>{triangleIndices[0], triangleIndices[1], triangleIndices[2]}));
}

TEST_F(ScanVertexDisablingTest, ADecimatedScanFindsTheVertexByItsPixel)
{
    LoadMesh(Vertices(5), {{1, 2, 3}, {2, 3, 4}});
    auto& vertexIndices = CScanTestAccess::VertexLUT(*m_object).m_indices;
    auto& triangleIndices = CScanTestAccess::TriangleLUT(*m_object).m_indices;
    for (LONG i : {1, 2, 3, 4})
    {
        vertexIndices.SetAtGrow(vertexIndices.GetSize(), i);
    }
    for (LONG t : {1, 2})
    {
        triangleIndices.SetAtGrow(triangleIndices.GetSize(), t);
    }
    ASSERT_EQ(S_OK, m_scan->put_Decimated(1));
    EXPECT_EQ(S_FALSE, m_scan->DisableVertexT(4.0f, 0.0f)) << "no cells to find";
    VXPixel pixel{0.04f, 0.0f};
    ASSERT_EQ(S_OK, m_scan->DisableVertex(&pixel));
    EXPECT_EQ(-4, vertexIndices[3]);
    EXPECT_EQ(1, triangleIndices[0]);
    EXPECT_EQ(-2, triangleIndices[1]);
    ASSERT_EQ(S_OK, m_scan->DisableVertexI(1));
    EXPECT_EQ(-1, vertexIndices[0]);
    EXPECT_EQ(-1, triangleIndices[0]);
}

TEST_F(ScanVertexDisablingTest, EdgeCountsAreOneOnTheEdgeAndZeroWhereDisabled)
{
    LoadGrid(5, 5);
    ASSERT_EQ(S_OK, m_scan->DisableVertexM(2, 2));
    ASSERT_EQ(S_OK, m_scan->ComputeEdgeCount());
    LONG count = -7;
    ASSERT_EQ(S_OK, m_scan->get_EdgeCountM(2, 0, &count));
    EXPECT_EQ(1, count) << "on the lattice's edge";
    ASSERT_EQ(S_OK, m_scan->get_EdgeCountM(2, 2, &count));
    EXPECT_EQ(0, count) << "a disabled vertex counts as empty";
    ASSERT_EQ(S_OK, m_scan->get_EdgeCountM(2, 1, &count));
    EXPECT_EQ(1, count) << "next to the disabled one";
    EXPECT_EQ(vxErrorIndexOutOfRange, m_scan->get_EdgeCountM(5, 0, &count));
    EXPECT_EQ(-1, count);
    EXPECT_EQ(vxErrorIndexOutOfRange, m_scan->get_EdgeCountM(0, -1, &count));
}

TEST_F(ScanVertexDisablingTest, EdgeCountsByPixelNeedACellAndByTextureTakeTheNearest)
{
    LoadGrid(5, 5);
    ASSERT_EQ(S_OK, m_scan->put_Width(5));
    ASSERT_EQ(S_OK, m_scan->put_Height(5));
    LONG count = -7;
    VXPixel onCell{0.4f, 0.0f};
    ASSERT_EQ(S_OK, m_scan->get_EdgeCount(&onCell, &count));
    EXPECT_EQ(1, count);
    VXPixel between{0.5f, 0.1f};
    EXPECT_EQ(E_INVALIDARG, m_scan->get_EdgeCount(&between, &count));
    EXPECT_EQ(-1, count);
    ASSERT_EQ(S_OK, m_scan->get_EdgeCountT(2.4f, 0.1f, &count));
    EXPECT_EQ(1, count) << "cell (2, 0)";
    ASSERT_EQ(S_OK, m_scan->get_EdgeCountT(2.4f, 2.1f, &count));
    EXPECT_EQ(3, count) << "the centre, two cells in";
}

TEST_F(ScanVertexDisablingTest, ALatticeWithAHoleHasItsOuterLoopFirstThenTheHole)
{
    LoadGrid(6, 6, {{2, 2}, {3, 2}, {2, 3}, {3, 3}});
    LONG count = -1;
    VXMatrixPixel none[1];
    ASSERT_EQ(S_FALSE, m_scan->GetBoundariesM(0, none, &count));
    ASSERT_GT(count, 0);
    std::vector<VXMatrixPixel> loops(static_cast<std::size_t>(count) + 2, VXMatrixPixel{-9, -9});
    ASSERT_EQ(S_OK, m_scan->GetBoundariesM(count + 2, loops.data(), &count));

    std::vector<std::vector<VXMatrixPixel>> split;
    for (LONG i = 0; i < count; ++i)
    {
        if (loops[static_cast<std::size_t>(i)].mu == -1 && loops[static_cast<std::size_t>(i)].mv == -1)
        {
            split.emplace_back();
        }
        else
        {
            ASSERT_FALSE(split.empty()) << "a separator comes first";
            split.back().push_back(loops[static_cast<std::size_t>(i)]);
        }
    }
    EXPECT_EQ(-9, loops[static_cast<std::size_t>(count)].mu) << "nothing past the count";
    ASSERT_EQ(2u, split.size());
    EXPECT_EQ(20u, split[0].size()) << "the 6 x 6 rim";
    EXPECT_EQ(0, split[0][0].mu);
    EXPECT_EQ(0, split[0][0].mv);
    for (const VXMatrixPixel& cell : split[1])
    {
        EXPECT_TRUE(cell.mu >= 1 && cell.mu <= 4 && cell.mv >= 1 && cell.mv <= 4)
            << cell.mu << ", " << cell.mv;
        EXPECT_FALSE(cell.mu >= 2 && cell.mu <= 3 && cell.mv >= 2 && cell.mv <= 3) << "no cell of the hole";
    }
    EXPECT_GE(split[1].size(), 8u);
}

TEST_F(ScanVertexDisablingTest, AnEmptyLookUpTableHasNoBoundaries)
{
    LoadMesh(Vertices(3), {{0, 1, 2}});
    VXMatrixPixel cells[4];
    LONG count = -1;
    EXPECT_EQ(E_FAIL, m_scan->GetBoundariesM(4, cells, &count));
    EXPECT_EQ(0, count);
}
} // namespace

namespace
{
using scanmesh::CScanMeshTest;

class ScanBoundaryRoutingTest : public CScanMeshTest
{
};

// The outline of a 3 x 3 lattice without its corner (2, 2) steps diagonally from (1, 2) to (2, 1).
// With the quad between them holding no triangle, the step goes round through (1, 1), the one
// corner of that quad with a vertex.
TEST_F(ScanBoundaryRoutingTest, ADiagonalStepAcrossAnEmptyQuadGoesThroughItsCornerWithAVertex)
{
    LoadGrid(3, 3, {{2, 2}});
    std::vector<VXMatrixPixel> loops(32, VXMatrixPixel{-9, -9});
    LONG count = 0;
    ASSERT_EQ(S_OK, m_scan->GetBoundariesM(32, loops.data(), &count));
    const auto routed = [&]
    {
        std::vector<std::pair<int, int>> cells;
        for (LONG i = 0; i < count; ++i)
        {
            cells.emplace_back(loops[static_cast<std::size_t>(i)].mu, loops[static_cast<std::size_t>(i)].mv);
        }
        return cells;
    };
    const auto withTriangle = routed();
    CScanTestAccess::TriangleLUT(*m_object).m_cells.SetAt(1, 1, 0, 0);
    ASSERT_EQ(S_OK, m_scan->GetBoundariesM(32, loops.data(), &count));
    const auto without = routed();
    using Cells = std::vector<std::pair<int, int>>;
    EXPECT_EQ((Cells{{-1, -1}, {0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 1}, {2, 0}, {1, 0}}), withTriangle);
    EXPECT_EQ((Cells{{-1, -1}, {0, 0}, {0, 1}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}, {1, 0}}), without);
}
} // namespace
