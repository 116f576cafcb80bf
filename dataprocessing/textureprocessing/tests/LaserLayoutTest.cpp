#include "dataprocessing/textureprocessing/LaserLayout.h"

#include "dataprocessing/textureprocessing/ILaserPlane.h"
#include "dataprocessing/textureprocessing/LaserCalibrationParts.h"
#include "dataprocessing/textureprocessing/tests/CalibrationRecords.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <numbers>

namespace
{
// Planes with the given home positions; plane i has id 10 + i.
std::vector<CRefPtr<ILaserPlane>> Planes(const std::vector<std::int32_t>& homes)
{
    std::vector<CRefPtr<ILaserPlane>> planes;
    for (std::size_t i = 0; i < homes.size(); ++i)
    {
        CRefPtr<ILaserPlane> plane = CreateLaserPlane();
        plane->SetIndex(10 + static_cast<std::int32_t>(i));
        plane->SetHomePosition(homes[i]);
        planes.push_back(plane);
    }
    return planes;
}

CRefPtr<CLaserLayout> Layout(const std::vector<std::int32_t>& homes)
{
    CRefPtr<CLaserLayout> layout(new CLaserLayout());
    layout->SetPlanes(Planes(homes));
    return layout;
}

struct SMatch
{
    std::int32_t first;
    std::int32_t second;
    std::int32_t score;
    bool operator==(const SMatch&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SMatch& m)
{
    return out << "(" << m.first << ", " << m.second << ") score " << m.score;
}

SMatch Identify(ILaserLayout& layout, std::int32_t separation)
{
    SMatch m{-1, -1, -1};
    layout.IdentifyPair(separation, m.first, m.second, m.score);
    return m;
}

constexpr SMatch kNoMatch{INT_MAX, INT_MAX, INT_MAX};

// The error's chain as text and its outermost key; the error is deleted.
std::pair<std::string, std::string> ErrorOf(const std::function<void()>& work)
{
    try
    {
        work();
    }
    catch (CError* error)
    {
        const std::string key = error->GetKey();
        const bool isLayoutError = dynamic_cast<ILaserLayoutError*>(error) != nullptr;
        return {TakeErrorText(error), isLayoutError ? key : key + " (not an ILaserLayoutError)"};
    }
    return {"<no error>", ""};
}
} // namespace

// Four lasers: every separation names its pair exactly, in the table's order, and the threshold
// follows from the two smallest separations, 100 and 150.
TEST(LaserLayoutTest, FourLasersMatchTheirSeparations)
{
    CRefPtr<CLaserLayout> layout = Layout({600, 400, 250, 150});
    EXPECT_EQ(layout->GetLaserCount(), 4);
    EXPECT_EQ(layout->GetActiveLaserCount(), 4);
    EXPECT_EQ(layout->GetMatchThreshold(), 17);
    EXPECT_EQ(layout->GetMinSeparation(), 100);
    EXPECT_EQ(layout->GetSingleActiveLaser(), -1);

    struct SCase
    {
        std::int32_t separation;
        SMatch expected;
    };
    const SCase cases[] = {
        {200, {1, 0, 0}},  {350, {2, 0, 0}},  {450, {3, 0, 0}},   {150, {2, 1, 0}},    {250, {3, 1, 0}},
        {100, {3, 2, 0}},  {210, {1, 0, 10}}, {-210, {0, 1, 10}}, {170, kNoMatch},     {-170, kNoMatch},
        {117, {3, 2, 17}}, {118, kNoMatch},   {0, kNoMatch},      {INT_MIN, kNoMatch},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(Identify(*layout, c.separation), c.expected) << c.separation;
    }
}

TEST(LaserLayoutTest, TwoLasersAndFewer)
{
    CRefPtr<CLaserLayout> two = Layout({500, 200});
    EXPECT_EQ(two->GetMatchThreshold(), 151);
    EXPECT_EQ(Identify(*two, 420), (SMatch{1, 0, 120}));
    EXPECT_EQ(Identify(*two, 451), (SMatch{1, 0, 151}));
    EXPECT_EQ(Identify(*two, 452), kNoMatch);

    // Without a pair nothing is identified and there is no separation.
    for (const std::vector<std::int32_t>& homes :
         {std::vector<std::int32_t>{}, std::vector<std::int32_t>{300}})
    {
        CRefPtr<CLaserLayout> layout = Layout(homes);
        EXPECT_EQ(Identify(*layout, 300), (SMatch{0, 0, 0}));
        EXPECT_EQ(layout->GetMinSeparation(), -1);
        EXPECT_EQ(layout->GetMatchThreshold(), 0);
    }
}

// Switching lasers off rebuilds the table from the active ones only, in laser order, and keeps the
// threshold once computed; a threshold set by hand survives every rebuild, 0 asks for a new one.
TEST(LaserLayoutTest, ActiveLasersAndThreshold)
{
    CRefPtr<CLaserLayout> layout = Layout({600, 400, 250, 150});
    layout->SetActiveLasers({true, false, true, true});
    EXPECT_EQ(layout->GetActiveLaserCount(), 3);
    EXPECT_EQ(layout->GetActiveLasers(), (std::vector<bool>{true, false, true, true}));
    EXPECT_EQ(layout->GetMatchThreshold(), 17);
    EXPECT_EQ(Identify(*layout, 350), (SMatch{2, 0, 0}));
    EXPECT_EQ(Identify(*layout, 200), kNoMatch); // laser 1 is off
    EXPECT_EQ(Identify(*layout, -100), (SMatch{2, 3, 0}));
    EXPECT_EQ(layout->GetSingleActiveLaser(), -1);

    layout->SetActiveLasers({false, false, true, false});
    EXPECT_EQ(layout->GetSingleActiveLaser(), 2);
    EXPECT_EQ(Identify(*layout, 350), (SMatch{0, 0, 0}));
    EXPECT_EQ(layout->GetMinSeparation(), -1);

    layout->SetMatchThreshold(5);
    layout->SetActiveLasers({true, true, true, true});
    layout->SetPlanes(Planes({600, 400, 250, 150}));
    EXPECT_EQ(layout->GetMatchThreshold(), 5);
    EXPECT_EQ(Identify(*layout, 205), (SMatch{1, 0, 5}));
    EXPECT_EQ(Identify(*layout, 206), kNoMatch);

    layout->SetMatchThreshold(0);
    layout->SetPlanes(Planes({500, 200}));
    EXPECT_EQ(layout->GetMatchThreshold(), 151);
}

TEST(LaserLayoutTest, PlanesByIndexAndById)
{
    const std::vector<CRefPtr<ILaserPlane>> planes = Planes({600, 400, 250});
    CRefPtr<CLaserLayout> layout(new CLaserLayout());
    layout->SetPlanes(planes);
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        CRefPtr<ILaserPlane> plane;
        layout->GetPlane(plane, i);
        EXPECT_EQ(plane.Get(), planes[i].Get());
        layout->GetPlaneById(plane, 10 + static_cast<std::int32_t>(i));
        EXPECT_EQ(plane.Get(), planes[i].Get());
    }
    CRefPtr<ILaserPlane> plane = planes[0];
    layout->GetPlaneById(plane, 3);
    EXPECT_EQ(plane.Get(), nullptr);
}

