#include "compat/com/ComBstr.h"
#include "compat/registry/tests/ScratchRegistry.h"
#include "components/vxmodel/CFamily.h"
#include "components/vxmodel/CScan.h"
#include "components/vxmodel/IArchiveStorage.h"
#include "components/vxmodel/IArchiveStream.h"
#include "components/vxmodel/IArchiveStreams.h"
#include "components/vxmodel/Model.h"
#include "components/vxmodel/VXModelAccess.h"
#include "components/vxmodel/VXModelErrors.h"
#include "components/vxmodel/tests/ModelTestSupport.h"
#include "shared/platform/tests/FileTestSupport.h"
#include "shared/system/Error.h"

#include <array>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The scan's mesh in its model's loaded topology: loading and unloading, the look-up tables built
// from it, the triangulation of the vertex grid and the culling of triangles.

struct SStoredVertex
{
    float u, v, x, y, z;
};

struct SStoredTriangle
{
    LONG a, b, c;
};

// The bytes of a "Topology" stream holding the vertices and triangles (placeholders included).
std::string TopologyBytes(const std::vector<SStoredVertex>& vertices,
                          const std::vector<SStoredTriangle>& triangles)
{
    std::string bytes;
    const auto put = [&bytes](const void* data, std::size_t size)
    { bytes.append(static_cast<const char*>(data), size); };
    const auto vertexCount = static_cast<LONG>(vertices.size());
    put(&vertexCount, 4);
    put(vertices.data(), vertices.size() * sizeof(SStoredVertex));
    const auto triangleCount = static_cast<LONG>(triangles.size());
    put(&triangleCount, 4);
    put(triangles.data(), triangles.size() * sizeof(SStoredTriangle));
    return bytes;
}

// The four corners of a 2 x 2 texture with its two triangles, in the order the grid triangulation
// gives them: (TL, TR, BL) and (BR, BL, TR).
const std::vector<SStoredVertex> kQuadVertices = {
    {-1, -1, 0, 0, 0}, {0, 0, 0, 0, 0}, {0.5f, 0, 1, 0, 0}, {0, 0.5f, 0, 1, 0}, {0.5f, 0.5f, 1, 1, 0}};
const std::vector<SStoredTriangle> kQuadTriangles = {{0, 0, 0}, {1, 2, 3}, {4, 3, 2}};

class ScanTopologyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_scratch = std::make_unique<CScratchRegistry>();
        m_model = NewModel("first.scn");
        m_first = AddScan(m_model, u"S1");
        m_second = AddScan(m_model, u"S2");
    }

    void TearDown() override
    {
        m_first.Release();
        m_second.Release();
        for (auto& model : m_models)
        {
            model->Close();
        }
    }

    CComPtr<IModel> NewModel(const std::string& leaf)
    {
        CComPtr<IModel> model = MakeModel();
        EXPECT_EQ(S_OK, model->AccessKey(VXAccessConstant()));
        EXPECT_EQ(S_OK, model->Create(CComBSTR::FromUtf8(m_folder / leaf), vxFileReadWrite));
        m_models.push_back(model);
        return model;
    }

    static CComPtr<IScan> AddScan(IModel* model, const char16_t* key)
    {
        CComPtr<IFamily> root;
        CComPtr<IScan> scan;
        EXPECT_EQ(S_OK, model->get_Root(&root));
        EXPECT_EQ(S_OK, root->get_AddScan(CComBSTR(key), &scan));
        return scan;
    }

    static HRESULT PutStream(IScan* scan, const char16_t* name, const std::string& bytes)
    {
        return PutElementStream(scan, name, bytes);
    }

    // Gives the scan a texture of width x height pixels through its "Texture" record.
    static void SetTexture(IScan* scan, LONG width, LONG height)
    {
        std::string bytes(16, '\0');
        std::memcpy(bytes.data(), &width, 4);
        std::memcpy(bytes.data() + 4, &height, 4);
        ASSERT_EQ(S_OK, PutStream(scan, u"Texture", bytes));
        ASSERT_EQ(S_OK, scan->Read());
        // Read loads the mesh of a scan whose counts were never computed; the tests load it themselves.
        ASSERT_TRUE(SUCCEEDED(scan->UnloadTopology(0)));
    }

    static CScan& Of(IScan* scan) { return *static_cast<CScan*>(scan); }
    static CSharedTopology& Topology(IScan* scan) { return Of(scan).Topology(); }
    static std::string Guid(IScan* scan) { return Of(scan).Properties().GetGUID(); }
    static CVertexLUT& VertexLUT(IScan* scan) { return Of(scan).m_dataVertexLUT; }
    static CTriangleLUT& TriangleLUT(IScan* scan) { return Of(scan).m_dataTriangleLUT; }
    static std::uint32_t Vertices(IScan* scan)
    {
        return Topology(scan).GetSharedVertexLumps(false).GetSize();
    }
    static std::uint32_t Triangles(IScan* scan)
    {
        return Topology(scan).GetSharedTriangleLumps(false).GetSize();
    }

    CScratchFolder m_folder;
    std::unique_ptr<CScratchRegistry> m_scratch;
    std::vector<CComPtr<IModel>> m_models;
    CComPtr<IModel> m_model;
    CComPtr<IScan> m_first;
    CComPtr<IScan> m_second;
};

