// A scan's records in its model: texture size, parameter records, calibration, Write with its mesh,
// Read of counts never computed, the edge map and a round trip through a saved file.

#include "components/vxmodel/tests/ScanTestAccess.h"

#include <csignal>
#include <fstream>
#include <mutex>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using ScanRecordsTest = CScanTest;

TEST_F(ScanRecordsTest, TextureSizeAndParameterRecordsAreStoredAsTheyArePut)
{
    ASSERT_EQ(S_OK, m_scan->put_Width(640));
    ASSERT_EQ(S_OK, m_scan->put_Height(480));
    LONG width = 0, height = 0;
    ASSERT_EQ(S_OK, m_scan->get_Width(&width));
    ASSERT_EQ(S_OK, m_scan->get_Height(&height));
    EXPECT_EQ(640, width);
    EXPECT_EQ(480, height);
    const std::string texture = Stream(m_scan, u"Texture");
    ASSERT_EQ(16u, texture.size());
    EXPECT_EQ(640, At<std::int32_t>(texture, 0));
    EXPECT_EQ(480, At<std::int32_t>(texture, 4));

    VXFilterParms filter{};
    ASSERT_EQ(S_OK, m_scan->get_FilterParms(&filter));
    ASSERT_EQ(S_OK, m_scan->put_FilterParms(&filter));
    const std::string parms = Stream(m_scan, u"Parms");
    ASSERT_EQ(254u, parms.size());
    EXPECT_EQ(7, At<std::int32_t>(parms, 0));
    EXPECT_EQ(238, At<std::int32_t>(parms, 4));
    EXPECT_EQ(1, At<std::int16_t>(parms, 48));
    EXPECT_EQ(1, At<std::int16_t>(parms, 50));
    EXPECT_EQ(1, At<std::int16_t>(parms, 52));

    VXDepthParms depth = Grid(12, 9);
    depth.zMax = 2.5f;
    ASSERT_EQ(S_OK, m_scan->put_DepthParms(&depth));
    VXDepthParms back{};
    ASSERT_EQ(S_OK, m_scan->get_DepthParms(&back));
    EXPECT_EQ(0, std::memcmp(&depth, &back, sizeof depth));
    EXPECT_EQ(12, At<std::int32_t>(Stream(m_scan, u"Parms"), 8));
}

TEST_F(ScanRecordsTest, OnlyTheTextureSizeAnnouncesItsChange)
{
    CRecordingSink* sink = nullptr;
    CComPtr<IDispatch> hold = MakeSink(&sink);
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, EventPoint(m_model)->Advise(hold, &cookie));
    // The event argument of each model update received, in order.
    auto updates = [&]
    {
        std::vector<std::string> events;
        std::lock_guard<std::mutex> guard(sink->lock);
        for (const SReceivedEvent& event : sink->events)
        {
            if (event.dispid == kDispidOnModelUpdate)
            {
                events.push_back(event.arguments[2] + " " + event.arguments[3]);
            }
        }
        sink->events.clear();
        return events;
    };
    updates();
    ASSERT_EQ(S_OK, m_scan->put_Width(10));
    ASSERT_EQ(S_OK, m_scan->put_Height(20));
    const std::string dimension = std::to_string(vxUpdateTextureDimension);
    EXPECT_EQ(
        (std::vector<std::string>{"1 " + dimension, "0 " + dimension, "1 " + dimension, "0 " + dimension}),
        updates());

    VXDepthParms grid = Grid(2, 2);
    VXFilterParms filter{};
    VXUVDepth sample{0, 0, 1.0f};
    std::vector<BYTE> blob(1204);
    VXMemBuff out{1204, blob.data()};
    ASSERT_EQ(S_OK, m_scan->GetCalibration(&out));
    ASSERT_EQ(S_OK, m_scan->put_DepthParms(&grid));
    ASSERT_EQ(S_OK, m_scan->put_FilterParms(&filter));
    ASSERT_EQ(S_OK, m_scan->PutDepth(1, &sample, &grid));
    ASSERT_EQ(S_OK, m_scan->PutCalibration(VXMemBuff{1204, blob.data()}));
    ASSERT_EQ(S_OK, m_scan->Write());
    ASSERT_EQ(S_OK, m_scan->Flush());
    EXPECT_TRUE(updates().empty());
    EventPoint(m_model)->Unadvise(cookie);
}

TEST_F(ScanRecordsTest, ReadingAScanWithoutRecordsKeepsTheDefaults)
{
    ASSERT_EQ(S_OK, m_scan->Read());
    LONG width = -1;
    ASSERT_EQ(S_OK, m_scan->get_Width(&width));
    EXPECT_EQ(0, width);
    VXFilterParms filter{};
    ASSERT_EQ(S_OK, m_scan->get_FilterParms(&filter));
    const CScanParms defaults;
    EXPECT_EQ(0, std::memcmp(&filter, &defaults.m_filter, sizeof filter));
    // Counts never computed are computed from the (empty) stored mesh.
    EXPECT_EQ(0u, CScanTestAccess::Properties(m_scan).vertexCount);
    EXPECT_EQ(0u, CScanTestAccess::Properties(m_scan).triangleCount);
}

