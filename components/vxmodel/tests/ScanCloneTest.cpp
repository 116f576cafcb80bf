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
TEST_F(ScanCloneTest, ATextureFileNamedByAnotherScanCountsAsShared)
{
    CComPtr<IScan> source = AddScan(u"S1");
    CComPtr<IScan> clone = AddScan(u"S2");
    CComPtr<IScan> other = AddScan(u"S3");
    CComPtr<IFamily> inner;
    ASSERT_EQ(S_OK, m_family->get_AddFamily(CComBSTR(u"F2"), &inner));
    CComPtr<IScan> nested;
    ASSERT_EQ(S_OK, inner->get_AddScan(CComBSTR(u"S4"), &nested));
    // A clone keeps the source's names.
    for (IScan* scan : {source.Get(), clone.Get()})
    {
        ASSERT_EQ(S_OK, scan->put_TextureName(CComBSTR(u"Scan_1.jpg")));
        ASSERT_EQ(S_OK, scan->put_RawTextureName(CComBSTR(u"scan_1_raw.jpg")));
    }
    ASSERT_EQ(S_OK, other->put_TextureName(CComBSTR(u"scan_3.jpg")));
    ASSERT_EQ(S_OK, nested->put_RawTextureName(CComBSTR(u"deep.jpg")));
    const auto shared = [](IScan* scan, const char16_t* name)
    { return static_cast<CScan*>(scan)->TextureFileShared(name); };

    EXPECT_TRUE(shared(clone, u"scan_1.jpg"));
    EXPECT_TRUE(shared(source, u"SCAN_1.JPG"));
    EXPECT_TRUE(shared(clone, u"scan_1_raw.jpg"));
    EXPECT_TRUE(shared(other, u"deep.jpg"));
    EXPECT_FALSE(shared(other, u"scan_3.jpg"));
    EXPECT_FALSE(shared(nested, u"deep.jpg"));
    EXPECT_FALSE(shared(source, u""));
}
} // namespace
