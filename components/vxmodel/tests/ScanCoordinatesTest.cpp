// A scan's coordinates: the texture frame of its vertex look-up matrix, the cells and weighted cells a
// texture coordinate maps to, and the points and normals interpolated from the vertices on them.

#include "components/vxmodel/CCellMapping.h"
#include "components/vxmodel/CMarkerList.h"
#include "components/vxmodel/CScan.h"
#include "components/vxmodel/IFamily.h"
#include "components/vxmodel/VXModelErrors.h"

#include "compat/com/ComObject.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace
{
// A scan whose mesh the test puts in place: loading answers `load` and unloading is counted.
class CFixtureScan : public CScan
{
public:
    HRESULT LoadTopology(LONG) override { return load; }
    HRESULT UnloadTopology(LONG) override
    {
        ++unloads;
        return S_OK;
    }
    HRESULT load = S_FALSE;
    int unloads = 0;
};

// A look-up matrix of width x height cells with the given values (row by row) and texture frame.
CMatrix<int, 1, 0> Cells(int width, int height, const std::vector<int>& values, int u0, int v0, int step)
{
    CMatrix<int, 1, 0> cells(width, height, 0, true, 0);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            cells.SetAt(x, y, 0, values.empty() ? 0 : values[static_cast<std::size_t>(y * width + x)]);
        }
    }
    cells.SetFrame(u0, u0 + (width - 1) * step, v0, v0 + (height - 1) * step, step);
    return cells;
}
} // namespace

class CScanGeometryFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, CComObject<CFixtureScan>::CreateInstance(&m_scan));
        m_scan->AddRef();
        m_scan->m_dataTexture.m_width = 100;
        m_scan->m_dataTexture.m_height = 50;
    }
    void TearDown() override { m_scan->Release(); }

    CScanTexture& Texture() { return m_scan->m_dataTexture; }
    void SetCells(const CMatrix<int, 1, 0>& cells) { m_scan->m_dataVertexLUT.m_cells = cells; }
    // Vertices 1 .. n after the placeholder, vertex i at point (i, 2i, 3i) with normal (0, 0, 1).
    void SetVertices(std::uint32_t n)
    {
        auto& vertices = m_scan->Topology().GetSharedVertexLumps(true);
        vertices.SetSize(n + 1);
        for (std::uint32_t i = 1; i <= n; ++i)
        {
            const auto f = static_cast<float>(i);
            vertices[i].point = {f, 2 * f, 3 * f, 1};
            vertices[i].normal = {0, 0, 1, 0};
        }
    }
    CTopologyVertex& Vertex(std::uint32_t i) { return m_scan->Topology().GetSharedVertexLumps(false)[i]; }
    VXPoint PointT(float tu, float tv, HRESULT expected)
    {
        VXPoint point{-1, -1, -1};
        EXPECT_EQ(expected, m_scan->get_PointT(tu, tv, &point)) << tu << ", " << tv;
        return point;
    }

    CComObject<CFixtureScan>* m_scan = nullptr;
};