namespace
{
TEST_F(ScanTopologyTest, ASecondLoadReadsNothingAndAnotherScansLoadInBetweenMakesItReadAgain)
{
    ASSERT_EQ(S_OK, PutStream(m_first, u"Topology", TopologyBytes(kQuadVertices, kQuadTriangles)));
    ASSERT_EQ(S_OK,
              PutStream(m_second, u"Topology", TopologyBytes({{-1, -1, 0, 0, 0}, {0, 0, 1, 2, 3}}, {})));

    EXPECT_EQ(S_OK, m_first->LoadTopology(0));
    EXPECT_EQ(5u, Vertices(m_first));
    EXPECT_EQ(3u, Triangles(m_first));
    EXPECT_EQ(Guid(m_first), Topology(m_first).TopologyOwnerGUID({}));
    EXPECT_TRUE(Of(m_first).OwnsStoredTopology());
    EXPECT_EQ(S_FALSE, m_first->LoadTopology(0));

    EXPECT_EQ(S_OK, m_second->LoadTopology(0));
    EXPECT_EQ(2u, Vertices(m_second));
    EXPECT_FALSE(Of(m_first).OwnsStoredTopology());
    EXPECT_EQ(S_OK, m_first->LoadTopology(0));
    EXPECT_EQ(5u, Vertices(m_first));
    // The normals are computed after reading: the quad faces +z.
    EXPECT_NEAR(1.0f, Topology(m_first).GetSharedVertexLumps(false)[1].normal.k, 1e-6f);
}

TEST_F(ScanTopologyTest, AScanWithoutAStoredMeshOwnsAnEmptyTopology)
{
    ASSERT_EQ(S_OK, PutStream(m_second, u"Topology", TopologyBytes(kQuadVertices, kQuadTriangles)));
    ASSERT_EQ(S_OK, m_second->LoadTopology(0));
    EXPECT_EQ(S_FALSE, m_first->LoadTopology(0));
    EXPECT_EQ(0u, Vertices(m_first));
    EXPECT_EQ(0u, Triangles(m_first));
    EXPECT_EQ(Guid(m_first), Topology(m_first).TopologyOwnerGUID({}));
}

TEST_F(ScanTopologyTest, UnloadingWritesOnlyTheOwnersStoredMeshAndAlwaysEmptiesTheTopology)
{
    ASSERT_EQ(S_OK, PutStream(m_first, u"Topology", TopologyBytes(kQuadVertices, kQuadTriangles)));
    ASSERT_EQ(S_OK, m_first->LoadTopology(1));
    EXPECT_EQ(S_FALSE, m_first->UnloadTopology(0));
    EXPECT_EQ(0u, Vertices(m_first));
    EXPECT_EQ("dummy guid", Topology(m_first).TopologyOwnerGUID({}));
    EXPECT_EQ(0, VertexLUT(m_first).m_cells.GetWidth());
    EXPECT_EQ(0u, VertexLUT(m_first).m_indices.GetSize());

    // A change written by the owner's unload is what the next load reads.
    ASSERT_EQ(S_OK, m_first->LoadTopology(0));
    Topology(m_first).GetSharedVertexLumps(false)[1].point.z = 7.0f;
    EXPECT_EQ(S_OK, m_first->UnloadTopology(1));
    ASSERT_EQ(S_OK, m_first->LoadTopology(0));
    EXPECT_EQ(7.0f, Topology(m_first).GetSharedVertexLumps(false)[1].point.z);

    // Another scan's unload writes nothing of the owner's and still empties the topology.
    Topology(m_first).GetSharedVertexLumps(false)[1].point.z = 9.0f;
    EXPECT_EQ(S_FALSE, m_second->UnloadTopology(1));
    EXPECT_EQ(0u, Vertices(m_first));
    ASSERT_EQ(S_OK, m_first->LoadTopology(0));
    EXPECT_EQ(7.0f, Topology(m_first).GetSharedVertexLumps(false)[1].point.z);
}

TEST_F(ScanTopologyTest, ARawTopologyIsNeverWrittenBack)
{
    ASSERT_EQ(S_OK, PutStream(m_first, u"Topology", TopologyBytes(kQuadVertices, kQuadTriangles)));
    ASSERT_EQ(S_OK, m_first->LoadTopology(0));
    Topology(m_first).SetSharedTopologyKind(CScan::kRawTopology);
    Topology(m_first).GetSharedVertexLumps(false)[1].point.z = 5.0f;
    EXPECT_EQ(S_FALSE, m_first->UnloadTopology(1));
    ASSERT_EQ(S_OK, m_first->LoadTopology(0));
    EXPECT_EQ(0.0f, Topology(m_first).GetSharedVertexLumps(false)[1].point.z);
}

// A damaged "Topology" stream: the load fails, nothing of it stays loaded, no scan takes the
// topology for its own, and nothing the stream claims is allocated beyond what it holds.
TEST_F(ScanTopologyTest, ADamagedStoredMeshIsRefusedAndLeavesNoOnesTopology)
{
    const std::string good = TopologyBytes(kQuadVertices, kQuadTriangles);
    std::string hugeVertexCount = good;
    const LONG huge = 0x7FFFFFFF;
    std::memcpy(hugeVertexCount.data(), &huge, 4);
    std::string negativeTriangleCount = good;
    const LONG negative = -1;
    std::memcpy(negativeTriangleCount.data() + 4 + 5 * 20, &negative, 4);
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"truncated in the vertices", good.substr(0, 50)},
        {"truncated in the triangles", good.substr(0, good.size() - 6)},
        {"no triangle count", good.substr(0, 4 + 5 * 20)},
        {"a vertex count past the stream", hugeVertexCount},
        {"a negative triangle count", negativeTriangleCount},
        {"a corner past the vertices", TopologyBytes(kQuadVertices, {{0, 0, 0}, {1, 2, 5}})},
        {"a negative corner", TopologyBytes(kQuadVertices, {{0, 0, 0}, {1, -2, 3}})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(S_OK, PutStream(m_first, u"Topology", c.bytes));
        ASSERT_EQ(S_FALSE, m_second->LoadTopology(0));
        EXPECT_TRUE(FAILED(m_first->LoadTopology(1)));
        EXPECT_EQ(0u, Vertices(m_first));
        EXPECT_EQ(0u, Triangles(m_first));
        EXPECT_EQ("read error", Topology(m_first).TopologyOwnerGUID({}));
        EXPECT_FALSE(Of(m_first).OwnsStoredTopology());
    }
}