// Each refusal says what is wrong and leaves the layout as it was.
TEST(LaserLayoutTest, Refusals)
{
    CRefPtr<CLaserLayout> layout = Layout({600, 400, 250, 150});
    layout->SetActiveLasers({true, false, true, true});
    CRefPtr<ILaserPlane> plane;
    struct SCase
    {
        std::function<void()> work;
        std::string text;
    };
    const SCase cases[] = {
        {[&] { layout->GetPlane(plane, 4); },
         "Unable to get the laser at index: 4.  There aren't that many active lasers."},
        {[&] { layout->GetPlane(plane, 0xFFFFFFFFU); },
         "Unable to get the laser at index: -1.  There aren't that many active lasers."},
        {[&] {
             layout->SetActiveLasers({true, true, true, true, true});
         },
         "Size mismatch: # of laser planes and # of active/inactive lasers"},
        {[&] { layout->SetActiveLasers({}); },
         "Size mismatch: # of laser planes and # of active/inactive lasers"},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(ErrorOf(c.work), std::make_pair(c.text, std::string("CLaserLayoutError")));
        EXPECT_EQ(layout->GetActiveLasers(), (std::vector<bool>{true, false, true, true}));
        EXPECT_EQ(layout->GetActiveLaserCount(), 3);
        EXPECT_EQ(Identify(*layout, 350), (SMatch{2, 0, 0}));
    }
}

// New planes make every laser active; the single active laser then names one of them, not a laser
// of the planes before.
TEST(LaserLayoutTest, SingleActiveLaserBelongsToTheCurrentPlanes)
{
    CRefPtr<CLaserLayout> layout = Layout({600, 400, 250});
    layout->SetActiveLasers({false, false, true});
    EXPECT_EQ(layout->GetSingleActiveLaser(), 2);
    layout->SetPlanes(Planes({500}));
    EXPECT_EQ(layout->GetActiveLasers(), (std::vector<bool>{true}));
    EXPECT_EQ(layout->GetSingleActiveLaser(), 0);
}

// Home positions at the ends of the range neither wrap in the table nor in the matching.
TEST(LaserLayoutTest, ExtremeHomePositionsSaturate)
{
    CRefPtr<CLaserLayout> layout = Layout({INT_MAX, -INT_MAX});
    EXPECT_EQ(layout->GetMinSeparation(), INT_MAX);
    EXPECT_EQ(Identify(*layout, INT_MIN), (SMatch{0, 1, 0}));
    EXPECT_EQ(Identify(*layout, 1000), kNoMatch);
}

// The largest angle step between successive active lasers, in degrees.
TEST(LaserLayoutTest, MaxLaserAngleDifference)
{
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<CRefPtr<ILaserPlane>> planes;
    for (const double degrees : {10.0, 15.0, 30.0})
    {
        const double angle = degrees * std::numbers::pi / 180.0;
        const double dirA[4] = {0, 0, 1, 0};
        const double dirB[4] = {2 * std::sin(angle), 2 * std::cos(angle), 0, 0}; // not unit on purpose
        const double point[4] = {0, 0, 0, 1};
        CRefPtr<ILaserPlane> plane = CreateLaserPlane();
        plane->SetGeometry(dirA, dirA, dirB, dirB, point, point, identity, identity);
        planes.push_back(plane);
    }
    CRefPtr<CLaserLayout> layout(new CLaserLayout());
    EXPECT_DOUBLE_EQ(layout->GetMaxLaserAngleDifference(), 0.0);
    layout->SetPlanes(planes);
    EXPECT_NEAR(layout->GetMaxLaserAngleDifference(), 15.0, 1e-9);
    layout->SetActiveLasers({true, false, true});
    EXPECT_NEAR(layout->GetMaxLaserAngleDifference(), 20.0, 1e-9);
    layout->SetActiveLasers({false, false, true});
    EXPECT_DOUBLE_EQ(layout->GetMaxLaserAngleDifference(), 0.0);
}