TEST_F(ScanRecordsTest, NullPointersAreRefusedAndChangeNothing)
{
    const std::function<HRESULT(IScan*)> calls[] = {
        [](IScan* s) { return s->get_Width(nullptr); },
        [](IScan* s) { return s->get_Height(nullptr); },
        [](IScan* s) { return s->get_DepthParms(nullptr); },
        [](IScan* s) { return s->put_DepthParms(nullptr); },
        [](IScan* s) { return s->put_FilterParms(nullptr); },
        [](IScan* s) { return s->get_Initialized(nullptr); },
        [](IScan* s) { return s->GetCalibration(nullptr); },
        [](IScan* s) { return s->GetDepth(nullptr, nullptr); },
        [](IScan* s)
        {
            VXDepthParms grid = Grid(2, 2);
            return s->PutDepth(1, nullptr, &grid);
        },
        [](IScan* s)
        {
            VXUVDepth sample{0, 0, 1.0f};
            return s->PutDepth(1, &sample, nullptr);
        },
    };
    for (std::size_t i = 0; i < std::size(calls); ++i)
    {
        EXPECT_EQ(vxErrorInvalidPointer, calls[i](m_scan)) << "call " << i;
    }
    EXPECT_EQ("missing", Stream(m_scan, u"Parms"));
    EXPECT_EQ("missing", Stream(m_scan, u"RawDepth"));
    LONG initialized = -1;
    ASSERT_EQ(S_OK, m_scan->get_Initialized(&initialized));
    EXPECT_EQ(0, initialized);
}

TEST_F(ScanRecordsTest, TheCalibrationIsHandedOutInTwoCalls)
{
    // An empty calibration's blob is 1204 bytes.
    struct SCase
    {
        LONG cb;
        HRESULT result;
        LONG cbAfter;
        bool filled;
    };
    const SCase cases[] = {
        {0, S_FALSE, 1204, false},         {-1, S_FALSE, 1204, false},        {1204, S_OK, 1204, true},
        {1000, E_INVALIDARG, 1000, false}, {1205, E_INVALIDARG, 1205, false},
    };
    for (const SCase& c : cases)
    {
        std::vector<BYTE> buffer(2000, 0xEE);
        VXMemBuff blob{c.cb, buffer.data()};
        EXPECT_EQ(c.result, m_scan->GetCalibration(&blob)) << c.cb;
        EXPECT_EQ(c.cbAfter, blob.cb) << c.cb;
        EXPECT_EQ(c.filled, buffer[0] != 0xEE) << c.cb;
    }
}

TEST_F(ScanRecordsTest, ACalibrationIsStoredOnlyWhenItIsAccepted)
{
    std::vector<BYTE> garbage(64, 0x5A);
    EXPECT_EQ(E_FAIL, m_scan->PutCalibration(VXMemBuff{static_cast<LONG>(garbage.size()), garbage.data()}));
    EXPECT_EQ("missing", Stream(m_scan, u"Calibration"));

    std::vector<BYTE> blob(1204);
    VXMemBuff out{1204, blob.data()};
    ASSERT_EQ(S_OK, m_scan->GetCalibration(&out));
    ASSERT_EQ(S_OK, m_scan->PutCalibration(VXMemBuff{1204, blob.data()}));
    const std::string stored = Stream(m_scan, u"Calibration");
    ASSERT_EQ(1208u, stored.size());
    EXPECT_EQ(1204, At<std::int32_t>(stored, 0));
    EXPECT_EQ(0, std::memcmp(blob.data(), stored.data() + 4, blob.size()));
}

TEST_F(ScanRecordsTest, TheCalibrationFileReplacesTheOldOneOnlyWhenWrittenWhole)
{
    const std::string path = Path("scan.laser");
    std::ofstream(path, std::ios::binary) << "last good calibration";
    ASSERT_EQ(S_OK, m_scan->WriteCalibration(CComBSTR::FromUtf8(path)));
    std::ifstream written(path, std::ios::binary);
    const std::string full((std::istreambuf_iterator<char>(written)), {});
    ASSERT_GT(full.size(), 100u);

    // A full disk: the child may write no more than a few bytes.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "last good calibration";
    const pid_t child = ::fork();
    if (child == 0)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &size);
        ::_exit(m_scan->WriteCalibration(CComBSTR::FromUtf8(path)) == E_FAIL ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream kept(path, std::ios::binary);
    EXPECT_EQ("last good calibration", std::string((std::istreambuf_iterator<char>(kept)), {}));

    EXPECT_EQ(E_FAIL, m_scan->WriteCalibration(CComBSTR::FromUtf8(Path("no-such-folder/scan.laser"))));
}

