// Piercing a scan's mesh with a short segment, the overlap of two scans found that way, and the
// geometry underneath: the segment-triangle test, the candidate range of the look-up extents and the
// crossing of an edge with a cutting plane.

#include "components/vxmodel/CPierceRay.h"
#include "components/vxmodel/CPlaneCutEdge.h"
#include "components/vxmodel/CVertexLUT.h"
#include "components/vxmodel/FillOverlapMatrix.h"
#include "components/vxmodel/VXModelErrors.h"
#include "components/vxmodel/tests/ScanGeometryFixture.h"

#include <cfloat>
#include <set>
#include <utility>

namespace
{
using Point = CPierceRay::Point;

TEST(CPierceRayTest, MeetsATriangleWithinTheSegmentEdgesAndEndsIncluded)
{
    const Point p0{0, 0, 0, 1};
    const Point p1{2, 0, 0, 1};
    const Point p2{0, 2, 0, 1};
    const struct
    {
        const char* what;
        Point start, end;
        bool hit;
    } cases[] = {
        {"through the inside", {0.5f, 0.5f, 1, 1}, {0.5f, 0.5f, -1, 1}, true},
        {"through a corner", {0, 0, 1, 1}, {0, 0, -1, 1}, true},
        {"through an edge", {1, 1, 1, 1}, {1, 1, -1, 1}, true},
        {"ending on the plane", {0.5f, 0.5f, 1, 1}, {0.5f, 0.5f, 0, 1}, true},
        {"starting on the plane", {0.5f, 0.5f, 0, 1}, {0.5f, 0.5f, -1, 1}, true},
        {"short of the plane", {0.5f, 0.5f, 1, 1}, {0.5f, 0.5f, 0.1f, 1}, false},
        {"beside the triangle", {1.5f, 1.5f, 1, 1}, {1.5f, 1.5f, -1, 1}, false},
    };
    for (const auto& c : cases)
    {
        CPierceRay ray(c.start, c.end);
        EXPECT_EQ(c.hit, ray.IntersectTriangle(p0, p1, p2)) << c.what;
    }
    CPierceRay ray({0.5f, 0.25f, 1, 1}, {0.5f, 0.25f, -1, 1});
    ASSERT_TRUE(ray.IntersectTriangle(p0, p1, p2));
    EXPECT_NEAR(0.625f, ray.Weight(0), 1e-6);
    EXPECT_NEAR(0.25f, ray.Weight(1), 1e-6);
    EXPECT_NEAR(0.125f, ray.Weight(2), 1e-6);
    EXPECT_NEAR(0.5f, ray.Hit().x, 1e-6);
    EXPECT_NEAR(0.0f, ray.Hit().z, 1e-6);
    EXPECT_NEAR(1.0f, ray.HitNormal().k, 1e-6);
    const VXPixel pixel = ray.Interpolate({0, 0}, {1, 0}, {0, 1});
    EXPECT_NEAR(0.25f, pixel.u, 1e-6);
    EXPECT_NEAR(0.125f, pixel.v, 1e-6);
}

// A triangle of a damaged mesh naming vertices outside the array is passed over.
TEST(CPierceRayTest, TrianglesOutsideTheArraysAreNoHit)
{
    CLumpArrayEx<CTopologyVertex> vertices(8);
    CLumpArrayEx<CTopologyTriangle> triangles(8);
    vertices.SetSize(4);
    vertices[1].point = {0, 0, 0, 1};
    vertices[2].point = {2, 0, 0, 1};
    vertices[3].point = {0, 2, 0, 1};
    triangles.SetSize(3);
    triangles[1].triangle = {1, 2, 3};
    triangles[2].triangle = {1, 2, 4000000};
    CPierceRay ray({0.5f, 0.5f, 1, 1}, {0.5f, 0.5f, -1, 1});
    VXPixel pixel{};
    EXPECT_TRUE(ray.PierceTriangle(vertices, triangles, 1, pixel));
    EXPECT_TRUE(ray.PierceTriangleTexture(vertices, triangles, 1, pixel));
    for (LONG index : {0, 2, 3, -1})
    {
        EXPECT_FALSE(ray.PierceTriangle(vertices, triangles, index, pixel)) << index;
        EXPECT_FALSE(ray.PierceTriangleTexture(vertices, triangles, index, pixel)) << index;
    }
}

TEST(CPlaneCutEdgeTest, CrossesThePlaneWhereTheHeightsSayAndSkipsEdgesInIt)
{
    std::vector<Point> points{{0, 0, 0.5f, 1}, {4, 8, -1.5f, 1}, {1, 1, 0, 1}, {2, 2, 0, 1}, {3, 3, 1, 1}};
    Point crossing{9, 9, 9, 1};
    EXPECT_TRUE(CPlaneCutEdge(0, 1).Crossing(points, crossing));
    EXPECT_NEAR(1.0f, crossing.x, 1e-6);
    EXPECT_NEAR(2.0f, crossing.y, 1e-6);
    EXPECT_NEAR(0.0f, crossing.z, 1e-6);
    crossing = {9, 9, 9, 1};
    EXPECT_TRUE(CPlaneCutEdge(2, 3).Crossing(points, crossing));
    EXPECT_EQ(9.0f, crossing.x);
    EXPECT_TRUE(CPlaneCutEdge(2, 4).Crossing(points, crossing));
    EXPECT_EQ(1.0f, crossing.x);
    EXPECT_FALSE(CPlaneCutEdge(0, 4).Crossing(points, crossing));
    EXPECT_FALSE(CPlaneCutEdge(0, 5).Crossing(points, crossing));
    EXPECT_FALSE(CPlaneCutEdge(-1, 0).Crossing(points, crossing));
}

// An interval between two columns of vertices lies on the quad between them.
TEST(CVertexLUTTest, ExtentRangeWidensTheTouchedQuads)
{
    const std::pair<float, float> empty{-FLT_MAX, FLT_MAX};
    // Columns 0 .. 5 at x = 0 .. 5; column 3 has no vertex.
    const std::vector<std::pair<float, float>> extents{{0, 0}, {1, 1}, {2, 2}, empty, {4, 4}, {5, 5}};
    const struct
    {
        float lo, hi;
        int first, last;
    } cases[] = {{2, 2, 0, 3},       {3.5f, 4, 2, 4},    {5, 9, 2, 4}, {0, 0, 0, 1},
                 {0.5f, 0.5f, 0, 1}, {2.5f, 3.5f, 1, 0}, {7, 8, 1, 0}};
    for (const auto& c : cases)
    {
        int first = -9;
        int last = -9;
        CVertexLUT::ExtentRange(extents, c.lo, c.hi, first, last);
        if (c.first > c.last)
        {
            EXPECT_GT(first, last) << c.lo << ", " << c.hi;
            continue;
        }
        EXPECT_EQ(c.first, first) << c.lo << ", " << c.hi;
        EXPECT_EQ(c.last, last) << c.lo << ", " << c.hi;
    }
}
} // namespace

