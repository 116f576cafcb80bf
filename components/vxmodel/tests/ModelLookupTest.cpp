#include "components/vxmodel/MethodTrace.h"
#include "components/vxmodel/Model.h"
#include "components/vxmodel/tests/ImportExportTestSupport.h"

#include <map>

namespace
{
// The tree R { A { A1 { A2 } }, B }: a scan in R and in A2 (three levels below the root), a surface in
// A's geometry and a curve in B's.
class ModelLookupTest : public CModelFolderTest
{
protected:
    void SetUp() override
    {
        CModelFolderTest::SetUp();
        m_model = NewModel("m.scn");
        m_root = Root(m_model);
        m_a = AddFamily(m_root, u"FA");
        m_a1 = AddFamily(m_a, u"FA1");
        m_a2 = AddFamily(m_a1, u"FA2");
        m_b = AddFamily(m_root, u"FB");
        m_rootScan = AddScan(m_root, u"S1");
        m_deepScan = AddScan(m_a2, u"S1");
        ASSERT_EQ(S_OK, Geometry(m_b)->get_AddCurve(CComBSTR(u"C1"), &m_curve));
        ASSERT_EQ(S_OK, Geometry(m_a)->get_AddSurface(CComBSTR(u"M1"), &m_surface));
    }

    CComPtr<IModel> m_model;
    CComPtr<IFamily> m_root, m_a, m_a1, m_a2, m_b;
    CComPtr<IScan> m_rootScan, m_deepScan;
    CComPtr<ICurve> m_curve;
    CComPtr<ISurface> m_surface;
};

TEST_F(ModelLookupTest, EveryElementIsFoundByItsOwnKindAndNoOther)
{
    struct SCase
    {
        std::u16string guid;
        eVXElementType type;
        IUnknown* element;
    };
    const SCase cases[] = {
        {Guid(m_root.Get()), vxFamily, m_root},
        {Guid(m_a2.Get()), vxFamily, m_a2},
        {Guid(m_b.Get()), vxFamily, m_b},
        {Guid(m_rootScan.Get()), vxScan, m_rootScan},
        {Guid(m_deepScan.Get()), vxScan, m_deepScan},
        {Guid(m_curve.Get()), vxCurve, m_curve},
        {Guid(m_surface.Get()), vxSurface, m_surface},
    };
    for (const SCase& c : cases)
    {
        CComBSTR guid(c.guid.c_str());
        eVXElementType type = vxUnknownElementType;
        EXPECT_EQ(S_OK, m_model->get_ElementType(guid, &type));
        EXPECT_EQ(c.type, type);
        CComPtr<IFamily> family;
        CComPtr<IScan> scan;
        CComPtr<ICurve> curve;
        CComPtr<ISurface> surface;
        EXPECT_EQ(c.type == vxFamily ? S_OK : S_FALSE, m_model->get_Family(guid, &family));
        EXPECT_EQ(c.type == vxScan ? S_OK : S_FALSE, m_model->get_Scan(guid, &scan));
        EXPECT_EQ(c.type == vxCurve ? S_OK : S_FALSE, m_model->get_Curve(guid, &curve));
        EXPECT_EQ(c.type == vxSurface ? S_OK : S_FALSE, m_model->get_Surface(guid, &surface));
        IUnknown* found = family  ? static_cast<IUnknown*>(family.Get())
                          : scan  ? static_cast<IUnknown*>(scan.Get())
                          : curve ? static_cast<IUnknown*>(curve.Get())
                                  : static_cast<IUnknown*>(surface.Get());
        EXPECT_EQ(c.element, found);
    }
}

TEST_F(ModelLookupTest, OnlyTheExactTextMatches)
{
    std::u16string guid = Guid(m_deepScan.Get());
    std::u16string upper = guid;
    for (char16_t& c : upper)
    {
        c = (c >= u'a' && c <= u'f') ? static_cast<char16_t>(c - u'a' + u'A') : c;
    }
    const std::u16string texts[] = {upper, u"{" + guid + u"}", guid + u" ", guid.substr(1), u""};
    for (const std::u16string& text : texts)
    {
        CComPtr<IScan> scan;
        eVXElementType type = vxScan;
        EXPECT_EQ(S_FALSE, m_model->get_Scan(CComBSTR(text.c_str()), &scan));
        EXPECT_FALSE(scan);
        EXPECT_EQ(S_FALSE, m_model->get_ElementType(CComBSTR(text.c_str()), &type));
        EXPECT_EQ(vxUnknownElementType, type);
    }
    CComPtr<IFamily> family;
    EXPECT_EQ(S_FALSE, m_model->get_Family(nullptr, &family));
}

TEST_F(ModelLookupTest, FamiliesAreSearchedDepthFirstInTheOrderTheyWereAdded)
{
    CRecordingSink* sink = nullptr;
    CComPtr<IDispatch> events = MakeSink(&sink);
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, EventPoint(m_model)->Advise(events, &cookie));
    ASSERT_EQ(S_OK, m_model->EnableTrace(1, 0));
    CComPtr<IFamily> none;
    ASSERT_EQ(S_FALSE, m_model->get_Family(CComBSTR(u"not there"), &none));
    m_model->EnableTrace(1, 2);
    EventPoint(m_model)->Unadvise(cookie);

    std::vector<std::string> searched;
    for (const std::string& line : sink->Lines())
    {
        if (line.rfind("CModel::FindFamily [", 0) == 0)
        {
            searched.push_back(line);
        }
    }
    std::vector<std::string> expected;
    for (IFamily* family : {m_root.Get(), m_a.Get(), m_a1.Get(), m_a2.Get(), m_b.Get()})
    {
        expected.push_back(Utf16ToUtf8(
            CMethodTrace::Format(u"CModel::FindFamily [search = {%x}]", static_cast<const void*>(family))));
    }
    EXPECT_EQ(expected, searched);
}

TEST_F(ModelLookupTest, MissingPointersAndAClosedModelAreRefused)
{
    CComBSTR guid(Guid(m_rootScan.Get()).c_str());
    EXPECT_EQ(vxErrorInvalidPointer, m_model->get_Scan(guid, nullptr));
    EXPECT_EQ(vxErrorInvalidPointer, m_model->get_ElementType(guid, nullptr));
    CModel* object = ModelObject(m_model);
    CComPtr<IScan> scan;
    EXPECT_EQ(vxErrorInvalidPointer, object->FindScan(nullptr, guid, &scan));
    EXPECT_EQ(S_OK, object->FindScan(m_a2, CComBSTR(Guid(m_deepScan.Get()).c_str()), &scan));
    scan = nullptr;
    EXPECT_EQ(S_FALSE, object->FindScan(m_b, guid, &scan));

    ASSERT_EQ(S_OK, m_model->Close());
    m_root = m_a = m_a1 = m_a2 = m_b = nullptr;
    CComPtr<IFamily> family;
    eVXElementType type = vxScan;
    EXPECT_EQ(vxErrorInvalidPointer, m_model->get_Family(guid, &family));
    EXPECT_EQ(vxErrorInvalidPointer, m_model->get_ElementType(guid, &type));
    EXPECT_EQ(vxErrorInvalidPointer, MakeModel()->get_Scan(guid, &scan));
}
} // namespace
