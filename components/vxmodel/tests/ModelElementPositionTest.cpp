#include "components/vxmodel/Model.h"
#include "components/vxmodel/tests/ElementDataTestSupport.h"
#include "components/vxmodel/tests/ElementRecordTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

namespace
{

// A quarter turn about z: x axis (0, 1, 0), y axis (-1, 0, 0).
VXPlane QuarterTurn()
{
    VXPlane plane = IdentityPlane();
    plane.xi = 0;
    plane.xj = 1;
    plane.yi = -1;
    plane.yj = 0;
    return plane;
}

class ModelElementPositionTest : public CElementFixture
{
protected:
    // The position record as the element's "Position" stream holds it.
    CElementPosition Stored(const char* key)
    {
        CMemoryArchiveStream stream(StreamBytes(key, u"Position"));
        CElementPosition position;
        EXPECT_EQ(position.Read(&stream), S_OK);
        return position;
    }
};

TEST_F(ModelElementPositionTest, OriginsAreStoredInInches)
{
    ASSERT_EQ(m_model->put_UnitsPerInch(25.4f), S_OK);
    CComPtr<IModelElement> element = NewElement("S1");
    VXPlane plane = QuarterTurn();
    plane.oi = 25.4f;
    plane.oj = -50.8f;
    ASSERT_EQ(element->put_RelativePosition(plane), S_OK);

    const CElementPosition stored = Stored("S1");
    EXPECT_FLOAT_EQ(stored.relative.oi, 1.0f);
    EXPECT_FLOAT_EQ(stored.relative.oj, -2.0f);
    EXPECT_EQ(stored.relative.xj, 1.0f);
    EXPECT_EQ(stored.relative.ow, 1.0f);

    VXPlane read{};
    ASSERT_EQ(element->get_RelativePosition(&read), S_OK);
    EXPECT_FLOAT_EQ(read.oi, 25.4f);
    EXPECT_FLOAT_EQ(read.oj, -50.8f);
    EXPECT_EQ(read.yi, -1.0f);
}

TEST_F(ModelElementPositionTest, TheFirstPositionIsTheOriginalAndTheStreamHoldsItAtOnce)
{
    CDataTestFamily* object = nullptr;
    CComPtr<IModelElement> element = NewElement("S1", &object);
    ASSERT_EQ(element->put_RelativePosition(Translation(1, 0, 0)), S_OK);
    const CElementPosition first = Stored("S1");
    EXPECT_TRUE(first.IsOriginalRecorded());
    EXPECT_EQ(first.original.oi, 1.0f);

    ASSERT_EQ(element->put_RelativePosition(Translation(2, 0, 0)), S_OK);
    const CElementPosition second = Stored("S1");
    EXPECT_EQ(second.relative.oi, 2.0f);
    EXPECT_EQ(second.original.oi, 1.0f);
    EXPECT_TRUE(object->PositionRecord().RestoreOriginal());
    EXPECT_EQ(object->PositionRecord().relative.oi, 1.0f);
}

TEST_F(ModelElementPositionTest, DegreesOfFreedomAreWrittenAtOnce)
{
    CComPtr<IModelElement> element = NewElement("S1");
    VXDegreeOfFreedom dof{};
    ASSERT_EQ(element->get_DegreeOfFreedom(&dof), S_OK);
    const float pi = static_cast<float>(std::numbers::pi);
    EXPECT_EQ(dof.dx, 70.0f);
    EXPECT_EQ(dof.rz, pi);

    ASSERT_EQ(element->put_DegreeOfFreedom({1, 2, 3, 0.1f, 0.2f, 0.3f}), S_OK);
    EXPECT_EQ(Dirty(), 1);
    const CElementPosition stored = Stored("S1");
    EXPECT_EQ(stored.dof[0], 1.0);
    EXPECT_EQ(stored.dof[5], static_cast<double>(0.3f));

    CComPtr<IModelElement> reread = NewElement("S1");
    ASSERT_EQ(reread->ReadProperties(), S_OK);
    ASSERT_EQ(reread->get_DegreeOfFreedom(&dof), S_OK);
    EXPECT_EQ(dof.dx, 1.0f);
    EXPECT_EQ(dof.rz, 0.3f);
}

TEST_F(ModelElementPositionTest, DegreesOfFreedomBeyondTheFloatRange)
{
    CDataTestFamily* object = nullptr;
    CComPtr<IModelElement> element = NewElement("S1", &object);
    object->PositionRecord().dof = {1e300, -1e300, 5, 0, 0, 0};
    VXDegreeOfFreedom dof{-7, -7, -7, -7, -7, -7};
    ASSERT_EQ(element->get_DegreeOfFreedom(&dof), S_OK);
    EXPECT_EQ(dof.dx, -7.0f);
    EXPECT_EQ(dof.dy, -FLT_MAX);
    EXPECT_EQ(dof.dz, 5.0f);
}

TEST_F(ModelElementPositionTest, FixedIsSetOnlyByOne)
{
    CComPtr<IModelElement> element = NewElement("S1");
    for (const auto& [value, expected] : {std::pair{1, 1}, {5, 0}, {1, 1}, {-1, 0}})
    {
        ASSERT_EQ(element->put_Fixed(value), S_OK);
        LONG fixed = -1;
        ASSERT_EQ(element->get_Fixed(&fixed), S_OK);
        EXPECT_EQ(fixed, expected) << value;
        EXPECT_EQ(ValueAt<std::int16_t>(StreamBytes("S1", u"Position"), CElementPosition::kFixedOffset),
                  expected);
    }
    LONG temp = 0;
    EXPECT_EQ(static_cast<CTestElement*>(element.Get())->get_TempFixed(&temp), E_NOTIMPL);
    EXPECT_EQ(static_cast<CTestElement*>(element.Get())->put_TempFixed(0), E_NOTIMPL);
    LONG fixed = 0;
    ASSERT_EQ(element->get_Fixed(&fixed), S_OK);
    EXPECT_EQ(fixed, 0);
}

TEST_F(ModelElementPositionTest, AbsolutePositionComposesTheAncestorsInInches)
{
    struct Case
    {
        const char* name;
        float upi;
        VXPlane root, family, scan;
        float x, y, z;
    };
    const Case cases[] = {
        {"translations", 1.0f, IdentityPlane(), Translation(0, 2, 0), Translation(1, 0, 0), 1, 2, 0},
        {"model units", 10.0f, IdentityPlane(), Translation(0, 20, 0), Translation(10, 0, 0), 10, 20, 0},
        {"turned family", 1.0f, IdentityPlane(), QuarterTurn(), Translation(1, 0, 0), 0, 1, 0},
        {"turned root", 2.0f, QuarterTurn(), Translation(2, 0, 0), Translation(0, 0, 4), 0, 2, 4},
    };
    int round = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string suffix = std::to_string(round++);
        ASSERT_EQ(m_model->put_UnitsPerInch(c.upi), S_OK);
        CComPtr<IModelElement> root = NewElement<CDataTestFamily>(("R" + suffix).c_str());
        CComPtr<IModelElement> family = NewElement<CDataTestFamily>(("F" + suffix).c_str());
        CComPtr<IModelElement> scan = NewElement(("S" + suffix).c_str());
        Adopt(root, family);
        Adopt(family, scan);
        ASSERT_EQ(root->put_RelativePosition(c.root), S_OK);
        ASSERT_EQ(family->put_RelativePosition(c.family), S_OK);
        ASSERT_EQ(scan->put_RelativePosition(c.scan), S_OK);

        VXPlane absolute{};
        ASSERT_EQ(scan->get_AbsolutePosition(&absolute), S_OK);
        EXPECT_NEAR(absolute.oi, c.x, 1e-5);
        EXPECT_NEAR(absolute.oj, c.y, 1e-5);
        EXPECT_NEAR(absolute.ok, c.z, 1e-5);
        EXPECT_EQ(absolute.ow, 1.0f);
    }
}