TEST_F(ScanTopologyTest, EachModelLoadsItsScansIntoItsOwnTopology)
{
    CComPtr<IModel> other = NewModel("second.scn");
    CComPtr<IScan> otherScan = AddScan(other, u"S1");
    ASSERT_EQ(S_OK, PutStream(m_first, u"Topology", TopologyBytes(kQuadVertices, kQuadTriangles)));
    ASSERT_EQ(S_OK,
              PutStream(otherScan, u"Topology", TopologyBytes({{-1, -1, 0, 0, 0}, {0, 0, 1, 2, 3}}, {})));
    ASSERT_EQ(S_OK, m_first->LoadTopology(0));
    ASSERT_EQ(S_OK, otherScan->LoadTopology(0));
    EXPECT_NE(&Topology(m_first), &Topology(otherScan));
    EXPECT_EQ(5u, Vertices(m_first));
    EXPECT_EQ(2u, Vertices(otherScan));
    EXPECT_TRUE(Of(m_first).OwnsStoredTopology());
    EXPECT_EQ(S_FALSE, m_first->LoadTopology(0));
    EXPECT_EQ(S_FALSE, otherScan->UnloadTopology(0));
    EXPECT_EQ(5u, Vertices(m_first));
    otherScan.Release();
}

TEST_F(ScanTopologyTest, LoadingWithTablesPutsEachVertexOnItsCellAndEachTriangleInItsLayer)
{
    SetTexture(m_first, 2, 2);
    ASSERT_EQ(S_OK, PutStream(m_first, u"Topology", TopologyBytes(kQuadVertices, kQuadTriangles)));
    ASSERT_EQ(S_OK, m_first->LoadTopology(1));
    const auto& vertexCells = VertexLUT(m_first).m_cells;
    ASSERT_EQ(2, vertexCells.GetWidth());
    ASSERT_EQ(2, vertexCells.GetHeight());
    EXPECT_EQ(1, vertexCells.GetAt(0, 0, 0));
    EXPECT_EQ(2, vertexCells.GetAt(1, 0, 0));
    EXPECT_EQ(3, vertexCells.GetAt(0, 1, 0));
    EXPECT_EQ(4, vertexCells.GetAt(1, 1, 0));
    const auto& triangleCells = TriangleLUT(m_first).m_cells;
    ASSERT_EQ(1, triangleCells.GetWidth());
    ASSERT_EQ(1, triangleCells.GetHeight());
    EXPECT_EQ(1, triangleCells.GetAt(0, 0, 0));
    EXPECT_EQ(2, triangleCells.GetAt(0, 0, 1));
    EXPECT_EQ(0u, TriangleLUT(m_first).m_indices.GetSize());
}

