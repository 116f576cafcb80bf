// Filter on depth the synthetic scanner would measure: two flat surfaces one inch apart. Every
// vertex lies on one of them, and no triangle spans the step between them.

#include "components/vxmodel/CScanCalibration.h"
#include "components/vxmodel/tests/ScanFilterTestSupport.h"
#include "dataprocessing/textureprocessing/tests/RawFrames.h"
#include "dataprocessing/textureprocessing/testsupport/SyntheticCalibration.h"
#include "framework/scan_framework/common/RawImageReaderWriter.h"
#include "shared/imaging/IImageReference.h"
#include "shared/imaging/ImageManager.h"
#include "shared/imaging/JpegFileHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
class ScanFilterPlaneTest : public CScanFilterTest
{
protected:
    static constexpr int kColumns = 40;
    static constexpr int kRows = 30;
    static constexpr LONG kLeft = 100;
    static constexpr LONG kTop = 80;
    static constexpr double kNear = 7.0;
    static constexpr double kFar = 8.0;

    // The depth of each cell: the near surface on the left half, the far one on the right, along
    // the cell's camera ray.
    void PutSteppedDepth()
    {
        const synthetic::CSyntheticCalibration scanner = synthetic::CSyntheticCalibration::Standard();
        std::vector<std::uint8_t> record = scanner.MakeRecord();
        ASSERT_EQ(S_OK, m_scan->PutCalibration(VXMemBuff{static_cast<LONG>(record.size()), record.data()}));
        CRefPtr<CLaserCalibration> calibration = scanner.Load();
        float* xMap = nullptr;
        float* yMap = nullptr;
        calibration->GetXYMaps(xMap, yMap);
        ASSERT_NE(nullptr, xMap);

        std::vector<VXUVDepth> samples;
        for (int i = 0; i < kRows; ++i)
        {
            for (int j = 0; j < kColumns; ++j)
            {
                const std::size_t index = static_cast<std::size_t>((kTop + i) * scanner.m_width + kLeft + j);
                const double length =
                    std::sqrt(double{xMap[index]} * xMap[index] + double{yMap[index]} * yMap[index] + 1.0);
                const double z = j < kColumns / 2 ? kNear : kFar;
                samples.push_back({j, i, static_cast<float>(z * length)});
            }
        }
        VXDepthParms depth{};
        depth.w = kColumns;
        depth.h = kRows;
        depth.left = kLeft;
        depth.right = kLeft + kColumns;
        depth.top = kTop;
        depth.bottom = kTop + kRows;
        depth.yMin = -100.0f;
        depth.yMax = 100.0f;
        depth.zMin = 0.0f;
        depth.zMax = 100.0f;
        depth.uScale = 1;
        depth.vScale = 1;
        ASSERT_EQ(S_OK, m_scan->put_Width(kColumns));
        ASSERT_EQ(S_OK, m_scan->put_Height(kRows));
        ASSERT_EQ(S_OK, m_scan->PutDepth(static_cast<LONG>(samples.size()), samples.data(), &depth));
    }

    // Triangles of the loaded mesh with corners on both surfaces.
    int SpanningTriangles()
    {
        const auto& vertices = m_object->Topology().GetSharedVertexLumps(false);
        const auto& triangles = m_object->Topology().GetSharedTriangleLumps(false);
        int spanning = 0;
        for (std::uint32_t t = 1; t < triangles.GetSize(); ++t)
        {
            const VXTriangle& face = triangles[t].triangle;
            const float za = vertices[static_cast<std::uint32_t>(face.a)].point.z;
            const float zb = vertices[static_cast<std::uint32_t>(face.b)].point.z;
            const float zc = vertices[static_cast<std::uint32_t>(face.c)].point.z;
            spanning += std::max({std::fabs(za - zb), std::fabs(zb - zc), std::fabs(zc - za)}) > 0.5f ? 1 : 0;
        }
        return spanning;
    }
};