TEST_F(ModelElementPositionTest, NaNPositionsComposeWithoutFailing)
{
    CComPtr<IModelElement> family = NewElement<CDataTestFamily>("F1");
    CComPtr<IModelElement> scan = NewElement("S1");
    Adopt(family, scan);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ASSERT_EQ(family->put_RelativePosition(Translation(nan, 0, std::numeric_limits<float>::infinity())),
              S_OK);
    ASSERT_EQ(scan->put_RelativePosition(Translation(1, 0, 0)), S_OK);
    VXPlane absolute = IdentityPlane();
    absolute.oi = 5;
    ASSERT_EQ(scan->get_AbsolutePosition(&absolute), S_OK);
    EXPECT_TRUE(std::isnan(absolute.oi));
    EXPECT_EQ(absolute.xi, 1.0f);
}

TEST_F(ModelElementPositionTest, RelativePositionChangesAreAnnounced)
{
    CComPtr<IModelElement> element = NewElement("S1");
    CRecordingSink* sink = nullptr;
    CComPtr<IDispatch> dispatch = MakeSink(&sink);
    DWORD cookie = 0;
    ASSERT_EQ(EventPoint(m_model)->Advise(dispatch, &cookie), S_OK);

    ASSERT_EQ(element->put_RelativePosition(Translation(1, 0, 0)), S_OK);
    ASSERT_EQ(element->put_DegreeOfFreedom({1, 1, 1, 1, 1, 1}), S_OK);
    ASSERT_EQ(element->put_Fixed(1), S_OK);

    std::vector<std::string> updates;
    for (const SReceivedEvent& event : sink->events)
    {
        if (event.dispid == 1)
        {
            updates.push_back(event.arguments.at(2) + "," + event.arguments.at(3));
        }
    }
    EXPECT_EQ(updates, (std::vector<std::string>{"1,4", "0,4"}));
    EventPoint(m_model)->Unadvise(cookie);
}