namespace
{
struct SMappingCase
{
    const char* what;
    float tu;
    float tv;
    int result;
    std::vector<float> weights;
};

// A 3 x 3 matrix with unit step at texture (0, 0); cell (1, 0) holds no vertex.
TEST(CCellMappingTest, MapsByTheFrameWithItsTolerancesAndDiagonals)
{
    const auto cells = Cells(3, 3, {1, 0, 3, 4, 5, 6, 7, 8, 9}, 0, 0, 1);
    const CCellMapping mapping(cells);
    const SMappingCase cases[] = {
        {"on a cell", 2, 1, 1, {1, -1, -1, -1}},
        {"just before column 0 counts as on it", -0.000001f, 1, 1, {1, -1, -1, -1}},
        {"more than 0.001 before column 0", -0.0011f, 1, 0, {-1, -1, -1, -1}},
        {"within 200 ulps of a cell", 2.00001f, 1.0f, 1, {1, -1, -1, -1}},
        {"0.001 off a cell is between cells", 1.001f, 1.0f, 2, {0.999f, 0.001f, -1, -1}},
        {"halfway along a row", 0.5f, 2, 2, {0.5f, 0.5f, -1, -1}},
        {"along a column", 2, 1.25f, 2, {0.75f, -1, 0.25f, -1}},
        {"a line to an empty cell", 0.5f, 0, 0, {-1, -1, -1, -1}},
        {"a + b < 1 uses corners 0, 1, 2", 1.25f, 1.5f, 3, {0.25f, 0.25f, 0.5f, -1}},
        {"a + b > 1 uses corners 1, 2, 3", 1.75f, 1.5f, 3, {-1, 0.5f, 0.25f, 0.25f}},
        {"corner 1 empty and a < b uses corners 2, 0, 3", 0.25f, 0.75f, 3, {0.25f, -1, 0.5f, 0.25f}},
        {"corner 1 empty and a > b finds nothing", 0.75f, 0.25f, 0, {-1, -1, -1, -1}},
        {"past the last column", 3.5f, 1, 0, {-1, -1, -1, -1}},
        {"not a number", NAN, 1, 0, {-1, -1, -1, -1}},
    };
    const bool none[4] = {false, false, false, false};
    for (const SMappingCase& c : cases)
    {
        float weights[4] = {7, 7, 7, 7};
        LONG mu = 0;
        LONG mv = 0;
        EXPECT_EQ(c.result, mapping.ToCells(c.tu, c.tv, mu, mv, none, weights)) << c.what;
        for (int corner = 0; corner < 4; ++corner)
        {
            EXPECT_NEAR(c.weights[static_cast<std::size_t>(corner)], weights[corner], 1e-4)
                << c.what << " " << corner;
        }
    }
}

TEST(CCellMappingTest, BigCoordinatesOnACellUseTheScaledTolerance)
{
    const auto cells = Cells(500, 1, std::vector<int>(500, 1), 0, 0, 1);
    const CCellMapping mapping(cells);
    const bool none[4] = {false, false, false, false};
    float weights[4];
    LONG mu = 0;
    LONG mv = 0;
    // At 400 the tolerance is 200 ulps times e^4, about 0.0013.
    EXPECT_EQ(1, mapping.ToCells(400.001f, 0, mu, mv, none, weights));
    EXPECT_EQ(400, mu);
    EXPECT_EQ(2, mapping.ToCells(400.002f, 0, mu, mv, none, weights));
}

TEST(CCellMappingTest, AFrameWithoutAStepMapsNothing)
{
    auto cells = Cells(3, 3, {}, 0, 0, 1);
    cells.SetFrame(0, 2, 0, 2, 0);
    const bool none[4] = {false, false, false, false};
    float weights[4];
    LONG mu = 0;
    LONG mv = 0;
    EXPECT_EQ(0, CCellMapping(cells).ToCells(1, 1, mu, mv, none, weights));
    EXPECT_FALSE(CCellMapping(cells).ToNearestCell(1, 1, mu, mv));
}

TEST(CCellMappingTest, NearestCellIsTheHeaviestCornerAndTheLowerOneOnATie)
{
    const auto cells = Cells(2, 2, {1, 2, 3, 4}, 0, 0, 1);
    const CCellMapping mapping(cells);
    const struct
    {
        float tu, tv;
        LONG mu, mv;
    } cases[] = {
        {0.2f, 0.6f, 0, 1}, {0.6f, 0.2f, 1, 0}, {0.5f, 0, 0, 0}, {0.25f, 0.25f, 0, 0}, {0.9f, 0.8f, 1, 1}};
    for (const auto& c : cases)
    {
        LONG mu = 9;
        LONG mv = 9;
        EXPECT_TRUE(mapping.ToNearestCell(c.tu, c.tv, mu, mv));
        EXPECT_EQ(c.mu, mu) << c.tu << ", " << c.tv;
        EXPECT_EQ(c.mv, mv) << c.tu << ", " << c.tv;
    }
    LONG mu = 9;
    LONG mv = 9;
    EXPECT_FALSE(mapping.ToNearestCell(-1, 0, mu, mv));
    EXPECT_EQ(-1, mu);
    EXPECT_EQ(-1, mv);
}
} // namespace