TEST_F(ScanFilterPlaneTest, VerticesLieOnTheSurfacesAndNoTriangleSpansTheStep)
{
    PutSteppedDepth();
    ASSERT_TRUE(SUCCEEDED(m_scan->LoadTopology(0)));
    // Cells 0.02 inches apart at 8 inches stay joined; the inch-high step does not.
    m_parms.cull_max_triangle_length = 0.1f;

    EXPECT_EQ(S_OK, m_scan->Filter(&m_parms));

    CSharedTopology& topology = m_object->Topology();
    const auto& vertices = topology.GetSharedVertexLumps(false);
    const auto& triangles = topology.GetSharedTriangleLumps(false);
    ASSERT_GT(vertices.GetSize(), static_cast<std::uint32_t>(kRows * kColumns / 2));
    ASSERT_GT(triangles.GetSize(), 1u);
    // The synthetic camera looks straight down: a surface at camera depth z is the plane z' = z in
    // the scan's frame, up to where the world matrix puts the camera.
    float nearZ = vertices[1].point.z;
    float farZ = vertices[1].point.z;
    for (std::uint32_t v = 1; v < vertices.GetSize(); ++v)
    {
        nearZ = std::max(nearZ, vertices[v].point.z);
        farZ = std::min(farZ, vertices[v].point.z);
    }
    EXPECT_NEAR(kFar - kNear, nearZ - farZ, 1e-3);
    for (std::uint32_t v = 1; v < vertices.GetSize(); ++v)
    {
        const float z = vertices[v].point.z;
        EXPECT_TRUE(std::fabs(z - nearZ) < 1e-3f || std::fabs(z - farZ) < 1e-3f) << v << ": " << z;
    }
    EXPECT_EQ(0, SpanningTriangles());
}

TEST_F(ScanFilterPlaneTest, AHorizontalInterpolationGapAbove100TurnsCullingOff)
{
    PutSteppedDepth();
    ASSERT_TRUE(SUCCEEDED(m_scan->LoadTopology(0)));
    m_parms.cull_max_triangle_length = 0.1f;
    m_parms.interpolate_horiz_gap = 101;

    EXPECT_EQ(S_OK, m_scan->Filter(&m_parms));

    EXPECT_GT(SpanningTriangles(), 0);
}
} // namespace

namespace
{
TEST_F(ScanFilterPlaneTest, AFilteredScanKeepsItsRecordAndDepthAndAnnouncesTheNewMesh)
{
    PutSteppedDepth();
    ASSERT_TRUE(SUCCEEDED(m_scan->LoadTopology(0)));
    m_parms.debur_repeat = 1;
    m_parms.cropROI_right = 5;
    m_parms.cropROI_bottom = 5;
    m_sink->events.clear();

    ASSERT_EQ(S_OK, m_scan->Filter(&m_parms));

    VXFilterParms stored{};
    ASSERT_EQ(S_OK, m_scan->get_FilterParms(&stored));
    EXPECT_EQ(1, stored.debur_repeat);
    // The crop is the scan's own, never the caller's.
    EXPECT_EQ(-1, stored.cropROI_right);
    EXPECT_EQ(-1, stored.cropROI_bottom);
    EXPECT_NE("missing", StreamBytes(u"Parms"));
    EXPECT_NE("missing", StreamBytes(u"Depth"));
    LONG initialized = 0;
    ASSERT_EQ(S_OK, m_scan->get_Initialized(&initialized));
    EXPECT_EQ(1, initialized);
    const auto updates = Events(kDispidOnModelUpdate);
    ASSERT_GE(updates.size(), 2u);
    EXPECT_EQ("1", updates.front().arguments.at(2));
    EXPECT_EQ("0", updates.back().arguments.at(2));
    // Without a raw texture name the texture stays as it is.
    const std::vector<std::string> lines = m_sink->Lines();
    EXPECT_NE(lines.end(),
              std::find(lines.begin(), lines.end(), "Skipping FilterTexture. Using existing texture."));
}

TEST_F(ScanFilterPlaneTest, APreviewChangesNothingStored)
{
    PutSteppedDepth();
    ASSERT_TRUE(SUCCEEDED(m_scan->LoadTopology(0)));
    const std::string rawDepth = StreamBytes(u"RawDepth");
    const std::string parms = StreamBytes(u"Parms");
    VXFilterParms before{};
    ASSERT_EQ(S_OK, m_scan->get_FilterParms(&before));
    LONG dirty = 1;
    ASSERT_EQ(S_OK, m_model->Save());
    m_parms.processing_mode = 1;
    m_parms.debur_repeat = 9;
    m_parms.restore_trim_data = 1;
    m_sink->events.clear();

    ASSERT_EQ(S_OK, m_scan->Filter(&m_parms));

    EXPECT_EQ(rawDepth, StreamBytes(u"RawDepth"));
    EXPECT_EQ(parms, StreamBytes(u"Parms"));
    EXPECT_EQ("missing", StreamBytes(u"Depth"));
    ASSERT_EQ(S_OK, m_model->get_Dirty(&dirty));
    EXPECT_EQ(0, dirty);
    EXPECT_TRUE(Events(kDispidOnModelUpdate).empty());
    VXFilterParms after{};
    ASSERT_EQ(S_OK, m_scan->get_FilterParms(&after));
    EXPECT_EQ(before.debur_repeat, after.debur_repeat);
    EXPECT_EQ(0, m_parms.restore_trim_data);
    // The loaded mesh is the preview's.
    EXPECT_GT(m_object->Topology().GetSharedTriangleLumps(false).GetSize(), 1u);
}
} // namespace