TEST_F(CScanGeometryFixture, PierceFindsAPlaneWithinTheTolerance)
{
    SetGrid(*m_scan, 3, 3, 0, 0);
    VXPoint center{0.5f, 0.25f, 1};
    VXVector down{0, 0, -1};
    VXVector up{0, 0, 1};
    VXVertex hit{};
    LONG triangle = 0;
    EXPECT_EQ(S_OK, m_scan->Pierce(&center, &down, &up, 2, &hit, &triangle));
    EXPECT_EQ(1, triangle);
    EXPECT_NEAR(0.5f, hit.x, 1e-6);
    EXPECT_NEAR(0.25f, hit.y, 1e-6);
    EXPECT_NEAR(0.0f, hit.z, 1e-6);
    EXPECT_NEAR(1.0f, hit.k, 1e-6);
    EXPECT_NEAR(0.05f, hit.u, 1e-6);
    EXPECT_NEAR(0.05f, hit.v, 1e-6);

    // Facing away from the half space still counts when nothing else is met.
    EXPECT_EQ(S_OK, m_scan->Pierce(&center, &down, &down, 2, &hit, &triangle));
    EXPECT_EQ(1, triangle);

    EXPECT_EQ(S_FALSE, m_scan->Pierce(&center, &down, &up, 0.5f, &hit, &triangle));
    EXPECT_EQ(-1.0f, hit.u);
    EXPECT_EQ(-1.0f, hit.v);
    EXPECT_EQ(0.0f, hit.z);

    float tu = 0;
    float tv = 0;
    VXPoint point{7, 7, 7};
    VXVector normal{7, 7, 7};
    center = {1.5f, 1.5f, 0.5f};
    EXPECT_EQ(S_OK, m_scan->PierceT(&center, &down, &up, 1, &tu, &tv, &point, &normal, &triangle));
    EXPECT_NEAR(15.0f, tu, 1e-4);
    EXPECT_NEAR(15.0f, tv, 1e-4);
    EXPECT_NEAR(0.0f, point.z, 1e-6);
    center = {9, 9, 0.5f};
    EXPECT_EQ(S_FALSE, m_scan->PierceT(&center, &down, &up, 1, &tu, &tv, &point, &normal, &triangle));
    EXPECT_EQ(-1, triangle);
    EXPECT_EQ(0.0f, point.x);
    EXPECT_EQ(0.0f, normal.k);
    EXPECT_EQ(vxErrorInvalidPointer,
              m_scan->PierceT(&center, &down, &up, 1, &tu, nullptr, &point, &normal, &triangle));
}