TEST_F(CScanGeometryFixture, TextureAndMatrixCoordinatesFollowTheFrame)
{
    SetCells(Cells(5, 6, {}, 10, 20, 2));
    float tu = 0;
    float tv = 0;
    EXPECT_EQ(S_OK, m_scan->GetTextureCoordinate(3, 4, &tu, &tv));
    EXPECT_EQ(16.0f, tu);
    EXPECT_EQ(28.0f, tv);
    EXPECT_EQ(S_OK, m_scan->GetTextureCoordinate(-5, 1000, &tu, &tv));
    EXPECT_EQ(0.0f, tu);
    EXPECT_EQ(2020.0f, tv);
    LONG mu = 0;
    LONG mv = 0;
    // An empty cell is still the cell the coordinate falls on.
    EXPECT_EQ(S_OK, m_scan->GetMatrixCoordinate(16, 28, &mu, &mv));
    EXPECT_EQ(3, mu);
    EXPECT_EQ(4, mv);
    EXPECT_EQ(S_FALSE, m_scan->GetMatrixCoordinate(17, 28, &mu, &mv));
    EXPECT_EQ(-1, mu);
    EXPECT_EQ(-1, mv);

    LONG d[8] = {};
    EXPECT_EQ(S_OK, m_scan->GetMatrixDimensions(&d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6], &d[7]));
    EXPECT_EQ((std::vector<LONG>{5, 6, 10, 18, 20, 30, 2, 2}), std::vector<LONG>(d, d + 8));
    EXPECT_EQ(vxErrorInvalidPointer,
              m_scan->GetMatrixDimensions(&d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6], nullptr));

    VXPixel pixel{};
    EXPECT_EQ(S_OK, m_scan->_doTexture2Pixel(25, 10, pixel));
    EXPECT_EQ(0.25f, pixel.u);
    EXPECT_EQ(0.2f, pixel.v);
    Texture().m_height = 0;
    pixel = {7, 7};
    EXPECT_EQ(E_INVALIDARG, m_scan->_doTexture2Pixel(25, 10, pixel));
    EXPECT_EQ(7.0f, pixel.u);
}