TEST_F(ScanTopologyTest, ATriangleOnADisabledVertexOrInTheCulledSetIsEnteredNegated)
{
    SetTexture(m_first, 2, 2);
    ASSERT_EQ(S_OK, PutStream(m_first, u"Topology", TopologyBytes(kQuadVertices, kQuadTriangles)));
    ASSERT_EQ(S_OK, m_first->LoadTopology(1));
    VertexLUT(m_first).m_cells.SetAt(0, 0, 0, -1); // vertex 1 (TL) disabled: triangle 1 only
    std::set<std::uint32_t> culled;
    ASSERT_EQ(S_OK, Of(m_first)._doTriangles2TriangleLUT(culled));
    EXPECT_EQ(-1, TriangleLUT(m_first).m_cells.GetAt(0, 0, 0));
    EXPECT_EQ(2, TriangleLUT(m_first).m_cells.GetAt(0, 0, 1));
    EXPECT_EQ(std::set<std::uint32_t>{1}, culled);

    VertexLUT(m_first).m_cells.SetAt(0, 0, 0, 1);
    culled = {2};
    ASSERT_EQ(S_OK, Of(m_first)._doTriangles2TriangleLUT(culled));
    EXPECT_EQ(1, TriangleLUT(m_first).m_cells.GetAt(0, 0, 0));
    EXPECT_EQ(-2, TriangleLUT(m_first).m_cells.GetAt(0, 0, 1));
}

TEST_F(ScanTopologyTest, ADecimatedScanListsEveryTriangleAndVertexInsteadOfPlacingThem)
{
    SetTexture(m_first, 2, 2);
    ASSERT_EQ(S_OK, m_first->put_Decimated(1));
    ASSERT_EQ(S_OK, PutStream(m_first, u"Topology", TopologyBytes(kQuadVertices, kQuadTriangles)));
    ASSERT_EQ(S_OK, m_first->LoadTopology(1));
    EXPECT_EQ(0, VertexLUT(m_first).m_cells.GetWidth());
    EXPECT_EQ(4u, VertexLUT(m_first).m_indices.GetSize());
    EXPECT_EQ(0, TriangleLUT(m_first).m_cells.GetWidth());
    ASSERT_EQ(2u, TriangleLUT(m_first).m_indices.GetSize());
    EXPECT_EQ(1, TriangleLUT(m_first).m_indices[0]);
    EXPECT_EQ(2, TriangleLUT(m_first).m_indices[1]);
}

TEST_F(ScanTopologyTest, ATextureSizeNoScannerGivesIsRefusedBeforeTheTableIsSized)
{
    SetTexture(m_first, 0x7FFFFFFF, 0x7FFFFFFF);
    ASSERT_EQ(S_OK, PutStream(m_first, u"Topology", TopologyBytes(kQuadVertices, kQuadTriangles)));
    EXPECT_EQ(vxErrorIndexOutOfRange, m_first->LoadTopology(1));
    EXPECT_EQ(0, VertexLUT(m_first).m_cells.GetWidth());
}