// Two flat scans, the neighbour 0.05 above and one column to the right: the cells of this scan's
// second and third columns lie on it.
class CScanOverlapTest : public CScanGeometryFixture
{
protected:
    void SetUp() override
    {
        CScanGeometryFixture::SetUp();
        ASSERT_EQ(S_OK, CComObject<CFixtureScan>::CreateInstance(&m_neighbor));
        m_neighbor->AddRef();
        SetGrid(*m_scan, 4, 3, 0, 0);
    }
    void TearDown() override
    {
        m_neighbor->Release();
        CScanGeometryFixture::TearDown();
    }
    HRESULT Overlap(LONG maxElems, std::vector<VXUVOverlap>& found,
                    const std::vector<VXMatrixPixel>& skip = {})
    {
        found.assign(static_cast<std::size_t>(std::max<LONG>(maxElems, 1)), VXUVOverlap{});
        std::vector<LONG> triangles(found.size(), 0);
        LONG count = -1;
        const HRESULT hr = m_scan->OverlapEx(m_neighbor, 0.1f, nullptr, static_cast<LONG>(skip.size()),
                                             const_cast<VXMatrixPixel*>(skip.data()), maxElems, found.data(),
                                             &count, triangles.data());
        found.resize(static_cast<std::size_t>(std::max<LONG>(count, 0)));
        return hr;
    }
    static std::set<std::pair<LONG, LONG>> Cells(const std::vector<VXUVOverlap>& found)
    {
        std::set<std::pair<LONG, LONG>> cells;
        for (const VXUVOverlap& o : found)
        {
            cells.emplace(o.u, o.v);
        }
        return cells;
    }

    CComObject<CFixtureScan>* m_neighbor = nullptr;
};

TEST_F(CScanOverlapTest, FindsTheCellsOnTheNeighbourAndItsTextureThere)
{
    SetGrid(*m_neighbor, 4, 3, 0.05f, 1);
    std::vector<VXUVOverlap> found;
    EXPECT_EQ(S_OK, Overlap(100, found));
    const std::set<std::pair<LONG, LONG>> expected{{1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1},
                                                   {2, 2}, {3, 0}, {3, 1}, {3, 2}};
    EXPECT_EQ(expected, Cells(found));
    for (const VXUVOverlap& o : found)
    {
        EXPECT_NEAR(10.0f * static_cast<float>(o.u - 1), o.tu, 1e-3) << o.u << ", " << o.v;
        EXPECT_NEAR(10.0f * static_cast<float>(o.v), o.tv, 1e-3) << o.u << ", " << o.v;
    }

    // One more than the room: the output is full.
    EXPECT_EQ(S_FALSE, Overlap(8, found));
    EXPECT_EQ(8u, found.size());
    EXPECT_EQ(S_OK, Overlap(9, found));

    // A skipped cell on the sparse grid is still tested; one next to a hit is not.
    EXPECT_EQ(S_OK, Overlap(100, found, {{1, 1}, {2, 0}}));
    EXPECT_EQ(8u, found.size());
    EXPECT_EQ(0u, Cells(found).count({2, 0}));
    // Skip cells outside the table are passed over.
    EXPECT_EQ(S_OK, Overlap(100, found, {{-5, 1}, {4, 0}, {0, 3}, {2000000000, -2000000000}}));
    EXPECT_EQ(9u, found.size());

    LONG count = 5;
    VXUVOverlap one{};
    LONG triangle = 0;
    EXPECT_EQ(vxErrorInvalidArgument,
              m_scan->OverlapEx(m_neighbor, 0.1f, nullptr, 0, nullptr, 0, &one, &count, &triangle));
    EXPECT_EQ(0, count);
    EXPECT_EQ(vxErrorOutOfMemory, m_scan->Overlap(m_neighbor, 0.1f, nullptr, 0, nullptr, -1, &one, &count));
}

TEST_F(CScanOverlapTest, AFarOrBackFacingNeighbourHasNoOverlap)
{
    const struct
    {
        const char* what;
        float z;
        float xOffset;
        bool flipped;
    } cases[] = {{"beyond the tolerance", 0.5f, 0, false},
                 {"beside it", 0.05f, 10, false},
                 {"facing away", 0.05f, 0, true}};
    for (const auto& c : cases)
    {
        SetGrid(*m_neighbor, 4, 3, c.z, c.xOffset, c.flipped);
        std::vector<VXUVOverlap> found;
        EXPECT_EQ(S_OK, Overlap(100, found)) << c.what;
        EXPECT_TRUE(found.empty()) << c.what;
    }
}

// The scans of a model share one set of mesh arrays: the neighbour's pierces load its mesh over this
// scan's, and the search still reads this scan's vertices.
TEST_F(CScanOverlapTest, TheNeighboursLoadsDoNotTakeThisScansVertices)
{
    SetGrid(*m_neighbor, 4, 3, 0.05f, 1);
    m_neighbor->onLoad = [this] { m_scan->Topology().GetSharedVertexLumps(true); };
    std::vector<VXUVOverlap> found;
    EXPECT_EQ(S_OK, Overlap(100, found));
    EXPECT_EQ(9u, found.size());
}
