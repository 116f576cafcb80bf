#include "components/vxmodel/tests/ElementDataTestSupport.h"
#include "components/vxmodel/tests/ElementRecordTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{

class ModelElementMarkersTest : public CElementFixture
{
protected:
    static std::vector<LONG> Ids(IModelElement* element)
    {
        LONG count = 0;
        EXPECT_EQ(element->get_MarkerCount(&count), S_OK);
        std::vector<LONG> ids;
        for (LONG pos = 0; pos < count; ++pos)
        {
            LONG id = 0;
            EXPECT_EQ(element->get_Marker(pos, &id), S_OK);
            ids.push_back(id);
        }
        return ids;
    }

    static LONG Add(IModelElement* element, VXPoint point = {})
    {
        LONG id = 0;
        EXPECT_EQ(element->get_AddMarker(&point, &id), S_OK);
        return id;
    }

    static LONG AddReference(IModelElement* element, LONG childId, LONG item)
    {
        VXLink link{childId, item};
        LONG id = 0;
        EXPECT_EQ(static_cast<CDataTestFamily*>(element)->_doAddMarkerRef(&link, &id), S_OK);
        return id;
    }
};

TEST_F(ModelElementMarkersTest, IdsGrowAndEveryChangeRewritesTheStream)
{
    CComPtr<IModelElement> element = NewElement("S1");
    EXPECT_EQ(StreamBytes("S1", u"Markers"), ""); // no stream before the first change
    EXPECT_EQ(Add(element, {1, 2, 3}), 1);
    EXPECT_EQ(Add(element), 2);
    EXPECT_EQ(Add(element), 3);
    EXPECT_EQ(Dirty(), 1);
    EXPECT_EQ(StreamBytes("S1", u"Markers").size(), 12u + 3 * 24);

    EXPECT_EQ(element->RemoveMarkerID(2), S_OK);
    EXPECT_EQ(element->RemoveMarkerID(2), S_FALSE);
    EXPECT_EQ(Add(element), 4);
    EXPECT_EQ(Ids(element), (std::vector<LONG>{1, 3, 4}));

    // Another element over the same storage reads what was written.
    CComPtr<IModelElement> reread = NewElement("S1");
    EXPECT_EQ(reread->ReadProperties(), S_OK);
    EXPECT_EQ(Ids(reread), (std::vector<LONG>{1, 3, 4}));
    VXPoint point{9, 9, 9};
    EXPECT_EQ(reread->get_MarkerID(1, &point), S_OK);
    EXPECT_EQ(point.y, 2.0f);
    EXPECT_EQ(Add(reread), 5);
}

TEST_F(ModelElementMarkersTest, UnknownIdsAndPositions)
{
    CComPtr<IModelElement> element = NewElement("S1");
    Add(element, {1, 2, 3});

    VXPoint point{9, 9, 9};
    EXPECT_EQ(element->get_MarkerID(7, &point), S_FALSE);
    EXPECT_EQ(point.x, 0.0f);
    EXPECT_EQ(point.z, 0.0f);
    EXPECT_EQ(element->SetMarkerID(7, &point), S_FALSE);
    EXPECT_EQ(static_cast<CTestElement*>(element.Get())->RemoveMarkerIDEx(7), S_FALSE);

    for (LONG pos : {-1, 1, 1000})
    {
        LONG id = 5;
        EXPECT_EQ(element->get_Marker(pos, &id), vxErrorIndexOutOfRange) << pos;
        EXPECT_EQ(id, -1) << pos;
        EXPECT_EQ(element->RemoveMarker(pos), vxErrorIndexOutOfRange) << pos;
        EXPECT_EQ(static_cast<CTestElement*>(element.Get())->RemoveMarkerEx(pos), vxErrorIndexOutOfRange)
            << pos;
    }
    EXPECT_EQ(Ids(element), (std::vector<LONG>{1}));
}

