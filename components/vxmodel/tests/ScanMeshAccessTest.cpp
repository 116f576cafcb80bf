// A scan's mesh through IScan: counts, single elements and blocks, topologies put in chunks,
// strips, surface area, flip, and the refusals of positions, pointers and corners.

#include "components/vxmodel/CScan.h"
#include "components/vxmodel/VXModelErrors.h"
#include "components/vxmodel/tests/ScanMeshFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
using scanmesh::CScanMeshTest;

class ScanMeshAccessTest : public CScanMeshTest
{
};

TEST_F(ScanMeshAccessTest, TrianglePositionsSkipThePlaceholderAndStopAtTheCount)
{
    LoadMesh(Vertices(10), {{1, 2, 3}, {2, 3, 4}, {3, 4, 5}, {4, 5, 6}});
    VXTriangle triangle{};
    ASSERT_EQ(S_OK, m_scan->get_Triangle(3, &triangle));
    EXPECT_EQ(4, triangle.a) << "position 3 is element 4";
    EXPECT_EQ(6, triangle.c);

    std::vector<VXVertex> block(5);
    EXPECT_EQ(S_FALSE, m_scan->GetVerticesEx(8, 5, block.data())) << "only 8 and 9 exist";
    EXPECT_FLOAT_EQ(9.0f, block[1].x);
    std::vector<VXTriangle> triangles(4);
    EXPECT_EQ(S_OK, m_scan->GetTriangles(4, triangles.data()));
    EXPECT_EQ(1, triangles[0].a);
}

// Every position the mesh does not hold, for every method that takes one.
TEST_F(ScanMeshAccessTest, PositionsOutsideTheMeshAreOutOfRange)
{
    LoadMesh(Vertices(10), {{1, 2, 3}, {2, 3, 4}, {3, 4, 5}, {4, 5, 6}});
    VXVertex vertex{};
    VXTriangle triangle{};
    VXVector normal{};
    std::vector<VXVertex> vertices(2);
    std::vector<VXTriangle> triangles(2);
    const struct
    {
        const char* name;
        std::function<HRESULT()> call;
    } cases[] = {
        {"get_Vertex(-1)", [&] { return m_scan->get_Vertex(-1, &vertex); }},
        {"get_Vertex(10)", [&] { return m_scan->get_Vertex(10, &vertex); }},
        {"get_Triangle(-1)", [&] { return m_scan->get_Triangle(-1, &triangle); }},
        {"get_Triangle(4)", [&] { return m_scan->get_Triangle(4, &triangle); }},
        {"putref_Vertex(10)", [&] { return m_scan->putref_Vertex(10, vertex); }},
        {"putref_Triangle(4)",
         [&] {
             return m_scan->putref_Triangle(4, VXTriangle{1, 2, 3});
         }},
        {"get_TriangleNormal(4)", [&] { return m_scan->get_TriangleNormal(4, &normal); }},
        {"GetVerticesEx(10)", [&] { return m_scan->GetVerticesEx(10, 1, vertices.data()); }},
        {"GetVerticesEx(-1)", [&] { return m_scan->GetVerticesEx(-1, 1, vertices.data()); }},
        {"GetTrianglesEx(4)", [&] { return m_scan->GetTrianglesEx(4, 1, triangles.data()); }},
        {"DisableVertexI(0)", [&] { return m_scan->DisableVertexI(0); }},
        {"DisableVertexI(10)", [&] { return m_scan->DisableVertexI(10); }},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(vxErrorIndexOutOfRange, c.call()) << c.name;
    }
}