TEST_F(CScanGeometryFixture, PointsComeFromEnabledVerticesOnly)
{
    // Row 0: vertices 1, 2, 3; row 1: vertex 4, a disabled vertex 5, nothing.
    SetCells(Cells(3, 2, {1, 2, 3, 4, -5, 0}, 0, 0, 1));
    SetVertices(5);
    const struct
    {
        const char* what;
        float tu, tv;
        HRESULT result;
        VXPoint point;
    } cases[] = {
        {"on vertex 3", 2, 0, S_OK, {3, 6, 9}},
        {"halfway between vertices 1 and 2", 0.5f, 0, S_OK, {1.5f, 3, 4.5f}},
        {"on a disabled vertex", 1, 1, S_FALSE, {0, 0, 0}},
        {"on an empty cell", 2, 1, S_FALSE, {0, 0, 0}},
        {"between vertex 4 and a disabled one", 0.5f, 1, S_FALSE, {0, 0, 0}},
        {"inside triangle 1, 2, 4", 0.25f, 0.25f, S_OK, {2, 4, 6}},
        {"in the square beside the disabled vertex", 1.5f, 0.25f, S_FALSE, {0, 0, 0}},
        {"outside the matrix", 9, 9, S_FALSE, {0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        const VXPoint point = PointT(c.tu, c.tv, c.result);
        EXPECT_NEAR(c.point.x, point.x, 1e-5) << c.what;
        EXPECT_NEAR(c.point.y, point.y, 1e-5) << c.what;
        EXPECT_NEAR(c.point.z, point.z, 1e-5) << c.what;
    }
    VXPoint point{};
    EXPECT_EQ(S_OK, m_scan->get_PointM(0, 1, &point));
    EXPECT_EQ(4.0f, point.x);
    EXPECT_EQ(S_FALSE, m_scan->get_PointM(1, 1, &point));
    VXPixel pixel{0.01f, 0.0f};
    EXPECT_EQ(S_OK, m_scan->get_Point(&pixel, &point));
    EXPECT_NEAR(2.0f, point.x, 1e-5);
    EXPECT_EQ(vxErrorInvalidPointer, m_scan->get_Point(nullptr, &point));
}

TEST_F(CScanGeometryFixture, NormalsAreNormalisedUnlessTheyCancel)
{
    SetCells(Cells(2, 1, {1, 2}, 0, 0, 1));
    SetVertices(2);
    Vertex(1).normal = {3, 0, 4, 0};
    Vertex(2).normal = {3, 0, 4, 0};
    VXVector normal{};
    EXPECT_EQ(S_OK, m_scan->get_NormalT(0.5f, 0, &normal));
    EXPECT_NEAR(0.6f, normal.i, 1e-6);
    EXPECT_NEAR(0.8f, normal.k, 1e-6);
    Vertex(2).normal = {-3, 0, -4, 0};
    EXPECT_EQ(S_OK, m_scan->get_NormalT(0.5f, 0, &normal));
    EXPECT_EQ(0.0f, normal.i);
    EXPECT_EQ(0.0f, normal.k);
    VXPoint point{};
    EXPECT_EQ(S_OK, m_scan->EvaluateT(0, 0, &point, &normal));
    EXPECT_EQ(1.0f, point.x);
    EXPECT_NEAR(0.6f, normal.i, 1e-6);
}

TEST_F(CScanGeometryFixture, VertexIndexOfACellIsRangeChecked)
{
    SetCells(Cells(2, 2, {7, 0, -7, 1}, 0, 0, 1));
    const struct
    {
        LONG mu, mv;
        HRESULT result;
        LONG index;
    } cases[] = {{0, 0, S_OK, 7},
                 {1, 0, S_OK, 0},
                 {0, 1, S_OK, -7},
                 {-1, 0, vxErrorIndexOutOfRange, 99},
                 {2, 0, vxErrorIndexOutOfRange, 99},
                 {0, 2, vxErrorIndexOutOfRange, 99}};
    for (const auto& c : cases)
    {
        LONG index = 99;
        EXPECT_EQ(c.result, m_scan->GetVertexIndexM(c.mu, c.mv, &index)) << c.mu << ", " << c.mv;
        EXPECT_EQ(c.index, index) << c.mu << ", " << c.mv;
    }
}

TEST_F(CScanGeometryFixture, PointSettersChangeOnlyEnabledVerticesOnACell)
{
    SetCells(Cells(2, 1, {1, -2}, 0, 0, 1));
    SetVertices(2);
    VXPoint point{5, 6, 7};
    EXPECT_EQ(S_FALSE, m_scan->putref_PointM(1, 0, &point));
    EXPECT_EQ(2.0f, Vertex(2).point.x);
    EXPECT_EQ(vxErrorIndexOutOfRange, m_scan->putref_PointM(2, 0, &point));
    EXPECT_EQ(S_FALSE, m_scan->putref_PointT(0.5f, 0, &point));
    EXPECT_EQ(1.0f, Vertex(1).point.x);
    VXPixel between{0.005f, 0};
    EXPECT_EQ(E_INVALIDARG, m_scan->putref_Point(&between, &point));
    EXPECT_EQ(S_OK, m_scan->putref_PointT(0, 0, &point));
    EXPECT_EQ(5.0f, Vertex(1).point.x);
    EXPECT_EQ(7.0f, Vertex(1).point.z);
    EXPECT_EQ(0, m_scan->unloads);
}

TEST_F(CScanGeometryFixture, NearestVertexIsTheFirstOfTheClosest)
{
    LONG vertex = 42;
    SetVertices(0);
    EXPECT_EQ(S_OK, m_scan->GetNearestVertex(10, 10, &vertex));
    EXPECT_EQ(42, vertex);
    SetVertices(3);
    Vertex(1).pixel = {0.5f, 0.5f};
    Vertex(2).pixel = {0.1f, 0.2f};
    Vertex(3).pixel = {0.1f, 0.2f};
    EXPECT_EQ(S_OK, m_scan->GetNearestVertex(10, 10, &vertex));
    EXPECT_EQ(2, vertex);
    Texture().m_width = 0;
    vertex = 42;
    EXPECT_EQ(S_FALSE, m_scan->GetNearestVertex(10, 10, &vertex));
    EXPECT_EQ(42, vertex);
}

// The range of the loaded mesh itself, not an empty range that nothing ever widens.
TEST_F(CScanGeometryFixture, XYRangeIsTheMeshsRange)
{
    float range[4] = {};
    SetVertices(0);
    EXPECT_EQ(S_OK, m_scan->GetXYRange(&range[0], &range[1], &range[2], &range[3]));
    EXPECT_EQ((std::vector<float>{FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX}),
              std::vector<float>(range, range + 4));
    SetVertices(3);
    Vertex(2).point.x = -4;
    EXPECT_EQ(S_OK, m_scan->GetXYRange(&range[0], &range[1], &range[2], &range[3]));
    EXPECT_EQ((std::vector<float>{-4, 3, 2, 6}), std::vector<float>(range, range + 4));
}

TEST_F(CScanGeometryFixture, AQueryUnloadsOnlyTheTopologyItLoaded)
{
    SetCells(Cells(2, 1, {1, 2}, 0, 0, 1));
    SetVertices(2);
    VXPoint point{};
    m_scan->load = S_FALSE;
    EXPECT_EQ(S_OK, m_scan->get_PointT(0, 0, &point));
    EXPECT_EQ(0, m_scan->unloads);
    m_scan->load = S_OK;
    EXPECT_EQ(S_OK, m_scan->get_PointT(0, 0, &point));
    EXPECT_EQ(S_FALSE, m_scan->get_PointT(9, 0, &point));
    EXPECT_EQ(2, m_scan->unloads);
    LONG index = 0;
    EXPECT_EQ(vxErrorIndexOutOfRange, m_scan->GetVertexIndexM(5, 0, &index));
    EXPECT_EQ(2, m_scan->unloads);
    m_scan->load = E_OUTOFMEMORY;
    EXPECT_EQ(E_OUTOFMEMORY, m_scan->get_PointT(0, 0, &point));
}

// The mean diagonal of an inch-sized mesh is kept as it is, not truncated to a whole number.
TEST_F(CScanGeometryFixture, AverageDiagonalLengthKeepsItsFraction)
{
    SetVertices(3);
    Vertex(1).point = {0, 0, 0, 1};
    Vertex(2).point = {0.8f, 0, 0, 1};
    Vertex(3).point = {0, 0.6f, 0, 1};
    auto& triangles = m_scan->Topology().GetSharedTriangleLumps(true);
    triangles.SetSize(2);
    triangles[1].triangle = {1, 2, 3};
    m_scan->Topology().ComputeTriangleNormals();
    float length = 0;
    EXPECT_EQ(S_OK, m_scan->get_AverageDiagonalLength(&length));
    EXPECT_NEAR(1.0f, length, 1e-6);
    Vertex(2).point = {0.48f, 0, 0, 1};
    Vertex(3).point = {0, 0.64f, 0, 1};
    m_scan->Topology().ComputeTriangleNormals();
    EXPECT_EQ(S_OK, m_scan->get_AverageDiagonalLength(&length));
    EXPECT_NEAR(0.8f, length, 1e-6);
}
