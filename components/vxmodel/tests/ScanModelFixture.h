#pragma once

// A model file in a scratch folder with one family "F1" for the scans of a test, and its reopening.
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

inline VXPlane Translation(float x, float y, float z)
{
    return VXPlane{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

class CScanModelFixture : public ::testing::Test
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