TEST_F(ModelElementPositionTest, WithoutTheAccessKeyWritersChangeNothing)
{
    CComPtr<IModelElement> element = NewElement("S1");
    ASSERT_EQ(element->put_RelativePosition(Translation(1, 0, 0)), S_OK);
    ASSERT_EQ(m_model->AccessKey(VXAccessConstant() + 1), S_OK);

    const std::vector<std::function<HRESULT()>> writers = {
        [&] { return element->put_RelativePosition(Translation(2, 0, 0)); },
        [&] { return element->put_AbsolutePosition(Translation(2, 0, 0)); },
        [&] {
            return element->put_DegreeOfFreedom({1, 1, 1, 1, 1, 1});
        },
        [&] { return element->put_Fixed(1); },
    };
    for (std::size_t i = 0; i < writers.size(); ++i)
    {
        EXPECT_EQ(writers[i](), E_NOTIMPL) << i;
    }
    VXPlane plane{};
    ASSERT_EQ(element->get_RelativePosition(&plane), S_OK);
    EXPECT_EQ(plane.oi, 1.0f);
    VXDegreeOfFreedom dof{};
    ASSERT_EQ(element->get_DegreeOfFreedom(&dof), S_OK);
    EXPECT_EQ(dof.dx, 70.0f);
    LONG fixed = 1;
    ASSERT_EQ(element->get_Fixed(&fixed), S_OK);
    EXPECT_EQ(fixed, 0);

    // Never offered, with the key or without it.
    ASSERT_EQ(m_model->AccessKey(VXAccessConstant()), S_OK);
    EXPECT_EQ(element->put_AbsolutePosition(Translation(2, 0, 0)), E_NOTIMPL);
    ASSERT_EQ(element->get_RelativePosition(&plane), S_OK);
    EXPECT_EQ(plane.oi, 1.0f);
}

TEST_F(ModelElementPositionTest, NullPointersAreRefused)
{
    CComPtr<IModelElement> element = NewElement("S1");
    EXPECT_EQ(element->get_RelativePosition(nullptr), vxErrorInvalidPointer);
    EXPECT_EQ(element->get_AbsolutePosition(nullptr), vxErrorInvalidPointer);
    EXPECT_EQ(element->get_DegreeOfFreedom(nullptr), vxErrorInvalidPointer);
    EXPECT_EQ(element->get_Fixed(nullptr), vxErrorInvalidPointer);
}

