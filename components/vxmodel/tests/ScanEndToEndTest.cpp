// A scan from its depth grid to its saved mesh, in the scan engine's order: the grid a known camera
// sees of a known surface goes in, and the mesh that Filter makes of it lies on that surface, spans
// no depth step, and comes back from a saved and reopened model as it was stored.

#include "compat/com/ComBstr.h"
#include "compat/registry/tests/ScratchRegistry.h"
#include "components/vxmodel/CScan.h"
#include "components/vxmodel/IArchiveStorage.h"
#include "components/vxmodel/IArchiveStream.h"
#include "components/vxmodel/IArchiveStreams.h"
#include "components/vxmodel/IFamily.h"
#include "components/vxmodel/IScan.h"
#include "components/vxmodel/VXModelAccess.h"
#include "components/vxmodel/fuzz/ModelFileWalk.h"
#include "components/vxmodel/tests/ArchiveTestSupport.h"
#include "components/vxmodel/tests/ModelTestSupport.h"
#include "components/vxmodel/tests/SyntheticScan.h"
#include "shared/platform/tests/FileTestSupport.h"

#include <array>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace
{
using synthetic::CSyntheticScan;
using synthetic::ESurface;

constexpr std::int32_t kWidth = 160;
constexpr std::int32_t kHeight = 120;
// Vertices hold floats a few inches from the origin, made from float depths: a few millionths of an
// inch off at most; the tolerance leaves a margin over that and is still far below the grid step
// (about 0.035 inch at this grid's size).
constexpr double kOnSurface = 1e-4;

// The streams of a storage by name, each with its whole content.
std::map<std::string, archivetest::Bytes> StreamsOf(IModelElement* element)
{
    std::map<std::string, archivetest::Bytes> result;
    CComPtr<IArchiveStorage> storage;
    CComPtr<IArchiveStreams> streams;
    LONG count = 0;
    EXPECT_EQ(S_OK, element->get_Element(&storage));
    EXPECT_EQ(S_OK, storage->get_Streams(&streams));
    EXPECT_EQ(S_OK, streams->get_Count(&count));
    for (LONG at = 0; at < count; ++at)
    {
        CComPtr<IArchiveStream> stream;
        CComBSTR name;
        EXPECT_EQ(S_OK, streams->get_Item(at, &stream));
        EXPECT_EQ(S_OK, stream->get_Name(&name));
        result[name.ToUtf8()] = archivetest::StreamBytes(*stream);
    }
    return result;
}

struct SLoadedMesh
{
    std::vector<CTopologyVertex> vertices;
    std::vector<VXTriangle> triangles;
};

// The scan's loaded topology as plain arrays, the placeholders at 0 included.
SLoadedMesh MeshOf(IScan* scan)
{
    CSharedTopology& topology = static_cast<CScan*>(scan)->Topology();
    SLoadedMesh mesh;
    const auto& vertices = topology.GetSharedVertexLumps(false);
    const auto& triangles = topology.GetSharedTriangleLumps(false);
    for (std::uint32_t i = 0; i < vertices.GetSize(); ++i)
    {
        mesh.vertices.push_back(vertices[i]);
    }
    for (std::uint32_t i = 0; i < triangles.GetSize(); ++i)
    {
        mesh.triangles.push_back(triangles[i].triangle);
    }
    return mesh;
}

Eigen::Vector3d PointOf(const CTopologyVertex& vertex)
{
    return {vertex.point.x, vertex.point.y, vertex.point.z};
}

class ScanEndToEndTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_scratch = std::make_unique<CScratchRegistry>();
        m_model = NewModel();
        ASSERT_EQ(S_OK, m_model->Create(Name(), vxFileReadWrite));
        CComPtr<IFamily> root;
        ASSERT_EQ(S_OK, m_model->get_Root(&root));
        ASSERT_EQ(S_OK, root->get_AddScan(CComBSTR(u"S1"), &m_scan));
    }

    void TearDown() override
    {
        m_scan.Release();
        if (m_model)
        {
            m_model->Close();
        }
    }

    static CComPtr<IModel> NewModel()
    {
        CComPtr<IModel> model = MakeModel();
        EXPECT_EQ(S_OK, model->AccessKey(VXAccessConstant()));
        return model;
    }

    CComBSTR Name() const { return CComBSTR::FromUtf8(m_folder / "scan.scn"); }

    // A second scan of the model, a plane made and stored; its mesh is the loaded one then.
    CComPtr<IScan> AddProcessedScan(const char16_t* key)
    {
        CComPtr<IFamily> root;
        CComPtr<IScan> scan;
        if (m_model->get_Root(&root) != S_OK || root->get_AddScan(CComBSTR(key), &scan) != S_OK ||
            Unfiltered(ESurface::Plane).Process(scan) != S_OK)
        {
            return nullptr;
        }
        return scan;
    }

    // The surface with the depth filters off, so that every vertex comes straight from a sample.
    static CSyntheticScan Unfiltered(ESurface surface)
    {
        CSyntheticScan scan = CSyntheticScan::Make(surface, kWidth, kHeight);
        scan.m_filterParms.run_curvature_filter = 0;
        return scan;
    }

    std::unique_ptr<CScratchRegistry> m_scratch;
    CScratchFolder m_folder;
    CComPtr<IModel> m_model;
    CComPtr<IScan> m_scan;
};