TEST_F(ScanMeshAccessTest, NullOutputsAreInvalidPointers)
{
    LoadMesh(Vertices(3), {{0, 1, 2}});
    VXVertex vertex{};
    VXTriangle triangle{};
    const struct
    {
        const char* name;
        std::function<HRESULT()> call;
    } cases[] = {
        {"get_Vertex", [&] { return m_scan->get_Vertex(0, nullptr); }},
        {"get_Triangle", [&] { return m_scan->get_Triangle(0, nullptr); }},
        {"GetVerticesEx", [&] { return m_scan->GetVerticesEx(0, 1, nullptr); }},
        {"GetTrianglesEx", [&] { return m_scan->GetTrianglesEx(0, 1, nullptr); }},
        {"PutTopologyEx vertices",
         [&] { return m_scan->PutTopologyEx(1, 0, 0, nullptr, 0, 0, 0, &triangle); }},
        {"PutTopologyEx triangles",
         [&] { return m_scan->PutTopologyEx(1, 0, 0, &vertex, 0, 0, 0, nullptr); }},
        {"get_TriangleNormal", [&] { return m_scan->get_TriangleNormal(0, nullptr); }},
        {"get_SurfaceArea", [&] { return m_scan->get_SurfaceArea(nullptr); }},
        {"get_EdgeCountM", [&] { return m_scan->get_EdgeCountM(0, 0, nullptr); }},
        {"GetBoundariesM array",
         [&]
         {
             LONG n = 0;
             return m_scan->GetBoundariesM(4, nullptr, &n);
         }},
        {"GetBoundariesM count",
         [&]
         {
             VXMatrixPixel p[4];
             return m_scan->GetBoundariesM(4, p, nullptr);
         }},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(vxErrorInvalidPointer, c.call()) << c.name;
    }
}

TEST_F(ScanMeshAccessTest, ChunkedPutsFillTheTotalsAndBadCountsChangeNothing)
{
    const std::vector<VXVertex> vertices = ClientVertices(100);
    std::vector<VXTriangle> triangles(50, VXTriangle{1, 2, 3});
    triangles[30] = {97, 98, 99};
    ASSERT_EQ(S_OK, m_scan->PutTopologyEx(100, 0, 60, const_cast<VXVertex*>(vertices.data()), 50, 0, 30,
                                          triangles.data()));
    ASSERT_EQ(S_OK, m_scan->PutTopologyEx(100, 60, 40, const_cast<VXVertex*>(vertices.data()) + 60, 50, 30,
                                          20, triangles.data() + 30));
    EXPECT_EQ(100u, VertexArray().GetSize());
    EXPECT_EQ(51u, TriangleArray().GetSize()) << "50 and the placeholder";
    EXPECT_EQ(97, TriangleArray()[31].triangle.a);
    EXPECT_FLOAT_EQ(99.0f, VertexArray()[99].point.x);

    const struct
    {
        const char* name;
        LONG totalVertices, vertexStart, vertices, totalTriangles, triangleStart, triangles;
    } bad[] = {
        {"one vertex past the total", 100, 60, 41, 50, 30, 20},
        {"one triangle past the total", 100, 60, 40, 50, 31, 20},
        {"negative start", 100, -1, 40, 50, 30, 20},
        {"negative total", -1, 0, 0, 50, 0, 0},
        {"start and count past the long range", 100, INT32_MAX, 40, 50, 30, 20},
    };
    for (const auto& c : bad)
    {
        EXPECT_EQ(vxErrorInvalidArgument,
                  m_scan->PutTopologyEx(c.totalVertices, c.vertexStart, c.vertices,
                                        const_cast<VXVertex*>(vertices.data()), c.totalTriangles,
                                        c.triangleStart, c.triangles, triangles.data()))
            << c.name;
        EXPECT_EQ(100u, VertexArray().GetSize()) << c.name;
    }
}