TEST_F(ModelElementPositionTest, AnElementWithoutAModelWorksInInches)
{
    CComPtr<IModelElement> element = NewElement("S1");
    ASSERT_EQ(m_model->put_UnitsPerInch(10.0f), S_OK);
    ASSERT_EQ(element->put_Model(nullptr), S_OK);
    ASSERT_EQ(element->put_RelativePosition(Translation(3, 0, 0)), S_OK);
    EXPECT_EQ(Stored("S1").relative.oi, 3.0f);
    VXPlane plane{};
    ASSERT_EQ(element->get_AbsolutePosition(&plane), S_OK);
    EXPECT_EQ(plane.oi, 3.0f);
}

TEST_F(ModelElementPositionTest, AFailedWriteKeepsTheChangeInMemoryAndStillClosesTheEvent)
{
    CDataTestFamily* object = nullptr;
    CComPtr<IModelElement> element = NewElement("S1", &object);
    ASSERT_EQ(object->put_Element(nullptr), S_OK); // nowhere to write
    CRecordingSink* sink = nullptr;
    CComPtr<IDispatch> dispatch = MakeSink(&sink);
    DWORD cookie = 0;
    ASSERT_EQ(EventPoint(m_model)->Advise(dispatch, &cookie), S_OK);

    EXPECT_TRUE(FAILED(element->put_RelativePosition(Translation(4, 0, 0))));
    EXPECT_TRUE(FAILED(element->put_DegreeOfFreedom({1, 2, 3, 4, 5, 6})));
    EXPECT_TRUE(FAILED(element->put_Fixed(1)));
    VXPoint point{1, 2, 3};
    LONG id = 0;
    EXPECT_TRUE(FAILED(element->get_AddMarker(&point, &id)));
    EXPECT_EQ(id, 1);

    const CElementPosition& position = object->PositionRecord();
    EXPECT_EQ(position.relative.oi, 4.0f);
    EXPECT_EQ(position.dof[5], 6.0);
    EXPECT_TRUE(position.fixed);
    LONG count = 0;
    ASSERT_EQ(element->get_MarkerCount(&count), S_OK);
    EXPECT_EQ(count, 1);
    std::size_t updates = 0;
    for (const SReceivedEvent& event : sink->events)
    {
        updates += event.dispid == 1 ? 1 : 0;
    }
    EXPECT_EQ(updates, 2u);
    EventPoint(m_model)->Unadvise(cookie);
}

// A model whose units per inch cannot convert a position, as no model of the store can be set to.
class CUnitlessModel : public CModel
{
public:
    HRESULT get_UnitsPerInch(float* pUPI) override
    {
        *pUPI = upi;
        return S_OK;
    }
    float upi = 0.0f;
};

TEST_F(ModelElementPositionTest, UnitsPerInchThatCannotConvertAreRefused)
{
    CComObject<CUnitlessModel>* model = nullptr;
    ASSERT_EQ(CComObject<CUnitlessModel>::CreateInstance(&model), S_OK);
    CComPtr<IModel> held(model);
    ASSERT_EQ(held->AccessKey(VXAccessConstant()), S_OK);
    CComPtr<IModelElement> element = NewElement("S1");
    ASSERT_EQ(element->put_RelativePosition(Translation(1, 0, 0)), S_OK);
    ASSERT_EQ(element->put_Model(held), S_OK);

    for (const float upi :
         {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        model->upi = upi;
        VXPlane plane = Translation(9, 9, 9);
        EXPECT_EQ(element->put_RelativePosition(plane), vxErrorInvalidArgument) << upi;
        EXPECT_EQ(element->get_RelativePosition(&plane), vxErrorInvalidArgument) << upi;
        EXPECT_EQ(element->get_AbsolutePosition(&plane), vxErrorInvalidArgument) << upi;
        EXPECT_EQ(plane.oi, 9.0f) << upi;
    }
    EXPECT_EQ(Stored("S1").relative.oi, 1.0f);
}

} // namespace