struct SSurfaceCase
{
    const char* name;
    ESurface surface;
};

class ScanEndToEndSurfaceTest : public ScanEndToEndTest, public testing::WithParamInterface<SSurfaceCase>
{
};

TEST_P(ScanEndToEndSurfaceTest, FilterMakesAMeshOnTheSurfaceThatSpansNoStep)
{
    CSyntheticScan made = Unfiltered(GetParam().surface);
    ASSERT_EQ(S_OK, made.Process(m_scan));

    const SLoadedMesh mesh = MeshOf(m_scan);
    LONG vertices = 0;
    LONG triangles = 0;
    ASSERT_EQ(S_OK, m_scan->get_VertexCount(&vertices));
    ASSERT_EQ(S_OK, m_scan->get_TriangleCount(&triangles));
    EXPECT_EQ(mesh.vertices.size(), static_cast<std::size_t>(vertices));
    // The triangle count leaves out the placeholder; the vertex count does not.
    EXPECT_EQ(mesh.triangles.size() - 1, static_cast<std::size_t>(triangles));
    // The raw depth's trim takes a rim of samples along the grid's edges and holes, no more.
    EXPECT_GT(mesh.vertices.size(), made.m_samples.size() * 8 / 10);
    EXPECT_LE(mesh.vertices.size(), made.m_samples.size() + 1);
    // A grid triangulation: close to two triangles a vertex where the surface is whole.
    EXPECT_GT(mesh.triangles.size(), mesh.vertices.size());

    std::vector<float> depthAt(static_cast<std::size_t>(kWidth * kHeight), 0.0F);
    for (const VXUVDepth& sample : made.m_samples)
    {
        depthAt[static_cast<std::size_t>(sample.v * kWidth + sample.u)] = sample.depth;
    }
    for (std::size_t i = 1; i < mesh.vertices.size(); ++i)
    {
        const CTopologyVertex& vertex = mesh.vertices[i];
        ASSERT_LT(made.SurfaceDistance(PointOf(vertex)), kOnSurface) << "vertex " << i;
        // The texture coordinate names the sample's cell, and the vertex is that sample's point.
        const auto u = static_cast<std::int32_t>(std::lround(vertex.pixel.u * kWidth));
        const auto v = static_cast<std::int32_t>(kHeight - 1 - std::lround(vertex.pixel.v * kHeight));
        ASSERT_TRUE(u >= 0 && u < kWidth && v >= 0 && v < kHeight) << "vertex " << i;
        const float depth = depthAt[static_cast<std::size_t>(v * kWidth + u)];
        ASSERT_GT(depth, 0.0F) << "vertex " << i << " has no sample";
        EXPECT_LT((made.ModelPoint(u, v, depth) - PointOf(vertex)).norm(), kOnSurface) << "vertex " << i;
    }
    for (std::size_t i = 1; i < mesh.triangles.size(); ++i)
    {
        const VXTriangle& t = mesh.triangles[i];
        for (const LONG corner : {t.a, t.b, t.c})
        {
            ASSERT_TRUE(corner > 0 && static_cast<std::size_t>(corner) < mesh.vertices.size())
                << "triangle " << i;
        }
        if (GetParam().surface == ESurface::SteppedPlane)
        {
            const int level = CSyntheticScan::Level(PointOf(mesh.vertices[static_cast<std::size_t>(t.a)]));
            EXPECT_EQ(level, CSyntheticScan::Level(PointOf(mesh.vertices[static_cast<std::size_t>(t.b)])))
                << "triangle " << i << " spans the step";
            EXPECT_EQ(level, CSyntheticScan::Level(PointOf(mesh.vertices[static_cast<std::size_t>(t.c)])))
                << "triangle " << i << " spans the step";
        }
    }
}