// A corner outside the vertices of the put would be followed by every later mesh operation.
TEST_F(ScanMeshAccessTest, CornersOutsideTheVertexListAreRefusedAndNothingChanges)
{
    const std::vector<VXVertex> vertices = ClientVertices(4);
    const VXTriangle corners[] = {{0, 1, 4}, {-1, 1, 2}, {0, INT32_MAX, 2}};
    for (const VXTriangle& corner : corners)
    {
        LoadMesh(Vertices(3), {{0, 1, 2}});
        VXTriangle put[] = {{0, 1, 2}, corner};
        EXPECT_EQ(vxErrorIndexOutOfRange,
                  m_scan->PutTopologyEx(4, 0, 4, const_cast<VXVertex*>(vertices.data()), 2, 0, 2, put));
        EXPECT_EQ(3u, VertexArray().GetSize()) << "the vertices were not put either";
        EXPECT_EQ(2u, TriangleArray().GetSize());

        EXPECT_EQ(vxErrorIndexOutOfRange, m_scan->putref_Triangle(0, corner));
        EXPECT_EQ(2, TriangleArray()[1].triangle.c) << "the stored triangle stays";
    }
}

TEST_F(ScanMeshAccessTest, SurfaceAreaSumsTheTrianglesInSquareInches)
{
    std::vector<CTopologyVertex> vertices = Vertices(5);
    vertices[1].point = {0, 0, 0, 1};
    vertices[2].point = {1, 0, 0, 1};
    vertices[3].point = {0, 1, 0, 1};
    vertices[4].point = {2, 0, 0, 1};
    LoadMesh(vertices, {{1, 2, 3}, {1, 2, 4}});
    double area = -1;
    ASSERT_EQ(S_OK, m_scan->get_SurfaceArea(&area));
    EXPECT_DOUBLE_EQ(0.5, area) << "the degenerate triangle adds nothing";
}

TEST_F(ScanMeshAccessTest, FlipReversesWindingAndNormalsAndTwiceRestoresThem)
{
    std::vector<CTopologyVertex> vertices = Vertices(4);
    vertices[2].normal = {0, 0, 1, 0};
    LoadMesh(vertices, {{1, 2, 3}});
    TriangleArray()[1].normal = {0.5f, 0, 0, 0};
    ASSERT_EQ(S_OK, m_scan->Flip());
    EXPECT_EQ(2, TriangleArray()[1].triangle.a);
    EXPECT_EQ(1, TriangleArray()[1].triangle.b);
    EXPECT_FLOAT_EQ(-0.5f, TriangleArray()[1].normal.i);
    EXPECT_FLOAT_EQ(-1.0f, VertexArray()[2].normal.k);
    ASSERT_EQ(S_OK, m_scan->Flip());
    EXPECT_EQ(1, TriangleArray()[1].triangle.a);
    EXPECT_FLOAT_EQ(0.5f, TriangleArray()[1].normal.i);
    EXPECT_FLOAT_EQ(1.0f, VertexArray()[2].normal.k);
}

TEST_F(ScanMeshAccessTest, FlatStripsComeOutWhenTheyFitAndTheCountTellsTheSizeWhenNot)
{
    // Triangles (a b c) and (x c b) share the edge b-c: one strip "a b c x" after an empty entry 0.
    LoadMesh(Vertices(8), {{2, 3, 4}, {7, 4, 3}});
    std::vector<LONG> flat(8, -9);
    LONG count = -1;
    ASSERT_EQ(S_OK, m_scan->GetTristrips(8, flat.data(), &count));
    EXPECT_EQ(5, count);
    EXPECT_EQ((std::vector<LONG>{0, 2, 3, 4, 7, -9, -9, -9}), flat);

    std::vector<LONG> small(4, -9);
    EXPECT_EQ(S_FALSE, m_scan->GetTristrips(4, small.data(), &count));
    EXPECT_EQ(5, count);
    EXPECT_EQ(std::vector<LONG>(4, -9), small) << "nothing written";
    LONG strips = -1;
    EXPECT_EQ(S_FALSE, m_scan->GetTristripCount(&strips)) << "a flat export keeps no list";
}

