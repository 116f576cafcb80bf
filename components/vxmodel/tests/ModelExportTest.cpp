#include "components/vxmodel/CFamily.h"
#include "components/vxmodel/CScan.h"
#include "components/vxmodel/ExportFilter.h"
#include "components/vxmodel/MethodTrace.h"
#include "components/vxmodel/Model.h"
#include "components/vxmodel/tests/ImportExportTestSupport.h"
#include "shared/platform/tests/FileTestSupport.h"

#include <fstream>

namespace
{
namespace fs = std::filesystem;

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A scan that reports the filter record it was processed with (an HD scan at full resolution, or a
// scan of the standard resolution) and keeps the records it is filtered with.
class CRecordingScan : public CScan
{
public:
    HRESULT Read() override { return S_OK; }
    HRESULT Write() override { return S_OK; }
    HRESULT LoadTopology(LONG) override { return S_OK; }
    HRESULT UnloadTopology(LONG) override { return S_OK; }
    HRESULT get_RFData(LONG* pbFlag) override
    {
        *pbFlag = 0;
        return S_OK;
    }
    HRESULT get_FilterParms(VXFilterParms* pParms) override
    {
        *pParms = {};
        pParms->bHDScan = hd;
        pParms->nLowResScaleU = 1;
        pParms->nLowResScaleV = 1;
        return S_OK;
    }
    HRESULT Filter(VXFilterParms* pParms) override
    {
        filtered.push_back(*pParms);
        return filterResult;
    }

    LONG hd = 0;
    HRESULT filterResult = S_OK;
    std::vector<VXFilterParms> filtered;
};

// A family holding the test's scans and nothing else.
class CScanListFamily : public CFamily
{
public:
    HRESULT Read() override { return S_OK; }
    HRESULT get_FamilyCount(LONG* pnCount) override
    {
        *pnCount = 0;
        return S_OK;
    }
    HRESULT get_ScanCount(LONG* pnCount) override
    {
        *pnCount = static_cast<LONG>(scans.size());
        return S_OK;
    }
    HRESULT get_Scan(LONG pos, IScan** ppScan) override
    {
        return scans.at(static_cast<std::size_t>(pos)).CopyTo(ppScan);
    }

    std::vector<CComPtr<IScan>> scans;
};

TEST(ModelExportPassTest, OnlyTheHDScanItselfIsDecimatedFurtherAndAFailingScanStopsNoOther)
{
    CComObject<CScanListFamily>* family = nullptr;
    ASSERT_EQ(S_OK, CComObject<CScanListFamily>::CreateInstance(&family));
    CComPtr<IFamily> held(family);
    std::vector<CRecordingScan*> scans;
    for (LONG hd : {1, 0, 1, 0})
    {
        CComObject<CRecordingScan>* scan = nullptr;
        ASSERT_EQ(S_OK, CComObject<CRecordingScan>::CreateInstance(&scan));
        scan->hd = hd;
        scan->filterResult = scans.size() == 1 ? E_FAIL : S_OK;
        family->scans.emplace_back(scan);
        scans.push_back(scan);
    }
    VXFilterParms record = {};
    record.decimation = 1;
    CComPtr<IModel> model = MakeModel();
    EXPECT_TRUE(FAILED(ModelObject(model)->_ExportFilterFamily(held, &record)));
    const SHORT decimation[] = {2, 1, 2, 1};
    for (std::size_t i = 0; i < scans.size(); ++i)
    {
        ASSERT_EQ(1u, scans[i]->filtered.size());
        EXPECT_EQ(decimation[i], scans[i]->filtered[0].decimation) << i;
        EXPECT_EQ(decimation[i] == 2 ? 1 : 0, scans[i]->filtered[0].enable_decimate) << i;
    }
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
    // A scan with depth whose texture name reaches outside the model's folder cannot be filtered:
    // the copy stays as written, unfiltered, and the caller hears of it.
    CComPtr<IArchiveStorage> storage;
    CComPtr<IArchiveStreams> streams;
    CComPtr<IArchiveStream> stream;
    ASSERT_EQ(S_OK, m_scan->get_Element(&storage));
    ASSERT_EQ(S_OK, storage->get_Streams(&streams));
    ASSERT_EQ(S_OK, streams->get_Add(CComBSTR(u"RawDepth"), &stream));
    CDepthMatrix depth;
    depth.m_matrix.Resize(4, 4, 0);
    depth.m_matrix.Fill(7.0f);
    ASSERT_EQ(S_OK, depth.Write(stream));
    ASSERT_EQ(S_OK, m_scan->put_RawTextureName(CComBSTR(u"../outside.raw")));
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
    // A folder that cannot be written to (here: one that is not there).
    EXPECT_EQ(STG_E_PATHNOTFOUND, m_model->ExportAs(CComBSTR::FromUtf8(Path("none/out.scn")), &m_record));
    EXPECT_FALSE(fs::exists(Path("none")));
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

    EXPECT_EQ(
        0,
        RunWithFileSizeLimit(
            1 << 20, [&]
            { return FAILED(m_model->ExportAs(CComBSTR::FromUtf8(Path("out.scn")), &m_record)) ? 0 : 1; }));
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
