// Copies of a scan: its topology copy, clones and the return to its original position, through
// saves and reopened files.
#include "compat/com/ComBstr.h"
#include "compat/registry/tests/ScratchRegistry.h"
#include "components/vxmodel/CElementPosition.h"
#include "components/vxmodel/IFamily.h"
#include "components/vxmodel/IScan.h"
#include "components/vxmodel/VXModelAccess.h"
#include "components/vxmodel/tests/ModelTestSupport.h"
#include "shared/platform/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
VXPlane Translation(float x, float y, float z)
{
    return VXPlane{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

class ScanCloneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_scratch = std::make_unique<CScratchRegistry>();
        m_model = NewModel();
        ASSERT_EQ(S_OK, m_model->Create(Name("a.scn"), vxFileReadWrite));
        ASSERT_EQ(S_OK, Root(m_model)->get_AddFamily(CComBSTR(u"F1"), &m_family));
    }

    static CComPtr<IModel> NewModel()
    {
        CComPtr<IModel> model = MakeModel();
        EXPECT_EQ(S_OK, model->AccessKey(VXAccessConstant()));
        return model;
    }

    CComBSTR Name(const std::string& leaf) const { return CComBSTR::FromUtf8(m_folder / leaf); }

    static CComPtr<IFamily> Root(IModel* model)
    {
        CComPtr<IFamily> root;
        EXPECT_EQ(S_OK, model->get_Root(&root));
        return root;
    }

    CComPtr<IScan> AddScan(const char16_t* key)
    {
        CComPtr<IScan> scan;
        EXPECT_EQ(S_OK, m_family->get_AddScan(CComBSTR(key), &scan));
        return scan;
    }

    // Saves and closes the model and opens the file again; the scan `key` of family F1 from it.
    CComPtr<IScan> Reopen(const char16_t* key)
    {
        EXPECT_EQ(S_OK, m_model->Save());
        m_family.Release();
        EXPECT_EQ(S_OK, m_model->Close());
        m_model = NewModel();
        EXPECT_EQ(S_OK, m_model->Open(Name("a.scn"), vxFileReadWrite));
        EXPECT_EQ(S_OK, Root(m_model)->get_FamilyKey(CComBSTR(u"F1"), &m_family));
        CComPtr<IScan> scan;
        EXPECT_EQ(S_OK, m_family->get_ScanKey(CComBSTR(key), &scan));
        return scan;
    }

    static VXPlane Position(IScan* scan)
    {
        VXPlane plane{};
        EXPECT_EQ(S_OK, scan->get_RelativePosition(&plane));
        return plane;
    }

    std::unique_ptr<CScratchRegistry> m_scratch;
    CScratchFolder m_folder;
    CComPtr<IModel> m_model;
    CComPtr<IFamily> m_family;
};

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
