// The scan's Decimate around the mesh decimation: what it refuses before touching anything.
#include "components/vxmodel/CScan.h"
#include "components/vxmodel/tests/ScanModelFixture.h"
#include "components/vxmodel/tests/TopologyGrid.h"

#include <limits>

namespace
{
using ScanDecimateTest = CScanModelFixture;

TEST_F(ScanDecimateTest, ToleranceOrCyclesTooSmallLeaveTheMeshTheFlagsAndTheFileAlone)
{
    struct Case
    {
        const char* name;
        float tolerance;
        LONG cycles;
    };
    const Case cases[] = {
        {"tolerance below the smallest", 0.00005f, 100},
        {"zero tolerance", 0.0f, 100},
        {"negative tolerance", -1.0f, 100},
        {"tolerance not a number", std::numeric_limits<float>::quiet_NaN(), 100},
        {"no cycles", 0.01f, 0},
        {"negative cycles", 0.01f, -1},
    };
    CComPtr<IScan> scan = AddScan(u"S1");
    CSharedTopology& topology = static_cast<CScan*>(scan.Get())->Topology();
    ASSERT_EQ(S_OK, m_model->Save());
    LoadGrid(topology, 6, [](float, float) { return 0.0f; });
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(S_FALSE, scan->Decimate(c.tolerance, c.cycles, 1));
        EXPECT_EQ(51u, topology.GetSharedTriangleLumps(false).GetSize());
        EXPECT_EQ(37u, topology.GetSharedVertexLumps(false).GetSize());
        LONG decimated = -1;
        ASSERT_EQ(S_OK, scan->get_Decimated(&decimated));
        EXPECT_EQ(0, decimated);
        LONG dirty = -1;
        ASSERT_EQ(S_OK, m_model->get_Dirty(&dirty));
        EXPECT_EQ(0, dirty);
    }
}
} // namespace
