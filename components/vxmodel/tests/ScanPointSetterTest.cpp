// The point setters of a scan in a model: model units in, inches stored, the level of detail
// invalidated in the stored parameters.

#include "components/vxmodel/tests/ScanTestAccess.h"

#include <gtest/gtest.h>

namespace
{
class ScanPointSetterTest : public CScanTest
{
protected:
    // Vertex 1 on cell (0, 0); cell (1, 0) holds the disabled vertex 2.
    void SetUp() override
    {
        CScanTest::SetUp();
        CScanTestAccess::OwnMesh(m_scan, 3, 1);
        auto& vertices = CScanTestAccess::Topology(m_scan).GetSharedVertexLumps(false);
        vertices[1].point = {1, 2, 3, 1};
        vertices[2].point = {4, 5, 6, 1};
        CMatrix<int, 1, 0>& cells = CScanTestAccess::VertexLUT(m_scan);
        cells = CMatrix<int, 1, 0>(2, 1, 0, true, 0);
        cells.SetAt(0, 0, 0, 1);
        cells.SetAt(1, 0, 0, -2);
        cells.SetFrame(0, 1, 0, 0, 1);
        CScanTestAccess::FilterParms(m_scan).lod_initialized = 1;
    }
};

TEST_F(ScanPointSetterTest, StoresThePointInInchesAndInvalidatesTheLevelOfDetail)
{
    ASSERT_EQ(S_OK, m_model->put_UnitsPerInch(25.4f));
    VXPoint point{25.4f, 50.8f, 254};
    const std::string parms = Stream(m_scan, u"Parms");
    EXPECT_EQ(S_FALSE, m_scan->putref_PointM(1, 0, &point));
    EXPECT_EQ(parms, Stream(m_scan, u"Parms")) << "a cell without an enabled vertex changes nothing";

    ASSERT_EQ(S_OK, m_scan->putref_PointM(0, 0, &point));
    VXPoint stored{};
    ASSERT_EQ(S_OK, m_scan->get_PointM(0, 0, &stored));
    EXPECT_NEAR(1.0f, stored.x, 1e-5);
    EXPECT_NEAR(2.0f, stored.y, 1e-5);
    EXPECT_NEAR(10.0f, stored.z, 1e-5);
    EXPECT_EQ(0, CScanTestAccess::FilterParms(m_scan).lod_initialized);
    EXPECT_EQ(0, At<std::int16_t>(Stream(m_scan, u"Parms"), 218));
}
} // namespace