TEST_F(ScanRecordsTest, WriteStoresTheScansOwnMeshOnly)
{
    CScanTestAccess::OwnMesh(m_scan, 4, 3);
    ASSERT_EQ(S_OK, m_scan->Write());
    EXPECT_EQ(8u + 20u * 4u + 12u * 3u, Stream(m_scan, u"Topology").size());

    // A raw mesh is never written back.
    CComPtr<IScan> other = AddScan(AddFamily(Root(m_model), u"FG"), u"ST");
    CScanTestAccess::OwnMesh(other, 5, 2);
    CScanTestAccess::SetTopologyKind(other, CScan::kRawTopology);
    ASSERT_EQ(S_OK, other->Write());
    EXPECT_EQ("missing", Stream(other, u"Topology"));
}

TEST_F(ScanRecordsTest, WriteFailsWhenTheMeshCannotBeStored)
{
    // Before, Write reported S_OK and the mesh was lost (or cut short at the format's limit).
    CScanTestAccess::OwnMesh(m_scan, 4, 3);
    ASSERT_EQ(S_OK, m_scan->Write());
    const std::string stored = Stream(m_scan, u"Topology");
    CScanTestAccess::OwnMesh(m_scan, 3148001, 2);
    EXPECT_EQ(vxErrorIndexOutOfRange, m_scan->Write());
    EXPECT_TRUE(Stream(m_scan, u"Topology") == stored);
    CScanTestAccess::Topology(m_scan).GetSharedVertexLumps(true);
}

TEST_F(ScanRecordsTest, TheEdgeMapPairsTheTrianglesOnEitherSideOfEachEdge)
{
    CScanTestAccess::OwnMesh(m_scan, 5, 3); // triangles (1, 2, 3) and (2, 3, 4)
    CScan::CEdgeMap edges;
    CScanTestAccess::Of(m_scan)._doBuildEdgeMap(edges);
    ASSERT_EQ(5u, edges.size());
    const CScan::SEdgeTriangles shared = edges.at({2, 3});
    EXPECT_EQ(2, shared.first);
    EXPECT_EQ(1, shared.second);
    EXPECT_EQ(-1, edges.at({1, 2}).second);
    EXPECT_EQ(2, edges.at({2, 4}).first);
}

TEST_F(ScanRecordsTest, InvalidatingTheLevelOfDetailRewritesTheParameters)
{
    CScanTestAccess::FilterParms(m_scan).lod_initialized = 1;
    ASSERT_EQ(S_OK, CScanTestAccess::Of(m_scan)._doInvalidateLOD());
    VXFilterParms filter{};
    ASSERT_EQ(S_OK, m_scan->get_FilterParms(&filter));
    EXPECT_EQ(0, filter.lod_initialized);
    EXPECT_EQ(0, At<std::int16_t>(Stream(m_scan, u"Parms"), 218));
}

TEST_F(ScanRecordsTest, EverythingStoredComesBackFromTheSavedFile)
{
    ASSERT_EQ(S_OK, m_scan->put_Width(64));
    VXFilterParms filter{};
    ASSERT_EQ(S_OK, m_scan->get_FilterParms(&filter));
    filter.median_width = 7;
    ASSERT_EQ(S_OK, m_scan->put_FilterParms(&filter));
    VXDepthParms grid = Grid(3, 2);
    std::vector<VXUVDepth> samples = {{0, 1, 1.5f}, {2, 0, -4.0f}};
    ASSERT_EQ(S_OK, m_scan->PutDepth(2, samples.data(), &grid));
    ASSERT_EQ(S_OK, m_model->Save());
    ASSERT_EQ(S_OK, m_model->Close());
    m_scan = nullptr;

    CComPtr<IModel> reader = OpenModel("a.scn");
    CComPtr<IFamily> family;
    CComPtr<IScan> scan;
    ASSERT_EQ(S_OK, Root(reader)->get_FamilyKey(CComBSTR(u"F"), &family));
    ASSERT_EQ(S_OK, family->get_ScanKey(CComBSTR(u"S"), &scan));
    ASSERT_EQ(S_OK, scan->Read());
    LONG width = 0;
    ASSERT_EQ(S_OK, scan->get_Width(&width));
    EXPECT_EQ(64, width);
    VXFilterParms back{};
    ASSERT_EQ(S_OK, scan->get_FilterParms(&back));
    EXPECT_EQ(7, back.median_width);
    EXPECT_EQ(samples, Depth(scan));
    // Counts never computed are computed when the scan is read.
    EXPECT_NE(CElementProperties::kNotCounted, CScanTestAccess::Properties(scan).vertexCount);
    scan = nullptr;
    EXPECT_EQ(S_OK, reader->Close());
}
} // namespace
