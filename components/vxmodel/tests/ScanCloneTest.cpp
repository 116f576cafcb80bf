// Copies of a scan: its topology copy, clones and the return to its original position, through
// saves and reopened files.
#include "components/vxmodel/CScan.h"
#include "components/vxmodel/VXModelErrors.h"
#include "components/vxmodel/tests/ScanModelFixture.h"
#include "components/vxmodel/tests/TopologyGrid.h"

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
TEST_F(ScanCloneTest, ATopologyCopyRefusesMissingListsAndCornersOutsideItsVertices)
{
    VXVertex vertices[4] = {};
    VXTriangle inside[2] = {{1, 2, 3}, {1, 3, 2}};
    struct Case
    {
        const char* name;
        LONG nVertices;
        VXVertex* pVertices;
        LONG nTriangles;
        VXTriangle triangle;
        bool noTriangles;
        HRESULT expected;
    };
    const Case cases[] = {
        {"no vertex list", 4, nullptr, 1, {1, 2, 3}, false, vxErrorInvalidPointer},
        {"no triangle list", 4, vertices, 1, {1, 2, 3}, true, vxErrorInvalidPointer},
        {"corner past the vertices", 4, vertices, 2, {1, 2, 4}, false, vxErrorIndexOutOfRange},
        {"negative corner", 4, vertices, 2, {-1, 2, 3}, false, vxErrorIndexOutOfRange},
        {"negative vertex count", -1, vertices, 2, {1, 2, 3}, false, vxErrorIndexOutOfRange},
        {"negative triangle count", 4, vertices, -2, {1, 2, 3}, false, vxErrorIndexOutOfRange},
    };
    CComPtr<IScan> scan = AddScan(u"S1");
    auto* object = static_cast<CScan*>(scan.Get());
    CSharedTopology& topology = object->Topology();
    LoadGrid(topology, 3, [](float, float) { return 0.0f; });
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        inside[1] = c.triangle;
        EXPECT_EQ(c.expected, object->CopyTopology(c.nVertices, c.pVertices, c.nTriangles,
                                                   c.noTriangles ? nullptr : inside));
        EXPECT_EQ(10u, topology.GetSharedVertexLumps(false).GetSize());
        EXPECT_EQ(9u, topology.GetSharedTriangleLumps(false).GetSize());
    }
}
TEST_F(ScanCloneTest, ACloneWithoutASourceChangesNothing)
{
    CComPtr<IScan> scan = AddScan(u"S1");
    ASSERT_EQ(S_OK, scan->put_TextureName(CComBSTR(u"own.jpg")));

    EXPECT_EQ(vxErrorInvalidPointer, scan->Clone(nullptr, 1, 1));

    CComBSTR name;
    ASSERT_EQ(S_OK, scan->get_TextureName(&name));
    EXPECT_EQ(std::u16string(u"own.jpg"), std::u16string(name.View()));
    LONG fixed = -1;
    ASSERT_EQ(S_OK, scan->get_Fixed(&fixed));
    EXPECT_EQ(0, fixed);
}
} // namespace