TEST_F(ScanMeshAccessTest, KeptStripsAreReadStripByStripUntilDiscarded)
{
    LoadMesh(Vertices(8), {{1, 2, 3}, {4, 3, 2}, {3, 4, 5}, {5, 6, 7}});
    LONG count = -1;
    EXPECT_EQ(S_FALSE, m_scan->GetTristripCount(&count));
    EXPECT_EQ(0, count);
    LONG elems = -1;
    ASSERT_EQ(S_OK, m_scan->GetTristrips(10, nullptr, &elems));
    EXPECT_EQ(0, elems);
    ASSERT_EQ(S_OK, m_scan->GetTristripCount(&count));
    EXPECT_EQ(2, count) << "entry 0 and the strip";

    LONG length = -1;
    ASSERT_EQ(S_OK, m_scan->GetTristripLength(1, &length));
    EXPECT_EQ(5, length);
    EXPECT_EQ(S_FALSE, m_scan->GetTristripLength(2, &length));
    EXPECT_EQ(0, length);

    std::vector<LONG> strip(5, -9);
    LONG room = 3;
    EXPECT_EQ(S_FALSE, m_scan->GetTristrip(1, strip.data(), &room));
    EXPECT_EQ(5, room);
    EXPECT_EQ(-9, strip[0]) << "nothing written when it does not fit";
    ASSERT_EQ(S_OK, m_scan->GetTristrip(1, strip.data(), &room));
    EXPECT_EQ((std::vector<LONG>{1, 2, 3, 4, 5}), strip);
    room = 3;
    ASSERT_EQ(S_OK, m_scan->GetTristrip(0, strip.data(), &room));
    EXPECT_EQ(5, strip[0]) << "the loose triangle";
    EXPECT_EQ(E_FAIL, m_scan->GetTristrip(2, strip.data(), &room));

    ASSERT_EQ(S_OK, m_scan->GetTristrips(0, nullptr, nullptr));
    EXPECT_EQ(S_FALSE, m_scan->GetTristripCount(&count));
}