// The scan engine loads a new scan's topology before filtering it, which makes the scan the loaded
// topology's owner. Filtering without that, while another scan's mesh is loaded, must still make and
// keep this scan's own mesh: the steps that disable the culled triangles' vertices load the scan's
// mesh, and used to read its (missing) stored mesh over the one being made.
TEST_F(ScanEndToEndTest, FilterWithAnotherScansMeshLoadedMakesAndStoresItsOwn)
{
    const CComPtr<IScan> other = AddProcessedScan(u"S2");
    ASSERT_TRUE(other);
    ASSERT_EQ(S_FALSE, other->LoadTopology(0));

    CSyntheticScan made = Unfiltered(ESurface::SteppedPlane);
    ASSERT_EQ(S_OK, made.Fill(m_scan));
    VXFilterParms parms = made.m_filterParms;
    ASSERT_EQ(S_OK, m_scan->Filter(&parms));
    const SLoadedMesh mesh = MeshOf(m_scan);
    ASSERT_GT(mesh.triangles.size(), mesh.vertices.size());
    for (std::size_t i = 1; i < mesh.vertices.size(); ++i)
    {
        ASSERT_LT(made.SurfaceDistance(PointOf(mesh.vertices[i])), kOnSurface) << "vertex " << i;
    }
    ASSERT_EQ(S_OK, m_scan->Write());
    LONG vertices = 0;
    ASSERT_EQ(S_OK, m_scan->get_VertexCount(&vertices));
    EXPECT_EQ(mesh.vertices.size(), static_cast<std::size_t>(vertices));
    // What was written is the mesh that was made: read back after the other scan's mesh.
    ASSERT_EQ(S_OK, other->LoadTopology(0));
    ASSERT_EQ(S_OK, m_scan->LoadTopology(0));
    const SLoadedMesh reread = MeshOf(m_scan);
    EXPECT_EQ(mesh.vertices.size(), reread.vertices.size());
    EXPECT_EQ(mesh.triangles.size(), reread.triangles.size());
}

// A preview leaves its mesh loaded to be looked at; saving the scan afterwards keeps the stored mesh.
TEST_F(ScanEndToEndTest, APreviewsMeshIsNeverWrittenOverTheStoredOne)
{
    CSyntheticScan made = Unfiltered(ESurface::Plane);
    ASSERT_EQ(S_OK, made.Process(m_scan));
    const std::size_t stored = MeshOf(m_scan).vertices.size();

    VXFilterParms preview = made.m_filterParms;
    preview.processing_mode = 1;
    preview.enable_decimate = 1;
    preview.decimation = 2;
    ASSERT_EQ(S_OK, m_scan->Filter(&preview));
    ASSERT_LT(MeshOf(m_scan).vertices.size(), stored * 2 / 3) << "the preview made a mesh of its own";
    ASSERT_EQ(S_OK, m_scan->Write());

    const CComPtr<IScan> other = AddProcessedScan(u"S2");
    ASSERT_TRUE(other);
    ASSERT_EQ(S_OK, m_scan->LoadTopology(0));
    EXPECT_EQ(stored, MeshOf(m_scan).vertices.size());
}

