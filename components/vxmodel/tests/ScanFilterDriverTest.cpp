// The scan's filter driver through IScan: what it refuses before it changes anything, and a
// preview that stores nothing and gives the parameters back.

#include "components/vxmodel/CDepthMatrix.h"
#include "components/vxmodel/CScan.h"
#include "components/vxmodel/VXModelErrors.h"
#include "components/vxmodel/tests/ScanFilterTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class ScanFilterDriverTest : public CScanFilterTest
{
protected:
    // A raw depth grid of a flat surface 7 inches away, as the depth input stores it.
    void PutFlatRawDepth()
    {
        CDepthMatrix raw;
        raw.m_matrix.Resize(20, 16, 0);
        raw.m_matrix.Fill(7.0f);
        ASSERT_EQ(S_OK, raw.Write(Stream(u"RawDepth", true)));
    }

    int TopologyEvents() { return static_cast<int>(Events(kDispidOnModelUpdate).size()); }
};

TEST_F(ScanFilterDriverTest, ANullRecordIsRefused)
{
    EXPECT_EQ(vxErrorInvalidPointer, m_scan->Filter(nullptr));
}

TEST_F(ScanFilterDriverTest, AScanWithoutRawDepthFiltersNothingAndFiresNothing)
{
    m_parms.debur_repeat = 4;

    EXPECT_EQ(S_FALSE, m_scan->Filter(&m_parms));

    EXPECT_EQ(0, TopologyEvents());
    EXPECT_EQ(nullptr, Stream(u"Parms", false));
    EXPECT_EQ(nullptr, Stream(u"Depth", false));
}

TEST_F(ScanFilterDriverTest, TextureNamesThatReachOutsideTheModelFolderAreRefused)
{
    PutFlatRawDepth();
    const char16_t* names[] = {u"../up.raw",     u"sub/scan.raw", u"sub\\scan.raw",
                               u"/tmp/scan.raw", u"c:scan.raw",   u".."};
    for (const char16_t* name : names)
    {
        for (const bool raw : {true, false})
        {
            ASSERT_EQ(S_OK, m_scan->put_RawTextureName(CComBSTR(raw ? name : u"scan.raw")));
            ASSERT_EQ(S_OK, m_scan->put_TextureName(CComBSTR(raw ? u"scan.jpg" : name)));
            m_sink->events.clear();

            EXPECT_EQ(vxErrorInvalidName, m_scan->Filter(&m_parms)) << std::string(name, name + 3);

            EXPECT_EQ(0, TopologyEvents());
            EXPECT_EQ(nullptr, Stream(u"Parms", false));
            EXPECT_EQ(nullptr, Stream(u"Depth", false));
        }
    }
}

TEST_F(ScanFilterDriverTest, APreviewStoresNothingAndGivesTheParametersBack)
{
    PutFlatRawDepth();
    VXFilterParms before{};
    ASSERT_EQ(S_OK, m_scan->get_FilterParms(&before));
    m_parms.processing_mode = 1;
    m_parms.auto_trim = 1;
    m_parms.restore_trim_data = 1;
    m_parms.debur_repeat = 9;

    m_scan->Filter(&m_parms);

    EXPECT_EQ(0, m_parms.auto_trim);
    EXPECT_EQ(0, m_parms.restore_trim_data);
    EXPECT_EQ(0, TopologyEvents());
    EXPECT_EQ(nullptr, Stream(u"Parms", false));
    EXPECT_EQ(nullptr, Stream(u"Depth", false));
    VXFilterParms after{};
    ASSERT_EQ(S_OK, m_scan->get_FilterParms(&after));
    EXPECT_EQ(before.debur_repeat, after.debur_repeat);
    EXPECT_EQ(before.processing_mode, after.processing_mode);
}
} // namespace
