// Copies of a scan: its topology copy, clones and the return to its original position, through
// saves and reopened files.
#include "components/vxmodel/tests/ScanModelFixture.h"

namespace
{
using ScanCloneTest = CScanModelFixture;

TEST_F(ScanCloneTest, RestoringTheOriginalPositionBringsTheFirstPositionBackAndKeepsItThroughASave)
{
    CComPtr<IScan> scan = AddScan(u"S1");
    ASSERT_EQ(S_OK, scan->put_RelativePosition(Translation(1, 2, 3)));
    ASSERT_EQ(S_OK, scan->put_RelativePosition(Translation(7, 8, 9)));

    ASSERT_EQ(S_OK, scan->RestoreOriginalPosition());
    EXPECT_EQ(1.0f, Position(scan).oi);

    scan = Reopen(u"S1");
    const VXPlane reopened = Position(scan);
    EXPECT_EQ(1.0f, reopened.oi);
    EXPECT_EQ(2.0f, reopened.oj);
    EXPECT_EQ(3.0f, reopened.ok);
}

TEST_F(ScanCloneTest, WithoutAnOriginalPositionRestoringChangesNothing)
{
    CComPtr<IScan> scan = AddScan(u"S1");
    LONG dirtyBefore = -1;
    ASSERT_EQ(S_OK, m_model->Save());
    ASSERT_EQ(S_OK, m_model->get_Dirty(&dirtyBefore));

    ASSERT_EQ(S_OK, scan->RestoreOriginalPosition());

    const VXPlane position = Position(scan);
    EXPECT_EQ(0.0f, position.oi);
    EXPECT_EQ(1.0f, position.xi);
    LONG dirty = -1;
    ASSERT_EQ(S_OK, m_model->get_Dirty(&dirty));
    EXPECT_EQ(dirtyBefore, dirty);
}
} // namespace