// Disabling vertices of a filtered scan and reprocessing it: the vertices go, with every triangle
// that used them, the rest of the mesh stays on the surface, and the result is the stored mesh.
TEST_F(ScanEndToEndTest, ReprocessingAfterDisablingDropsTheVerticesAndTheirTriangles)
{
    CSyntheticScan made = Unfiltered(ESurface::Plane);
    ASSERT_EQ(S_OK, made.Process(m_scan));
    const SLoadedMesh before = MeshOf(m_scan);
    const LONG middle = static_cast<LONG>(before.vertices.size() / 2);
    const std::array<LONG, 3> disabled = {middle, middle + 1, middle + 2};
    for (const LONG vertex : disabled)
    {
        ASSERT_EQ(S_OK, m_scan->DisableVertexI(vertex));
    }
    ASSERT_EQ(S_OK, m_scan->ProcessTopology(1, 1, 0));

    const SLoadedMesh after = MeshOf(m_scan);
    // The debur of the reprocessing may take a vertex or two left hanging at the hole's rim too.
    EXPECT_LE(after.vertices.size(), before.vertices.size() - disabled.size());
    EXPECT_GE(after.vertices.size(), before.vertices.size() - disabled.size() - 6);
    EXPECT_LT(after.triangles.size(), before.triangles.size());
    for (std::size_t i = 1; i < after.triangles.size(); ++i)
    {
        const VXTriangle& t = after.triangles[i];
        for (const LONG corner : {t.a, t.b, t.c})
        {
            ASSERT_TRUE(corner > 0 && static_cast<std::size_t>(corner) < after.vertices.size())
                << "triangle " << i;
        }
    }
    for (const LONG vertex : disabled)
    {
        const CTopologyVertex& gone = before.vertices[static_cast<std::size_t>(vertex)];
        for (std::size_t i = 1; i < after.vertices.size(); ++i)
        {
            ASSERT_FALSE(after.vertices[i].pixel.u == gone.pixel.u &&
                         after.vertices[i].pixel.v == gone.pixel.v)
                << "vertex " << vertex << " is still there as " << i;
        }
    }
    // The reprocessed mesh is what the scan stores.
    ASSERT_TRUE(AddProcessedScan(u"S2"));
    ASSERT_EQ(S_OK, m_scan->LoadTopology(0));
    EXPECT_EQ(after.vertices.size(), MeshOf(m_scan).vertices.size());
    EXPECT_EQ(after.triangles.size(), MeshOf(m_scan).triangles.size());
}

// Two threads on two scans of one model: one filters its scan over and over, the other reads the
// other scan's vertices. Each call holds the model's loaded topology while it runs, so every read
// gives the whole other mesh, never a mix of the two.
TEST_F(ScanEndToEndTest, TwoThreadsOnScansOfOneModelTakeTurnsWithTheLoadedMesh)
{
    const CComPtr<IScan> plane = AddProcessedScan(u"S2");
    ASSERT_TRUE(plane);
    LONG count = 0;
    ASSERT_EQ(S_OK, plane->get_VertexCount(&count));
    ASSERT_GT(count, 100);
    CSyntheticScan stepped = Unfiltered(ESurface::SteppedPlane);
    ASSERT_EQ(S_OK, stepped.Process(m_scan));

    std::atomic<bool> done = false;
    std::thread filtering(
        [&]
        {
            for (int run = 0; run < 4; ++run)
            {
                VXFilterParms parms = stepped.m_filterParms;
                EXPECT_EQ(S_OK, m_scan->Filter(&parms));
                std::this_thread::yield();
            }
            done = true;
        });
    std::vector<VXVertex> vertices(static_cast<std::size_t>(count));
    for (int read = 0; read < 3 || !done; ++read)
    {
        ASSERT_EQ(S_OK, plane->GetVertices(count, vertices.data()));
        for (const VXVertex& vertex : vertices)
        {
            ASSERT_LT(std::abs(vertex.z), kOnSurface) << "a vertex of the other scan's mesh";
        }
    }
    filtering.join();
}