TEST_F(ModelElementMarkersTest, NullPointersAreRefused)
{
    CDataTestFamily* object = nullptr;
    CComPtr<IModelElement> element = NewElement("S1", &object);
    Add(element);
    VXPoint point{};
    LONG id = 0;
    VXLink link{};
    const std::vector<std::function<HRESULT()>> calls = {
        [&] { return element->get_MarkerCount(nullptr); },
        [&] { return element->get_Marker(0, nullptr); },
        [&] { return element->get_AddMarker(nullptr, &id); },
        [&] { return element->get_AddMarker(&point, nullptr); },
        [&] { return element->get_MarkerID(1, nullptr); },
        [&] { return element->SetMarkerID(1, nullptr); },
        [&] { return object->_doAddMarkerRef(nullptr, &id); },
        [&] { return object->_doAddMarkerRef(&link, nullptr); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i)
    {
        EXPECT_EQ(calls[i](), vxErrorInvalidPointer) << i;
    }
    EXPECT_EQ(Ids(element), (std::vector<LONG>{1}));
}

TEST_F(ModelElementMarkersTest, ReferenceMarkersGoOnlyThroughRemoveMarkerEx)
{
    CDataTestFamily* object = nullptr;
    CComPtr<IModelElement> family = NewElement("F1", &object);
    Add(family);
    const LONG reference = AddReference(family, 3, 5);
    Add(family);
    ASSERT_EQ(reference, 2);

    VXPoint point{4, 5, 6};
    EXPECT_EQ(family->SetMarkerID(reference, &point), S_FALSE);
    EXPECT_EQ(family->get_MarkerID(reference, &point), S_OK);
    EXPECT_EQ(point.x, 0.0f);
    EXPECT_EQ(family->RemoveMarker(1), S_FALSE);

    EXPECT_EQ(family->RemoveAllMarkers(), S_OK);
    EXPECT_EQ(Ids(family), (std::vector<LONG>{reference}));
    EXPECT_EQ(object->RemoveMarkerEx(0), S_OK);
    EXPECT_EQ(Ids(family), (std::vector<LONG>{}));
    EXPECT_EQ(StreamBytes("F1", u"Markers").size(), 12u);
}

TEST_F(ModelElementMarkersTest, RemovingAMarkerRemovesTheFirstReferenceToItUpTheTree)
{
    CDataTestFamily* rootObject = nullptr;
    CDataTestFamily* familyObject = nullptr;
    CDataTestFamily* scanObject = nullptr;
    CComPtr<IModelElement> root = NewElement("R", &rootObject);
    CComPtr<IModelElement> family = NewElement("F1", &familyObject);
    CComPtr<IModelElement> scan = NewElement("S1", &scanObject);
    Adopt(root, family);
    Adopt(family, scan);
    for (auto* element : {root.Get(), family.Get(), scan.Get()})
    {
        ASSERT_EQ(element->CreateProperties(), S_OK);
    }

    for (int i = 0; i < 5; ++i)
    {
        Add(scan);
    }
    CComBSTR scanGuid;
    ASSERT_EQ(scan->get_GUID(&scanGuid), S_OK);
    LONG scanId = 0;
    ASSERT_EQ(familyObject->get_ChildID(scanGuid, &scanId), S_OK);
    Add(family);
    const LONG first = AddReference(family, scanId, 5);
    const LONG second = AddReference(family, scanId, 5);
    AddReference(family, scanId, 4);

    CComBSTR familyGuid;
    ASSERT_EQ(family->get_GUID(&familyGuid), S_OK);
    LONG familyId = 0;
    ASSERT_EQ(rootObject->get_ChildID(familyGuid, &familyId), S_OK);
    const LONG rootReference = AddReference(root, familyId, first);
    AddReference(root, familyId, second);

    EXPECT_EQ(scan->RemoveMarkerID(5), S_OK);
    EXPECT_EQ(Ids(scan), (std::vector<LONG>{1, 2, 3, 4}));
    EXPECT_EQ(Ids(family), (std::vector<LONG>{1, second, 4}));
    EXPECT_EQ(Ids(root), (std::vector<LONG>{rootReference + 1}));
    EXPECT_EQ(scanObject->removedMarkers, (std::vector<std::pair<LONG, LONG>>{{scanId, 5}}));
    EXPECT_EQ(familyObject->removedMarkers, (std::vector<std::pair<LONG, LONG>>{{familyId, first}}));
}

TEST_F(ModelElementMarkersTest, WithoutTheAccessKeyEditorsChangeNothing)
{
    CTestElement* object = nullptr;
    CComPtr<IModelElement> element = NewElement("S1", &object);
    Add(element);
    ASSERT_EQ(m_model->AccessKey(VXAccessConstant() + 1), S_OK);

    VXPoint point{};
    LONG id = 0;
    const std::vector<std::function<HRESULT()>> editors = {
        [&] { return element->get_AddMarker(&point, &id); },
        [&] { return element->SetMarkerID(1, &point); },
        [&] { return element->RemoveMarker(0); },
        [&] { return element->RemoveAllMarkers(); },
        [&] { return element->RemoveMarkerID(1); },
        [&] { return object->RemoveMarkerEx(0); },
        [&] { return object->RemoveMarkerIDEx(1); },
    };
    for (std::size_t i = 0; i < editors.size(); ++i)
    {
        EXPECT_EQ(editors[i](), E_NOTIMPL) << i;
    }
    EXPECT_EQ(Ids(element), (std::vector<LONG>{1}));
    EXPECT_EQ(element->get_MarkerID(1, &point), S_OK);
}

TEST_F(ModelElementMarkersTest, AReferencedMarkerIsSeenInTheFamilysFrame)
{
    CComPtr<IModelElement> family = NewElement<CDataTestFamily>("F1");
    CComPtr<IModelElement> scan = NewElement("S1");
    Adopt(family, scan);
    const LONG item = Add(scan, {1, 2, 3});

    struct Case
    {
        const char* name;
        float upi;
        VXPlane position;
        VXPoint expected;
    };
    VXPlane turned = Translation(10, 0, 0);
    turned.xi = 0;
    turned.xj = 1;
    turned.yi = -1;
    turned.yj = 0;
    const Case cases[] = {
        {"translated", 1.0f, Translation(10, 0, 0), {11, 2, 3}},
        {"turned about z", 1.0f, turned, {8, 1, 3}},
        {"model units", 2.0f, Translation(10, 0, 0), {11, 2, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(m_model->put_UnitsPerInch(c.upi), S_OK);
        ASSERT_EQ(scan->put_RelativePosition(c.position), S_OK);
        VXPoint point{};
        ASSERT_EQ(ChildMarkerInFamilyFrame(scan, item, &point), S_OK);
        EXPECT_FLOAT_EQ(point.x, c.expected.x);
        EXPECT_FLOAT_EQ(point.y, c.expected.y);
        EXPECT_FLOAT_EQ(point.z, c.expected.z);
    }

    VXPoint point{5, 5, 5};
    EXPECT_EQ(ChildMarkerInFamilyFrame(scan, 99, &point), S_FALSE);
}

TEST_F(ModelElementMarkersTest, APositionOutsideTheListIsReportedInThreeLines)
{
    CDataTestFamily* object = nullptr;
    CComPtr<IModelElement> element = NewElement("S1", &object);
    CRecordingSink* sink = nullptr;
    CComPtr<IDispatch> dispatch = MakeSink(&sink);
    DWORD cookie = 0;
    ASSERT_EQ(EventPoint(m_model)->Advise(dispatch, &cookie), S_OK);

    LONG id = 0;
    EXPECT_EQ(element->get_Marker(0, &id), vxErrorIndexOutOfRange);
    EXPECT_EQ(element->RemoveMarker(-1), vxErrorIndexOutOfRange);
    EXPECT_EQ(object->RemoveMarkerEx(3), vxErrorIndexOutOfRange);
    std::vector<std::string> expected;
    for (const char* method : {"get_Marker", "RemoveMarker", "RemoveMarkerEx"})
    {
        expected.push_back(std::string("IModelElementImpl::") + method + " (pos)");
        expected.push_back("ERROR (-2147155950)");
        expected.push_back("Out of range.");
    }
    EXPECT_EQ(sink->Lines(), expected);
    EventPoint(m_model)->Unadvise(cookie);
}

} // namespace
