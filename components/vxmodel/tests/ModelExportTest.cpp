#include "components/vxmodel/ExportFilter.h"
#include "components/vxmodel/MethodTrace.h"
#include "components/vxmodel/Model.h"
#include "components/vxmodel/tests/ImportExportTestSupport.h"

#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>

namespace
{
namespace fs = std::filesystem;

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A model with one family and two scans; the first scan is marked as holding range-finder data.
class ModelExportTest : public CModelFolderTest
{
protected:
    void SetUp() override
    {
        CModelFolderTest::SetUp();
        m_model = NewModel("m.scn");
        CComPtr<IFamily> family = AddFamily(Root(m_model), u"F1");
        m_rfScan = AddScan(family, u"S1");
        m_scan = AddScan(family, u"S2");
        ASSERT_EQ(S_OK, m_rfScan->put_RFData(1));
        m_record.decimation = 1;
    }

    LONG ScansIn(const std::string& name)
    {
        CComPtr<IModel> exported = OpenModel(name);
        CComPtr<IFamily> family;
        EXPECT_EQ(S_OK, Root(exported)->get_Family(0, &family));
        LONG scans = -1;
        EXPECT_EQ(S_OK, family->get_ScanCount(&scans));
        return scans;
    }

    CComPtr<IModel> m_model;
    CComPtr<IScan> m_rfScan, m_scan;
    VXFilterParms m_record = {};
};

TEST_F(ModelExportTest, AModelOfRangeFinderScansExportsWhole)
{
    ASSERT_EQ(S_OK, m_scan->put_RFData(1));
    ASSERT_EQ(S_OK, m_model->SetDirty());
    EXPECT_EQ(S_OK, m_model->ExportAs(CComBSTR::FromUtf8(Path("out.scn")), &m_record));
    LONG dirty = -1;
    ASSERT_EQ(S_OK, m_model->get_Dirty(&dirty));
    EXPECT_EQ(0, dirty);
    EXPECT_EQ(m_model.Get(), CMethodTrace::Sink());
    EXPECT_TRUE(CMethodTrace::IsEnabled());
    EXPECT_EQ(2, ScansIn("out.scn"));
}

TEST_F(ModelExportTest, AFilteringThatFailsIsReported)
{
    // A scan of this build cannot be filtered yet: the copy stays as written, unfiltered, and the
    // caller hears of it.
    const HRESULT hr = m_model->ExportAs(CComBSTR::FromUtf8(Path("out.scn")), &m_record);
    EXPECT_TRUE(FAILED(hr)) << hr;
    EXPECT_EQ(2, ScansIn("out.scn"));
}

TEST_F(ModelExportTest, RefusedCallsWriteNothing)
{
    CComPtr<IModel> unkeyed = MakeModel();
    struct SCase
    {
        IModel* model;
        bool record;
        HRESULT expected;
    };
    const SCase cases[] = {
        {m_model, false, vxErrorInvalidPointer},
        {unkeyed, true, E_NOTIMPL},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(c.expected,
                  c.model->ExportAs(CComBSTR::FromUtf8(Path("out.scn")), c.record ? &m_record : nullptr));
        EXPECT_FALSE(fs::exists(Path("out.scn")));
    }
    EXPECT_EQ(E_NOTIMPL, m_model->Export(CComBSTR::FromUtf8(Path("out.scn")), 1.0f));
    EXPECT_EQ(E_NOTIMPL, unkeyed->Export(nullptr, 0.0f));
}

TEST_F(ModelExportTest, AFullDiskLeavesTheLastExportAsItWas)
{
    ASSERT_EQ(S_OK, m_scan->put_RFData(1));
    ASSERT_EQ(S_OK, m_model->ExportAs(CComBSTR::FromUtf8(Path("out.scn")), &m_record));
    const std::string before = Bytes(Path("out.scn"));
    AddBlob(Root(m_model).Get(), 4 << 20);
    ASSERT_EQ(S_OK, m_model->Save());

    const pid_t child = ::fork();
    if (child == 0)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{1 << 20, 1 << 20};
        ::setrlimit(RLIMIT_FSIZE, &size);
        ::_exit(FAILED(m_model->ExportAs(CComBSTR::FromUtf8(Path("out.scn")), &m_record)) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(before, Bytes(Path("out.scn")));
}

TEST(ExportFilterTest, OnlyAnHDScanAtFullResolutionIsDecimatedFurther)
{
    struct SCase
    {
        SHORT decimation;
        LONG hd, scaleU, scaleV;
        SHORT filtered;
        LONG enableDecimate;
    };
    const SCase cases[] = {
        {1, 1, 1, 1, 2, 1}, {static_cast<SHORT>(0x8001), 1, 1, 1, 1, 0},
        {3, 1, 1, 1, 3, 0}, {3, 0, 1, 1, 3, 0},
        {1, 0, 1, 1, 1, 0}, {1, 1, 2, 1, 1, 0},
        {1, 1, 1, 2, 1, 0}, {static_cast<SHORT>(0x8003), 0, 1, 1, 3, 0},
    };
    for (const SCase& c : cases)
    {
        VXFilterParms request = {};
        request.decimation = c.decimation;
        VXFilterParms own = {};
        own.bHDScan = c.hd;
        own.nLowResScaleU = c.scaleU;
        own.nLowResScaleV = c.scaleV;
        const VXFilterParms record = ExportFilterRecord(request, own);
        EXPECT_EQ(c.filtered, record.decimation) << c.decimation << " " << c.hd;
        EXPECT_EQ(c.enableDecimate, record.enable_decimate) << c.decimation << " " << c.hd;
    }
}
} // namespace