// Decimating a filtered ball: fewer triangles, every vertex still on the ball within the tolerance,
// and the decimated mesh is what the scan stores.
TEST_F(ScanEndToEndTest, DecimatingAFilteredScanThinsItWithinTheToleranceAndStoresIt)
{
    constexpr float kTolerance = 0.01F;
    CSyntheticScan made = Unfiltered(ESurface::Sphere);
    ASSERT_EQ(S_OK, made.Process(m_scan));
    const SLoadedMesh before = MeshOf(m_scan);
    ASSERT_EQ(S_OK, m_scan->Decimate(kTolerance, 5, 1));
    const SLoadedMesh after = MeshOf(m_scan);
    EXPECT_LT(after.triangles.size(), before.triangles.size() * 3 / 4);
    for (std::size_t i = 1; i < after.vertices.size(); ++i)
    {
        ASSERT_LT(made.SurfaceDistance(PointOf(after.vertices[i])), kTolerance + kOnSurface)
            << "vertex " << i;
    }
    ASSERT_TRUE(AddProcessedScan(u"S2"));
    ASSERT_EQ(S_OK, m_scan->LoadTopology(0));
    EXPECT_EQ(after.vertices.size(), MeshOf(m_scan).vertices.size());
    EXPECT_EQ(after.triangles.size(), MeshOf(m_scan).triangles.size());
}

// Clones of a filtered scan, one a merge copy and one made for an import, carry its mesh through
// save and reopen; only the import's clone takes the depth grid and the calibration along.
TEST_F(ScanEndToEndTest, ClonesOfAFilteredScanCarryItsMeshThroughSaveAndReopen)
{
    CSyntheticScan made = Unfiltered(ESurface::SteppedPlane);
    ASSERT_EQ(S_OK, made.Process(m_scan));
    const SLoadedMesh source = MeshOf(m_scan);
    struct SClone
    {
        const char16_t* key;
        LONG import;
        LONG calibrationBytes;
        CComBSTR guid;
    };
    constexpr LONG kEmptyCalibration = 1204;
    SClone clones[] = {{u"S3", 0, kEmptyCalibration, {}},
                       {u"S4", 1, static_cast<LONG>(made.m_calibrationRecord.size()), {}}};
    CComPtr<IFamily> root;
    ASSERT_EQ(S_OK, m_model->get_Root(&root));
    for (SClone& c : clones)
    {
        CComPtr<IScan> clone;
        ASSERT_EQ(S_OK, root->get_AddScan(CComBSTR(c.key), &clone));
        ASSERT_EQ(S_OK, clone->Clone(m_scan, 1, c.import)) << c.import;
        ASSERT_EQ(S_OK, clone->Write());
        ASSERT_EQ(S_OK, clone->get_GUID(&c.guid));
    }
    ASSERT_EQ(S_OK, m_model->Save());
    m_scan.Release();
    root.Release();
    ASSERT_EQ(S_OK, m_model->Close());
    m_model = NewModel();
    ASSERT_EQ(S_OK, m_model->Open(Name(), vxFileReadWrite));
    for (const SClone& c : clones)
    {
        SCOPED_TRACE(c.import ? "import" : "merge copy");
        CComPtr<IScan> clone;
        ASSERT_EQ(S_OK, m_model->get_Scan(c.guid, &clone));
        ASSERT_EQ(S_OK, clone->LoadTopology(0));
        const SLoadedMesh copy = MeshOf(clone);
        ASSERT_EQ(source.vertices.size(), copy.vertices.size());
        ASSERT_EQ(source.triangles.size(), copy.triangles.size());
        for (std::size_t i = 1; i < copy.vertices.size(); ++i)
        {
            ASSERT_LT((PointOf(copy.vertices[i]) - PointOf(source.vertices[i])).norm(), kOnSurface)
                << "vertex " << i;
        }
        VXMemBuff calibration{0, nullptr};
        EXPECT_EQ(S_FALSE, clone->GetCalibration(&calibration));
        EXPECT_EQ(c.calibrationBytes, calibration.cb);
    }
}