// The grid triangulation: which corners of a quad carry a vertex decides its triangles.
TEST_F(ScanTopologyTest, EachQuadBecomesTheTrianglesItsCornersAllow)
{
    const struct
    {
        const char* name;
        int tl, tr, bl, br;
        std::vector<SStoredTriangle> triangles;
        int layer0, layer1;
    } cases[] = {
        {"all four", 1, 2, 3, 4, {{1, 2, 3}, {4, 3, 2}}, 1, 2},
        {"no bottom left", 1, 2, 0, 4, {{2, 4, 1}}, 1, 0},
        {"no top right", 1, 0, 3, 4, {{3, 1, 4}}, 0, 1},
        {"no top left", 0, 2, 3, 4, {{4, 3, 2}}, 0, 1},
        {"a disabled corner counts as empty", -1, 2, 3, 4, {{4, 3, 2}}, 0, 1},
        {"two corners", 1, 0, 0, 4, {}, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Topology(m_first).GetSharedTriangleLumps(true);
        auto& cells = VertexLUT(m_first).m_cells;
        ASSERT_TRUE(cells.Resize(2, 2, 0));
        cells.SetAt(0, 0, 0, c.tl);
        cells.SetAt(1, 0, 0, c.tr);
        cells.SetAt(0, 1, 0, c.bl);
        cells.SetAt(1, 1, 0, c.br);
        ASSERT_EQ(S_OK, Of(m_first)._doVertexLUT2Triangles());
        const auto& triangles = Topology(m_first).GetSharedTriangleLumps(false);
        ASSERT_EQ(c.triangles.size() + 1, triangles.GetSize());
        for (std::uint32_t i = 0; i < c.triangles.size(); ++i)
        {
            EXPECT_EQ(c.triangles[i].a, triangles[i + 1].triangle.a);
            EXPECT_EQ(c.triangles[i].b, triangles[i + 1].triangle.b);
            EXPECT_EQ(c.triangles[i].c, triangles[i + 1].triangle.c);
        }
        EXPECT_EQ(c.layer0, TriangleLUT(m_first).m_cells.GetAt(0, 0, 0));
        EXPECT_EQ(c.layer1, TriangleLUT(m_first).m_cells.GetAt(0, 0, 1));
    }
}

TEST_F(ScanTopologyTest, AGridOfOneColumnOrRowIsNotTriangulated)
{
    for (const auto& size : {std::pair{1, 5}, std::pair{5, 1}})
    {
        ASSERT_TRUE(VertexLUT(m_first).m_cells.Resize(size.first, size.second, 0));
        EXPECT_EQ(S_FALSE, Of(m_first)._doVertexLUT2Triangles());
        EXPECT_EQ(0u, Triangles(m_first));
        EXPECT_EQ(0, TriangleLUT(m_first).m_cells.GetWidth());
    }
}

// One triangle of the loaded topology with the given corners; its normal as computed.
void LoadTriangle(CSharedTopology& topology, const pnt3d<float, 0>& a, const pnt3d<float, 0>& b,
                  const pnt3d<float, 0>& c)
{
    auto& vertices = topology.GetSharedVertexLumps(true);
    auto& triangles = topology.GetSharedTriangleLumps(true);
    vertices.SetSize(4);
    vertices[1].point = a;
    vertices[2].point = b;
    vertices[3].point = c;
    triangles.SetSize(2);
    triangles[1].triangle = VXTriangle{1, 2, 3};
    topology.ComputeTriangleNormals();
}

TEST(CullTrianglesTest, ATriangleGoesWhenItLeansTooFarOrHasTooLongAnEdge)
{
    constexpr double kPi = 3.14159265358979323846;
    const float tilt45 = 1.0f; // the triangle below rises by 1 over 1: its normal leans 45 degrees
    const struct
    {
        const char* name;
        pnt3d<float, 0> a, b, c;
        double angle;
        float length;
        std::int32_t count;
    } cases[] = {
        {"flat and short", {0, 0, 0}, {0.01f, 0, 0}, {0, 0.01f, 0}, 60 * kPi / 180, 0.025f, 0},
        {"an edge too long", {0, 0, 0}, {0.03f, 0, 0}, {0, 0.01f, 0}, 60 * kPi / 180, 0.025f, 1},
        {"leaning past the limit",
         {0, 0, 0},
         {0.01f, 0, 0.01f * tilt45},
         {0, 0.01f, 0},
         30 * kPi / 180,
         0,
         1},
        {"leaning within the limit",
         {0, 0, 0},
         {0.01f, 0, 0.01f * tilt45},
         {0, 0.01f, 0},
         50 * kPi / 180,
         0,
         0},
        {"both tests failed count twice",
         {0, 0, 0},
         {0.03f, 0, 0.03f},
         {0, 0.03f, 0},
         30 * kPi / 180,
         0.025f,
         2},
        {"facing away with the angle test off", {0, 0, 0}, {0, 0.01f, 0}, {0.01f, 0, 0}, 0, 0.025f, 1},
        {"an angle past a right angle culls nothing", {0, 0, 0}, {0, 0.01f, 0}, {0.01f, 0, 0}, kPi, 0, 0},
        {"an edge exactly at the limit stays", {0, 0, 0}, {0.5f, 0, 0}, {0.25f, 0.25f, 0}, 0, 0.5f, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CSharedTopology topology;
        LoadTriangle(topology, c.a, c.b, c.c);
        std::set<std::uint32_t> culled;
        EXPECT_EQ(c.count, topology.CullTriangles(c.angle, c.length, culled));
        EXPECT_EQ(c.count != 0, culled.count(1) == 1);
    }
}

TEST(CullTrianglesTest, EmptyArraysAreRefusedAndPlaceholdersAloneCullNothing)
{
    CSharedTopology topology;
    std::set<std::uint32_t> culled;
    try
    {
        topology.CullTriangles(0, 0.025f, culled);
        ADD_FAILURE() << "no error raised";
    }
    catch (CError* error)
    {
        EXPECT_STREQ("Error in CullTriangles", error->GetMessage());
        ASSERT_NE(nullptr, error->GetInnerError());
        EXPECT_STREQ("Bad counts: 0, 0", error->GetInnerError()->GetMessage());
        delete error;
    }
    topology.GetSharedVertexLumps(false).SetSize(1);
    topology.GetSharedTriangleLumps(false).SetSize(1);
    EXPECT_EQ(0, topology.CullTriangles(0, 0.025f, culled));
    EXPECT_TRUE(culled.empty());
}
} // namespace

namespace
{
TEST_F(ScanTopologyTest, RemovingACulledTriangleDropsTheVerticesOnlyItUsedAndRenumbersTheRest)
{
    SetTexture(m_first, 2, 2);
    ASSERT_EQ(S_OK, PutStream(m_first, u"Topology", TopologyBytes(kQuadVertices, kQuadTriangles)));
    ASSERT_EQ(S_OK, m_first->LoadTopology(1));
    TriangleLUT(m_first).m_cells.SetAt(0, 0, 0, -1); // triangle 1 (TL, TR, BL) culled
    VertexLUT(m_first).m_cells.SetAt(1, 1, 0, -4);   // vertex 4 disabled, its triangle still kept
    ASSERT_EQ(S_OK, Of(m_first).RemoveDisabledTopology());

    // Vertex 1 went; the array shrinks to the vertices kept, with no default vertex left over.
    ASSERT_EQ(4u, Vertices(m_first));
    const auto& vertices = Topology(m_first).GetSharedVertexLumps(false);
    EXPECT_EQ(1.0f, vertices[1].point.x); // old vertex 2
    EXPECT_EQ(1.0f, vertices[2].point.y); // old vertex 3
    EXPECT_EQ(1.0f, vertices[3].point.x); // old vertex 4
    EXPECT_EQ(1.0f, vertices[3].point.y);
    ASSERT_EQ(2u, Triangles(m_first));
    const VXTriangle& kept = Topology(m_first).GetSharedTriangleLumps(false)[1].triangle;
    EXPECT_EQ(3, kept.a);
    EXPECT_EQ(2, kept.b);
    EXPECT_EQ(1, kept.c);
    const auto& triangleCells = TriangleLUT(m_first).m_cells;
    EXPECT_EQ(0, triangleCells.GetAt(0, 0, 0));
    EXPECT_EQ(1, triangleCells.GetAt(0, 0, 1));
    const auto& vertexCells = VertexLUT(m_first).m_cells;
    EXPECT_EQ(0, vertexCells.GetAt(0, 0, 0));
    EXPECT_EQ(1, vertexCells.GetAt(1, 0, 0));
    EXPECT_EQ(2, vertexCells.GetAt(0, 1, 0));
    EXPECT_EQ(0, vertexCells.GetAt(1, 1, 0)); // disabled: its cell empties, the vertex stays
}

TEST_F(ScanTopologyTest, RemovalRenumbersAndDropsTheFamilysDuplicateRecordsOfTheScanOnly)
{
    SetTexture(m_first, 2, 2);
    ASSERT_EQ(S_OK, PutStream(m_first, u"Topology", TopologyBytes(kQuadVertices, kQuadTriangles)));
    CComPtr<IFamily> root;
    ASSERT_EQ(S_OK, m_model->get_Root(&root));
    LONG first = -1;
    LONG second = -1;
    ASSERT_EQ(S_OK, root->get_FindScanGUID(CComBSTR::FromUtf8(Guid(m_first)), &first));
    ASSERT_EQ(S_OK, root->get_FindScanGUID(CComBSTR::FromUtf8(Guid(m_second)), &second));
    auto* family = dynamic_cast<CFamily*>(root.Get());
    ASSERT_NE(nullptr, family);
    ASSERT_EQ(S_OK,
              family->PutDuplicates(
                  {{first, 1, second, 7, 1, 0}, {second, 9, first, 4, 1, 0}, {second, 1, second, 2, 1, 0}}));
    ASSERT_EQ(S_OK, m_first->LoadTopology(1));
    TriangleLUT(m_first).m_cells.SetAt(0, 0, 0, -1);
    ASSERT_EQ(S_OK, Of(m_first).RemoveDisabledTopology());
    const auto& records = family->GetDuplicates();
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(9, records[0].item1);
    EXPECT_EQ(3, records[0].item2); // old vertex 4
    EXPECT_EQ(1, records[1].item1); // another scan's record passes unchanged
    EXPECT_EQ(2, records[1].item2);
}

TEST_F(ScanTopologyTest, RemovalWithoutTriangleTableOrListedTrianglesDoesNothing)
{
    ASSERT_EQ(S_OK, PutStream(m_first, u"Topology", TopologyBytes(kQuadVertices, kQuadTriangles)));
    ASSERT_EQ(S_OK, m_first->LoadTopology(0));
    EXPECT_EQ(S_FALSE, Of(m_first).RemoveDisabledTopology());
    EXPECT_EQ(5u, Vertices(m_first));
    EXPECT_EQ(3u, Triangles(m_first));
}

TEST_F(ScanTopologyTest, TheStoredMeshMadeCurrentIsReadOnlyWhenItIsNotLoadedAlready)
{
    ASSERT_EQ(S_OK, PutStream(m_first, u"Topology", TopologyBytes(kQuadVertices, kQuadTriangles)));
    EXPECT_EQ(S_OK, m_first->ComputeRawTopology(0, 0));
    EXPECT_TRUE(Of(m_first).OwnsStoredTopology());
    Topology(m_first).GetSharedVertexLumps(false)[1].point.z = 3.0f;
    EXPECT_EQ(S_OK, m_first->ComputeRawTopology(0, 0));
    EXPECT_EQ(3.0f, Topology(m_first).GetSharedVertexLumps(false)[1].point.z); // not read again

    ASSERT_EQ(S_OK, PutStream(m_second, u"Topology", TopologyBytes(kQuadVertices, {{0, 0, 0}, {1, 2, 9}})));
    EXPECT_EQ(vxErrorIndexOutOfRange, m_second->ComputeRawTopology(0, 0));
    EXPECT_EQ("read error", Topology(m_second).TopologyOwnerGUID({}));
}

TEST_F(ScanTopologyTest, ANegativeCombinationIsRefusedBeforeAnythingRuns)
{
    EXPECT_EQ(vxErrorInvalidArgument, m_first->ComputeRawTopology(-2, 1));
}
} // namespace

namespace
{
// A mesh put together by other means than a load may name vertices that are not there: each
// operation on it leaves such a triangle off its grid and never reads past the vertices.
TEST_F(ScanTopologyTest, ATriangleNamingAMissingVertexIsNeverPlacedOrFollowed)
{
    SetTexture(m_first, 2, 2);
    ASSERT_EQ(S_OK, PutStream(m_first, u"Topology", TopologyBytes(kQuadVertices, kQuadTriangles)));
    ASSERT_EQ(S_OK, m_first->LoadTopology(1));
    auto& triangles = Topology(m_first).GetSharedTriangleLumps(false);
    triangles.SetAtGrow(3, CTopologyTriangle{VXTriangle{1, 2, 1 << 30}, {}});
    triangles.SetAtGrow(4, CTopologyTriangle{VXTriangle{-7, 2, 3}, {}});

    std::set<std::uint32_t> culled;
    ASSERT_EQ(S_OK, Of(m_first)._doTriangles2TriangleLUT(culled));
    const auto& zipper = TriangleLUT(m_first).m_indices;
    ASSERT_EQ(2u, zipper.GetSize());
    EXPECT_EQ(3, zipper[0]);
    EXPECT_EQ(4, zipper[1]);

    culled.clear();
    EXPECT_EQ(2, Topology(m_first).CullTriangles(3.0, 100.0f, culled));
    EXPECT_EQ((std::set<std::uint32_t>{3, 4}), culled);

    // Removal keeps no vertex for them: the quad's vertices and triangles stay as they were.
    ASSERT_EQ(S_OK, Of(m_first).RemoveDisabledTopology());
    EXPECT_EQ(5u, Vertices(m_first));
    EXPECT_EQ(5u, Triangles(m_first));
    EXPECT_EQ(0, triangles[3].triangle.c);
    EXPECT_EQ(0, triangles[4].triangle.a);
}
} // namespace

namespace
{
class ScanTriangleAddingTest : public ScanTopologyTest
{
protected:
    void SetUp() override
    {
        ScanTopologyTest::SetUp();
        SetTexture(m_first, 2, 2);
        ASSERT_EQ(S_OK, PutStream(m_first, u"Topology", TopologyBytes(kQuadVertices, kQuadTriangles)));
    }

    HRESULT Add(const std::array<float, 6>& texture, std::array<VXPoint, 3> points)
    {
        return m_first->AddTriangleT(texture[0], texture[1], &points[0], texture[2], texture[3], &points[1],
                                     texture[4], texture[5], &points[2]);
    }
};

TEST_F(ScanTriangleAddingTest, ATriangleAlongAnEdgeRunningTheSameWayIsAddedReversed)
{
    // The other scan's counts are known, so the family's recount after the addition loads no other
    // mesh over the edited one.
    ASSERT_EQ(S_FALSE, m_second->LoadTopology(0));
    ASSERT_EQ(S_OK, Of(m_second)._doUpdateCounts());
    // Corners on vertex 1 (TL) and 2 (TR), whose edge runs 1 -> 2 in triangle 1, and a new vertex.
    ASSERT_EQ(S_OK, Add({0, 0, 1, 0, 1.5f, 0.5f}, {VXPoint{0, 0, 0}, VXPoint{1, 0, 0}, VXPoint{5, 5, 5}}));
    ASSERT_EQ(6u, Vertices(m_first));
    ASSERT_EQ(4u, Triangles(m_first));
    const CTopologyTriangle& added = Topology(m_first).GetSharedTriangleLumps(false)[3];
    EXPECT_EQ(5, added.triangle.a);
    EXPECT_EQ(2, added.triangle.b);
    EXPECT_EQ(1, added.triangle.c);
    const auto& listed = TriangleLUT(m_first).m_indices;
    ASSERT_EQ(1u, listed.GetSize());
    EXPECT_EQ(3, listed[0]);
}

TEST_F(ScanTriangleAddingTest, CornersOnOneVertexOrOnADisabledOneAddNothing)
{
    EXPECT_EQ(S_FALSE, Add({0, 0, 0, 0, 0, 0}, {VXPoint{0, 0, 0}, VXPoint{0, 0, 0}, VXPoint{0, 0, 0}}));
    EXPECT_EQ(3u, Triangles(m_first));

    VertexLUT(m_first).m_cells.SetAt(1, 0, 0, -2);
    EXPECT_EQ(vxErrorIndexOutOfRange,
              Add({0, 0, 1, 0, 1.5f, 0.5f}, {VXPoint{0, 0, 0}, VXPoint{1, 0, 0}, VXPoint{5, 5, 5}}));
    EXPECT_EQ(5u, Vertices(m_first)); // no vertex was added before the refusal
    EXPECT_EQ(3u, Triangles(m_first));
}

TEST_F(ScanTriangleAddingTest, ThePredictedIndicesAreTheFoundVerticesThenTheNextNewOnes)
{
    VXPoint points[3] = {{0, 0, 0}, {1, 0.5f, 0}, {5, 5, 5}};
    LONG a = -1;
    LONG b = -1;
    LONG c = -1;
    // The second corner lies on vertex 2's cell, its point 0.5 away: a grid vertex must be near too.
    ASSERT_EQ(S_OK, m_first->GetNewTriangleABC(0, 0, &points[0], 1, 0, &points[1], 1.5f, 0.5f, &points[2], &a,
                                               &b, &c));
    EXPECT_EQ(1, a);
    EXPECT_EQ(5, b);
    EXPECT_EQ(6, c);
    // The call loaded the topology for itself and unloaded it again.
    EXPECT_EQ("dummy guid", Topology(m_first).TopologyOwnerGUID({}));
}
} // namespace