namespace
{
TEST_F(ScanFilterPlaneTest, AutoTrimRebuildsTheTrianglesOfTheStoredVertices)
{
    PutSteppedDepth();
    ASSERT_TRUE(SUCCEEDED(m_scan->LoadTopology(0)));
    m_parms.cull_max_triangle_length = 0.1f;
    ASSERT_EQ(S_OK, m_scan->Filter(&m_parms));
    ASSERT_EQ(S_OK, m_scan->Write());
    const auto& vertices = m_object->Topology().GetSharedVertexLumps(false);
    const std::uint32_t stored = vertices.GetSize();
    ASSERT_EQ(0, SpanningTriangles());

    m_parms.auto_trim = 1;
    m_parms.interpolate_horiz_gap = 101;
    ASSERT_EQ(S_OK, m_scan->Filter(&m_parms));

    EXPECT_EQ(0, m_parms.auto_trim);
    ASSERT_TRUE(SUCCEEDED(m_scan->LoadTopology(0)));
    EXPECT_EQ(stored, m_object->Topology().GetSharedVertexLumps(false).GetSize());
}
} // namespace

namespace
{
TEST_F(ScanFilterPlaneTest, AScanWithARawTextureInASavedModelGetsItsTexture)
{
    PutSteppedDepth();
    ASSERT_TRUE(SUCCEEDED(m_scan->LoadTopology(0)));
    m_parms.cull_max_triangle_length = 0.1f;
    m_parms.run_shading_field_removal = 1;
    // A Bayer frame of the camera's area under the depth grid, which lies on its side in the frame.
    SRawFrame shape;
    shape.rows = kColumns;
    shape.columns = kRows;
    shape.samples.assign(kColumns * kRows, 120);
    CRefPtr<CRawImageReaderWriter> files(new CRawImageReaderWriter());
    ASSERT_TRUE(files->WriteRawImage(Path("scan.raw").c_str(), NewRawFrame(shape)));
    // Names kept by the Windows suite may differ in case from the files.
    ASSERT_EQ(S_OK, m_scan->put_RawTextureName(CComBSTR(u"Scan.RAW")));
    ASSERT_EQ(S_OK, m_scan->put_TextureName(CComBSTR(u"Scan.JPG")));
    ASSERT_EQ(S_OK, m_model->Save());

    EXPECT_EQ(S_OK, m_scan->Filter(&m_parms));

    const std::vector<std::string> lines = m_sink->Lines();
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "FilterTexture Status: Exiting OK...."));
    EXPECT_EQ(lines.end(), std::find(lines.begin(), lines.end(), "FilterTexture Status: ERROR Running SFR:"));
    CRefPtr<CImageManager> manager(new CImageManager());
    CRefPtr<CJpegFileHandler> handler(new CJpegFileHandler());
    manager->RegisterFileHandler(handler.Get(), 2);
    CRefPtr<IImageReference> texture = manager->ReadImageFromFile(Path("scan.jpg").c_str(), 2, 0);
    CRefPtr<IImage<std::uint8_t>> pixels;
    ASSERT_TRUE(texture && texture->GetImage(pixels));
    EXPECT_EQ(static_cast<std::uint32_t>(kColumns), pixels->GetWidth());
    EXPECT_EQ(static_cast<std::uint32_t>(kRows), pixels->GetHeight());
}
} // namespace
