// A scan's depth input and raw depth: PutDepth and GetDepth, samples outside the grid, damaged
// "RawDepth" streams, the restore of disabled samples, and cleaning and disabling raw samples.

#include "components/vxmodel/tests/ScanTestAccess.h"

namespace
{
using ScanDepthTest = CScanTest;

TEST_F(ScanDepthTest, SamplesComeBackByColumnThenRowWithTheLaterDuplicateWinning)
{
    VXDepthParms grid = Grid(4, 3);
    VXUVDepth none{};
    EXPECT_EQ(vxErrorInvalidPointer, m_scan->PutDepth(0, nullptr, &grid));
    ASSERT_EQ(S_OK, m_scan->PutDepth(0, &none, &grid));
    EXPECT_TRUE(Depth(m_scan).empty());

    // A depth of 0.0 is no sample; a negative one is a disabled sample and comes back.
    std::vector<VXUVDepth> samples = {{1, 0, 5.0f}, {0, 2, 7.0f}, {1, 0, 6.0f}, {2, 1, 0.0f}, {3, 2, -2.5f}};
    ASSERT_EQ(S_OK, m_scan->PutDepth(static_cast<LONG>(samples.size()), samples.data(), &grid));
    const std::vector<VXUVDepth> expected = {{0, 2, 7.0f}, {1, 0, 6.0f}, {3, 2, -2.5f}};
    EXPECT_EQ(expected, Depth(m_scan));

    // A larger grid record changes nothing until the next PutDepth.
    VXDepthParms larger = Grid(10, 10);
    ASSERT_EQ(S_OK, m_scan->put_DepthParms(&larger));
    EXPECT_EQ(expected, Depth(m_scan));
}

TEST_F(ScanDepthTest, ABufferTooSmallGetsTheFirstSamplesInMemoryOrLoaded)
{
    VXDepthParms grid = Grid(5, 1);
    std::vector<VXUVDepth> samples;
    for (int u = 4; u >= 0; --u)
    {
        samples.push_back({u, 0, 1.0f + static_cast<float>(u)});
    }
    ASSERT_EQ(S_OK, m_scan->PutDepth(5, samples.data(), &grid));
    for (bool flushed : {false, true})
    {
        if (flushed)
        {
            ASSERT_EQ(S_OK, m_scan->Flush());
        }
        VXUVDepth out[3] = {};
        LONG count = 2;
        EXPECT_EQ(S_FALSE, m_scan->GetDepth(&count, out)) << flushed;
        EXPECT_EQ(2, count);
        EXPECT_TRUE((out[0] == VXUVDepth{0, 0, 1.0f}) && (out[1] == VXUVDepth{1, 0, 2.0f})) << flushed;
        EXPECT_TRUE(out[2] == VXUVDepth{}) << flushed;
        // Loaded for the call only; put by PutDepth, it stays.
        EXPECT_EQ(flushed ? 0 : 5, CScanTestAccess::RawDepth(m_scan).GetWidth());
    }
    LONG count = 1;
    EXPECT_EQ(vxErrorInvalidPointer, m_scan->GetDepth(&count, nullptr));
}

TEST_F(ScanDepthTest, SamplesOutsideTheGridAreRefusedBeforeAnythingChanges)
{
    VXDepthParms grid = Grid(4, 3);
    VXUVDepth inside{1, 1, 3.0f};
    ASSERT_EQ(S_OK, m_scan->PutDepth(1, &inside, &grid));
    const std::string raw = Stream(m_scan, u"RawDepth");
    const std::string parms = Stream(m_scan, u"Parms");
    // Before, such samples were written outside the grid's cells.
    const VXUVDepth outside[] = {
        {-1, 0, 1.0f}, {0, -1, 1.0f}, {4, 0, 1.0f}, {0, 3, 1.0f}, {INT32_MAX, INT32_MAX, 1.0f}};
    for (const VXUVDepth& sample : outside)
    {
        const VXUVDepth both[] = {inside, sample};
        VXDepthParms other = Grid(4, 3);
        other.top = 9;
        EXPECT_EQ(vxErrorIndexOutOfRange, m_scan->PutDepth(2, const_cast<VXUVDepth*>(both), &other))
            << sample.u << ", " << sample.v;
    }
    VXDepthParms negative = Grid(-1, 3);
    EXPECT_EQ(E_INVALIDARG, m_scan->PutDepth(1, &inside, &negative));
    EXPECT_TRUE(Stream(m_scan, u"RawDepth") == raw);
    EXPECT_TRUE(Stream(m_scan, u"Parms") == parms);
    EXPECT_EQ((std::vector<VXUVDepth>{inside}), Depth(m_scan));
}

TEST_F(ScanDepthTest, DamagedRawDepthStreamsGiveErrorsAndAreNeverOverwritten)
{
    VXDepthParms grid = Grid(3, 2);
    VXUVDepth sample{1, 1, 3.0f};
    ASSERT_EQ(S_OK, m_scan->PutDepth(1, &sample, &grid));
    const std::string good = Stream(m_scan, u"RawDepth");
    ASSERT_EQ(4u + 65u + 4u * 5u * 4u, good.size());
    auto withLong = [&](std::size_t offset, std::int32_t value)
    {
        std::string bytes = good;
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    struct SCase
    {
        const char* name;
        std::string bytes;
        HRESULT result;
    };
    // The image begins after the length: count at 4 + 20, pitches at 4 + 24 and 4 + 28, width at 4 + 32.
    const SCase cases[] = {
        {"empty", "", vxErrorStreamReadError},
        {"length 0", withLong(0, 0), E_FAIL},
        {"length past the end", withLong(0, 0x7FFFFFF0), vxErrorStreamReadError},
        {"count past the image", withLong(24, 1000000), E_FAIL},
        {"pitch past the row", withLong(28, 4000), E_FAIL},
        {"width past the cells", withLong(36, 100000), E_FAIL},
        {"cells cut short", good.substr(0, good.size() - 3), vxErrorStreamReadError},
    };
    for (const SCase& c : cases)
    {
        ASSERT_EQ(S_OK, m_scan->Flush());
        PutStream(m_scan, u"RawDepth", c.bytes);
        LONG count = 0;
        EXPECT_EQ(c.result, m_scan->GetDepth(&count, nullptr)) << c.name;
        EXPECT_EQ(c.result, CScanTestAccess::Of(m_scan).CleanRawPixels(6, 3, 2, 2, 2, true)) << c.name;
        EXPECT_EQ(c.result, CScanTestAccess::Of(m_scan)._doRestoreRawDepth()) << c.name;
        EXPECT_TRUE(Stream(m_scan, u"RawDepth") == c.bytes) << c.name;
        EXPECT_EQ(0, CScanTestAccess::RawDepth(m_scan).GetWidth()) << c.name;
    }
}

TEST_F(ScanDepthTest, TheRestoreMakesDisabledSamplesValidAndClearsTheCleanMark)
{
    EXPECT_EQ(S_FALSE, CScanTestAccess::Of(m_scan)._doRestoreRawDepth());
    EXPECT_EQ("missing", Stream(m_scan, u"RawDepth"));

    VXDepthParms grid = Grid(3, 1);
    std::vector<VXUVDepth> samples = {{0, 0, -2.5f}, {2, 0, 3.0f}};
    ASSERT_EQ(S_OK, m_scan->PutDepth(2, samples.data(), &grid));
    ASSERT_EQ(S_OK, m_scan->put_System(1));
    ASSERT_EQ(S_OK, m_scan->Flush());
    ASSERT_EQ(S_OK, CScanTestAccess::Of(m_scan)._doRestoreRawDepth());
    EXPECT_EQ(0, CScanTestAccess::RawDepth(m_scan).GetWidth());
    EXPECT_EQ((std::vector<VXUVDepth>{{0, 0, 2.5f}, {2, 0, 3.0f}}), Depth(m_scan));
    LONG cleaned = -1;
    ASSERT_EQ(S_OK, m_scan->get_System(&cleaned));
    EXPECT_EQ(0, cleaned);
}

TEST_F(ScanDepthTest, CleaningDisablesSpecksOnceUnlessForced)
{
    // Without raw depth, cleaning stores an empty grid: a length and a 65-byte image.
    ASSERT_EQ(S_OK, CScanTestAccess::Of(m_scan).CleanRawPixels(6, 3, 2, 2, 2, false));
    EXPECT_EQ(69u, Stream(m_scan, u"RawDepth").size());

    // A solid 4 x 4 block and a lone sample away from it.
    VXDepthParms grid = Grid(10, 10);
    std::vector<VXUVDepth> samples;
    for (int u = 0; u < 4; ++u)
    {
        for (int v = 0; v < 4; ++v)
        {
            samples.push_back({u, v, 1.0f});
        }
    }
    samples.push_back({8, 8, 2.0f});
    ASSERT_EQ(S_OK, m_scan->PutDepth(static_cast<LONG>(samples.size()), samples.data(), &grid));
    ASSERT_EQ(S_OK, m_scan->Flush());
    // The first clean marked the scan as cleaned: without force nothing happens.
    ASSERT_EQ(S_OK, CScanTestAccess::Of(m_scan).CleanRawPixels(6, 3, 2, 2, 2, false));
    EXPECT_TRUE((Depth(m_scan).back() == VXUVDepth{8, 8, 2.0f}));
    ASSERT_EQ(S_OK, CScanTestAccess::Of(m_scan).CleanRawPixels(6, 3, 2, 2, 2, true));
    const std::vector<VXUVDepth> after = Depth(m_scan);
    ASSERT_EQ(samples.size(), after.size());
    EXPECT_TRUE((after.back() == VXUVDepth{8, 8, -2.0f}));
    EXPECT_TRUE((after.front() == VXUVDepth{0, 0, 1.0f}));
    EXPECT_EQ(0, CScanTestAccess::RawDepth(m_scan).GetWidth());
    LONG cleaned = 0;
    ASSERT_EQ(S_OK, m_scan->get_System(&cleaned));
    EXPECT_EQ(1, cleaned);
}

TEST_F(ScanDepthTest, DisablingWithoutDisabledCellsStillCleansOnce)
{
    VXDepthParms grid = Grid(10, 10);
    std::vector<VXUVDepth> samples = {{2, 2, 1.0f}, {7, 7, -3.0f}};
    ASSERT_EQ(S_OK, m_scan->PutDepth(2, samples.data(), &grid));
    ASSERT_EQ(S_OK, CScanTestAccess::Of(m_scan).DisableRawPixels());
    // The lone sample is cleaned away; the disabled one stays disabled; the grid stays in memory.
    EXPECT_EQ((std::vector<VXUVDepth>{{2, 2, -1.0f}, {7, 7, -3.0f}}), Depth(m_scan));
    EXPECT_EQ(10, CScanTestAccess::RawDepth(m_scan).GetWidth());
    LONG cleaned = 0;
    ASSERT_EQ(S_OK, m_scan->get_System(&cleaned));
    EXPECT_EQ(1, cleaned);
}

TEST_F(ScanDepthTest, DisablingCarriesDisabledLookUpCellsIntoTheRawDepth)
{
    EXPECT_EQ(S_FALSE, CScanTestAccess::Of(m_scan).DisableRawPixels());
    EXPECT_EQ("missing", Stream(m_scan, u"RawDepth"));

    VXDepthParms grid = Grid(10, 10);
    std::vector<VXUVDepth> samples;
    for (int u = 0; u < 10; ++u)
    {
        for (int v = 0; v < 10; ++v)
        {
            samples.push_back({u, v, 1.0f});
        }
    }
    ASSERT_EQ(S_OK, m_scan->PutDepth(static_cast<LONG>(samples.size()), samples.data(), &grid));
    ASSERT_EQ(S_OK, m_scan->Flush());
    // A 5 x 5 look-up table of step 2 whose corner cell (0, 0) is disabled.
    CMatrix<int, 1, 0>& lut = CScanTestAccess::VertexLUT(m_scan);
    ASSERT_TRUE(lut.Resize(5, 5, 0));
    for (int x = 0; x < 5; ++x)
    {
        for (int y = 0; y < 5; ++y)
        {
            lut.SetAt(x, y, 0, 1 + x + 5 * y);
        }
    }
    lut.SetAt(0, 0, 0, -1);
    lut.SetFrame(0, 10, 0, 10, 2);
    ASSERT_EQ(S_OK, m_scan->put_System(1));
    ASSERT_EQ(S_OK, CScanTestAccess::Of(m_scan).DisableRawPixels());
    // Texture (0, 0) lies on raw row 9, the rows running the other way; of its block (columns -1 and
    // 0, rows 8 and 9) only the part inside the grid is disabled.
    std::vector<VXUVDepth> disabled;
    for (const VXUVDepth& sample : Depth(m_scan))
    {
        if (sample.depth < 0)
        {
            disabled.push_back({sample.u, sample.v, -sample.depth});
        }
    }
    EXPECT_EQ((std::vector<VXUVDepth>{{0, 8, 1.0f}, {0, 9, 1.0f}}), disabled);
    EXPECT_EQ(0, CScanTestAccess::RawDepth(m_scan).GetWidth());
}
} // namespace