// With the scan engine's own settings (the flare-curvature filter on) the vertices stay on the
// surface too: a clean surface has no flare to remove.
TEST_P(ScanEndToEndSurfaceTest, WithTheEnginesSettingsTheVerticesStayOnTheSurface)
{
    CSyntheticScan made = CSyntheticScan::Make(GetParam().surface, kWidth, kHeight);
    ASSERT_EQ(1, made.m_filterParms.run_curvature_filter);
    ASSERT_EQ(S_OK, made.Process(m_scan));
    const SLoadedMesh mesh = MeshOf(m_scan);
    // The filter takes the ball's steep rim, seen at a grazing angle, with the trim's rim.
    EXPECT_GT(mesh.vertices.size(), made.m_samples.size() * 6 / 10);
    for (std::size_t i = 1; i < mesh.vertices.size(); ++i)
    {
        ASSERT_LT(made.SurfaceDistance(PointOf(mesh.vertices[i])), kOnSurface) << "vertex " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Surfaces, ScanEndToEndSurfaceTest,
                         testing::Values(SSurfaceCase{"Plane", ESurface::Plane},
                                         SSurfaceCase{"SteppedPlane", ESurface::SteppedPlane},
                                         SSurfaceCase{"Sphere", ESurface::Sphere}),
                         [](const testing::TestParamInfo<SSurfaceCase>& info) { return info.param.name; });

TEST_F(ScanEndToEndTest, TheMeshSurvivesSaveAndReopenByteForByte)
{
    CSyntheticScan made = Unfiltered(ESurface::SteppedPlane);
    ASSERT_EQ(S_OK, made.Process(m_scan));
    ASSERT_EQ(S_OK, m_model->Save());
    const std::map<std::string, archivetest::Bytes> saved = StreamsOf(m_scan);
    ASSERT_TRUE(saved.contains("Topology"));
    ASSERT_TRUE(saved.contains("Calibration"));
    ASSERT_TRUE(saved.contains("Depth"));
    ASSERT_TRUE(saved.contains("RawDepth"));
    ASSERT_TRUE(saved.contains("Parms"));
    const SLoadedMesh before = MeshOf(m_scan);
    m_scan.Release();
    ASSERT_EQ(S_OK, m_model->Close());

    m_model = NewModel();
    ASSERT_EQ(S_OK, m_model->Open(Name(), vxFileRead));
    CComPtr<IFamily> root;
    ASSERT_EQ(S_OK, m_model->get_Root(&root));
    ASSERT_EQ(S_OK, root->get_ScanKey(CComBSTR(u"S1"), &m_scan));
    EXPECT_EQ(saved, StreamsOf(m_scan));

    // Reading the scan on opening may have loaded the mesh already (S_FALSE).
    ASSERT_TRUE(SUCCEEDED(m_scan->LoadTopology(1)));
    const SLoadedMesh after = MeshOf(m_scan);
    ASSERT_EQ(before.vertices.size(), after.vertices.size());
    ASSERT_EQ(before.triangles.size(), after.triangles.size());
    for (std::size_t i = 1; i < before.vertices.size(); ++i)
    {
        const CTopologyVertex& a = before.vertices[i];
        const CTopologyVertex& b = after.vertices[i];
        ASSERT_TRUE(a.pixel.u == b.pixel.u && a.pixel.v == b.pixel.v && a.point.x == b.point.x &&
                    a.point.y == b.point.y && a.point.z == b.point.z)
            << "vertex " << i;
    }
    for (std::size_t i = 1; i < before.triangles.size(); ++i)
    {
        const VXTriangle& a = before.triangles[i];
        const VXTriangle& b = after.triangles[i];
        ASSERT_TRUE(a.a == b.a && a.b == b.b && a.c == b.c) << "triangle " << i;
    }
}

TEST_F(ScanEndToEndTest, TheScanEngineFillingStoresTheGridCalibrationAndSettings)
{
    const CSyntheticScan made = Unfiltered(ESurface::Sphere);
    ASSERT_EQ(S_OK, made.Fill(m_scan));

    LONG width = 0;
    LONG height = 0;
    ASSERT_EQ(S_OK, m_scan->get_Width(&width));
    ASSERT_EQ(S_OK, m_scan->get_Height(&height));
    EXPECT_EQ(kWidth, width);
    EXPECT_EQ(kHeight, height);
    LONG count = 0;
    ASSERT_EQ(S_OK, m_scan->GetDepth(&count, nullptr));
    ASSERT_EQ(made.m_samples.size(), static_cast<std::size_t>(count));
    std::vector<VXUVDepth> samples(static_cast<std::size_t>(count));
    ASSERT_EQ(S_OK, m_scan->GetDepth(&count, samples.data()));
    // Back in (u, v) order; every sample as it was put.
    std::map<std::pair<std::int32_t, std::int32_t>, float> put;
    for (const VXUVDepth& sample : made.m_samples)
    {
        put[{sample.u, sample.v}] = sample.depth;
    }
    for (const VXUVDepth& sample : samples)
    {
        ASSERT_EQ(put.at({sample.u, sample.v}), sample.depth) << sample.u << ", " << sample.v;
    }
    VXMemBuff calibration{0, nullptr};
    EXPECT_EQ(S_FALSE, m_scan->GetCalibration(&calibration));
    EXPECT_EQ(made.m_calibrationRecord.size(), static_cast<std::size_t>(calibration.cb));
    VXFilterParms filter{};
    ASSERT_EQ(S_OK, m_scan->get_FilterParms(&filter));
    EXPECT_EQ(0, std::memcmp(&filter, &made.m_filterParms, sizeof filter));
}

// The model fuzz target's seed with a scan: every scan in it is reached, loaded and read back, and
// every cut of the file is refused or read without a crash, as far as it holds.
TEST_F(ScanEndToEndTest, TheFuzzSeedsScanIsProcessedWholeAndInEveryCut)
{
    std::ifstream in(std::string(MODEL_FUZZ_CORPUS) + "/scan.scn", std::ios::binary);
    const std::string seed((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(seed.size(), 4096u);
    const std::string path = m_folder / "seed.scn";
    const auto walk = [&](std::size_t size)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(seed.data(), static_cast<std::streamsize>(size));
        return WalkModelScans(std::u16string(path.begin(), path.end()));
    };

    const SModelScanWalk whole = walk(seed.size());
    EXPECT_EQ(S_OK, whole.open);
    EXPECT_EQ(1, whole.scans);
    EXPECT_EQ(1, whole.loaded);
    // The seed's grid is 16 x 12 samples of the stepped plane, every cell measured, and its mesh a
    // vertex on each, after the placeholder.
    EXPECT_EQ(16 * 12, whole.samples);
    EXPECT_EQ(16 * 12 + 1, whole.vertices);

    for (const std::size_t cut : {std::size_t{512}, std::size_t{1536}, seed.size() / 2, seed.size() - 512})
    {
        const SModelScanWalk part = walk(cut);
        EXPECT_LE(part.scans, 1) << "cut at " << cut;
        EXPECT_LE(part.samples, 16 * 12) << "cut at " << cut;
    }
}
} // namespace