TEST_F(ScanMeshAccessTest, TheTwoRetiredMethodsAnswerTheirCodesWhateverTheArguments)
{
    EXPECT_EQ(vxErrorNotImplemented, m_scan->GetRawTopology(0, 0, nullptr, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(vxErrorNoInterface, m_scan->GetDecimated(0, 0, 0, 0, nullptr, nullptr, 0, nullptr, nullptr));
}
} // namespace

namespace
{
using scanmesh::CScanMeshTest;

class ScanMeshCountTest : public CScanMeshTest
{
};

TEST_F(ScanMeshCountTest, UnknownCountsAreTakenFromTheMeshAndKnownOnesFromTheProperties)
{
    LoadMesh(Vertices(10), {{1, 2, 3}, {2, 3, 4}, {3, 4, 5}, {4, 5, 6}});
    LONG vertices = -1;
    LONG triangles = -1;
    ASSERT_EQ(S_OK, m_scan->get_VertexCount(&vertices));
    ASSERT_EQ(S_OK, m_scan->get_TriangleCount(&triangles));
    EXPECT_EQ(10, vertices);
    EXPECT_EQ(4, triangles) << "the placeholder is not counted";
    TriangleArray().SetSize(0);
    ASSERT_EQ(S_OK, m_scan->get_TriangleCount(&triangles));
    EXPECT_EQ(0, triangles) << "an empty array has no placeholder to leave out";
    EXPECT_EQ(vxErrorInvalidPointer, m_scan->get_VertexCount(nullptr));
    EXPECT_EQ(vxErrorInvalidPointer, m_scan->get_TriangleCount(nullptr));
}
} // namespace

namespace
{
using scanmesh::CScanMeshTest;

class ScanMeshEditTest : public CScanMeshTest
{
};

TEST_F(ScanMeshEditTest, CountSettersResizeAndKeepThePlaceholderAndRefuseNegativeCounts)
{
    LoadMesh(Vertices(10), {{1, 2, 3}, {2, 3, 4}});
    ASSERT_EQ(S_OK, m_scan->put_TriangleCount(0));
    EXPECT_EQ(1u, TriangleArray().GetSize()) << "the placeholder stays";
    LONG count = -1;
    ASSERT_EQ(S_OK, m_scan->get_TriangleCount(&count));
    EXPECT_EQ(0, count);
    ASSERT_EQ(S_OK, m_scan->put_VertexCount(0));
    EXPECT_EQ(0u, VertexArray().GetSize());
    EXPECT_EQ(vxErrorInvalidArgument, m_scan->put_VertexCount(-1)) << "not a size of four billion";
    EXPECT_EQ(vxErrorInvalidArgument, m_scan->put_TriangleCount(-1));
    EXPECT_EQ(0u, VertexArray().GetSize());
}

TEST_F(ScanMeshEditTest, PutElementsReplaceTheStoredOnesAndClearTheTriangleNormal)
{
    LoadMesh(Vertices(4), {{1, 2, 3}});
    TriangleArray()[1].normal = {0, 0, 1, 0};
    ASSERT_EQ(S_OK, m_scan->putref_Triangle(0, VXTriangle{3, 2, 0}));
    EXPECT_EQ(3, TriangleArray()[1].triangle.a);
    EXPECT_FLOAT_EQ(0.0f, TriangleArray()[1].normal.k);
    VXVertex vertex{0.25f, 0.5f, 7, 8, 9, 0, 1, 0};
    ASSERT_EQ(S_OK, m_scan->putref_Vertex(2, vertex));
    VXVertex back{};
    ASSERT_EQ(S_OK, m_scan->get_Vertex(2, &back));
    EXPECT_FLOAT_EQ(0.25f, back.u);
    EXPECT_FLOAT_EQ(8.0f, back.y);
    EXPECT_FLOAT_EQ(1.0f, back.j);
}

TEST_F(ScanMeshEditTest, PointsCrossInModelUnitsAndAreKeptInInches)
{
    LoadMesh(Vertices(3), {{0, 1, 2}});
    ASSERT_EQ(S_OK, m_model->put_UnitsPerInch(25.4f));
    ASSERT_EQ(S_OK, m_scan->putref_Vertex(1, VXVertex{0, 0, 25.4f, 50.8f, 0, 0, 0, 1}));
    EXPECT_FLOAT_EQ(1.0f, VertexArray()[1].point.x);
    EXPECT_FLOAT_EQ(2.0f, VertexArray()[1].point.y);
    VXVertex back{};
    ASSERT_EQ(S_OK, m_scan->get_Vertex(1, &back));
    EXPECT_FLOAT_EQ(25.4f, back.x);

    VXVertex put[] = {{0, 0, 25.4f, 0, 0, 0, 0, 1}};
    VXTriangle none[1] = {};
    ASSERT_EQ(S_OK, m_scan->PutTopologyEx(3, 1, 1, put, 1, 0, 0, none));
    ASSERT_EQ(S_OK, m_scan->get_Vertex(1, &back));
    EXPECT_FLOAT_EQ(25.4f * 25.4f, back.x) << "a put topology is stored as given";
}

TEST_F(ScanMeshEditTest, TheCountOperationRecountsTheLoadedMeshIntoTheProperties)
{
    LoadMesh(Vertices(7), {{1, 2, 3}, {2, 3, 4}, {3, 4, 5}});
    LONG counts[4] = {-1, -1, -1, -1};
    ASSERT_EQ(S_OK, m_object->_doGetVertexTriangleCount(&counts[0], &counts[1], &counts[2], &counts[3]));
    EXPECT_EQ(7, counts[0]);
    EXPECT_EQ(3, counts[1]);
    EXPECT_EQ(7, counts[2]);
    EXPECT_EQ(3, counts[3]);
    TriangleArray().SetSize(2);
    LONG triangles = -1;
    ASSERT_EQ(S_OK, m_scan->get_TriangleCount(&triangles));
    EXPECT_EQ(3, triangles) << "a known count comes from the properties";
    EXPECT_EQ(vxErrorInvalidPointer,
              m_object->_doGetVertexTriangleCount(&counts[0], &counts[1], nullptr, &counts[3]));
}
} // namespace
