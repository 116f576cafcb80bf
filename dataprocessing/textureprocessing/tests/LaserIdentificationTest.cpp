#include "dataprocessing/textureprocessing/LaserIdentification.h"

#include "dataprocessing/textureprocessing/ILaserPlane.h"
#include "dataprocessing/textureprocessing/LaserCalibrationParts.h"
#include "dataprocessing/textureprocessing/LaserIntersectionData.h"
#include "dataprocessing/textureprocessing/LaserLayout.h"
#include "dataprocessing/textureprocessing/tests/CalibrationRecords.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

namespace
{
constexpr std::int32_t kNone = ILaserIntersectionData::kNoPosition;
constexpr std::uint8_t kNo = ILaserIDData::kNoLaser;

// Four lasers with home positions 600, 400, 250 and 150: separations 200 (1, 0), 350 (2, 0),
// 450 (3, 0), 150 (2, 1), 250 (3, 1) and 100 (3, 2), threshold 17.
CRefPtr<ILaserLayout> FourLasers()
{
    std::vector<CRefPtr<ILaserPlane>> planes;
    for (const std::int32_t home : {600, 400, 250, 150})
    {
        planes.push_back(CreateLaserPlane());
        planes.back()->SetHomePosition(home);
    }
    CRefPtr<ILaserLayout> layout = CreateLaserLayout();
    layout->SetPlanes(planes);
    return layout;
}

// One pixel: the positions of each plane in, the laser of each plane out.
std::vector<std::uint8_t> IdentifyPixel(ILaserLayout* layout, const std::vector<std::int32_t>& positions,
                                        std::int32_t multiplier = 1)
{
    LaserPositionPlanes planes;
    LaserIDPlanes ids;
    for (const std::int32_t position : positions)
    {
        planes.push_back({position});
        ids.push_back({kNo});
    }
    laseridentification::IdentifyLasers(layout, planes, ids, 1, static_cast<std::uint32_t>(positions.size()),
                                        multiplier);
    std::vector<std::uint8_t> result;
    for (const LaserIDPlane& id : ids)
    {
        result.push_back(id[0]);
    }
    return result;
}

CRefPtr<CLaserIntersectionData> Intersections(std::uint32_t width, std::uint32_t height,
                                              std::optional<LaserPositionPlanes> type1, std::uint32_t count)
{
    CRefPtr<CLaserIntersectionData> data(new CLaserIntersectionData());
    data->SetImageInfo(width, height, false, false);
    data->SetPlanes(std::move(type1), count, ILaserIntersectionData::kType1);
    return data;
}
} // namespace

TEST(LaserIdentificationTest, PairsOfPositionsAtAPixel)
{
    CRefPtr<ILaserLayout> layout = FourLasers();
    struct SCase
    {
        const char* what;
        std::vector<std::int32_t> positions;
        std::int32_t multiplier;
        std::vector<std::uint8_t> expected;
    };
    const SCase cases[] = {
        {"near a separation", {1000, 1210}, 1, {1, 0}},
        {"the other way round", {1210, 1000}, 1, {0, 1}},
        {"no separation near enough", {1000, 1170}, 1, {kNo, kNo}},
        {"one position only", {kNone, 1210}, 1, {kNo, kNo}},
        {"no position", {kNone, kNone}, 1, {kNo, kNo}},
        {"multiplier 0 counts as 1", {1000, 1210}, 0, {1, 0}},
        // A failed pair leaves what an earlier pair assigned; a later pair with a lower score wins.
        {"best pair wins", {0, 210, 560}, 1, {1, 2, 0}},
        // A worse pair still assigns planes nothing has assigned yet.
        {"worse pair fills the rest", {0, 205, 10000, 10360}, 1, {1, 0, 2, 0}},
        // A masked pixel's value is far from every other position: no pair, and no overflow.
        {"masked and negative", {INT_MAX - 1, -2000000000}, 1, {kNo, kNo}},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(IdentifyPixel(layout.Get(), c.positions, c.multiplier), c.expected) << c.what;
    }
}

// Stored positions are pan steps times the multiplier; the separation in pan steps is truncated
// toward zero: 830 / 4 is 207 (score 7, matched at threshold 7) and −830 / 4 is −207.
TEST(LaserIdentificationTest, PanMultiplierTruncatesTowardZero)
{
    CRefPtr<ILaserLayout> layout = FourLasers();
    layout->SetMatchThreshold(7);
    EXPECT_EQ(IdentifyPixel(layout.Get(), {4000, 4830}, 4), (std::vector<std::uint8_t>{1, 0}));
    EXPECT_EQ(IdentifyPixel(layout.Get(), {4000, 3170}, 4), (std::vector<std::uint8_t>{0, 1}));
    EXPECT_EQ(IdentifyPixel(layout.Get(), {4000, 4832}, 4), (std::vector<std::uint8_t>{kNo, kNo}));
}

// With one active laser (index 2) every valid position of plane 0 is that laser's; the other planes
// are left alone.
TEST(LaserIdentificationTest, SingleActiveLaser)
{
    CRefPtr<ILaserLayout> layout = FourLasers();
    layout->SetActiveLasers({false, false, true, false});
    LaserPositionPlanes positions = {{5, kNone, 7}, {8, 9, 10}};
    LaserIDPlanes ids(2, LaserIDPlane(3, kNo));
    laseridentification::IdentifyLasers(layout.Get(), positions, ids, 3, 2, 1);
    EXPECT_EQ(ids, (LaserIDPlanes{{2, kNo, 2}, {kNo, kNo, kNo}}));
}

// With no active laser nothing is assigned (the empty pair table would name laser 0 for every pair).
TEST(LaserIdentificationTest, NoActiveLaser)
{
    CRefPtr<ILaserLayout> layout = FourLasers();
    layout->SetActiveLasers({false, false, false, false});
    EXPECT_EQ(IdentifyPixel(layout.Get(), {1000, 1210}), (std::vector<std::uint8_t>{kNo, kNo}));
}

// Planes missing from the intersection data (or shorter than the image) hold no positions.
TEST(LaserIdentificationTest, AbsentPlanesHoldNoPositions)
{
    CRefPtr<ILaserLayout> layout = FourLasers();
    LaserPositionPlanes positions = {{1000, 1000}, {}, {1210, 1350}, {1}};
    LaserIDPlanes ids(4, LaserIDPlane(2, kNo));
    laseridentification::IdentifyLasers(layout.Get(), positions, ids, 2, 4, 1);
    EXPECT_EQ(ids, (LaserIDPlanes{{1, 2}, {kNo, kNo}, {0, 0}, {kNo, kNo}}));
}

TEST(LaserIdentificationTest, ComputeIDDataFillsEachTypeWithPositions)
{
    CRefPtr<ILaserLayout> layout = FourLasers();
    CRefPtr<CLaserIntersectionData> data =
        Intersections(2, 1, LaserPositionPlanes{{1000, kNone}, {1210, 1500}}, 2);
    data->SetPanMultiplier(1);
    CRefPtr<ILaserIDData> ids;
    laseridentification::ComputeIDData(data.Get(), layout.Get(), ids);
    ASSERT_NE(ids.Get(), nullptr);
    EXPECT_EQ(ids->GetWidth(), 2);
    EXPECT_EQ(ids->GetHeight(), 1);
    EXPECT_EQ(ids->GetPlaneCount(), 2);
    EXPECT_EQ(*ids->GetIDPlanes(1), (LaserIDPlanes{{1, kNo}, {0, kNo}}));
    // The type without positions was not worked on: its planes appear, unassigned, on request.
    EXPECT_EQ(*ids->GetIDPlanes(2), (LaserIDPlanes{{kNo, kNo}, {kNo, kNo}}));
}

// Each refusal names what is missing; the ID data made before the failure stays with the caller.
TEST(LaserIdentificationTest, ComputeIDDataRefusals)
{
    CRefPtr<ILaserLayout> layout = FourLasers();
    CRefPtr<ILaserLayout> twoActive = FourLasers();
    twoActive->SetActiveLasers({true, false, true, false});
    CRefPtr<ILaserLayout> oneActive = FourLasers();
    oneActive->SetActiveLasers({false, true, false, false});
    CRefPtr<CLaserIntersectionData> none = Intersections(2, 1, std::nullopt, 0);
    CRefPtr<CLaserIntersectionData> two = Intersections(2, 1, LaserPositionPlanes{{1, 2}, {3, 4}}, 2);
    CRefPtr<CLaserIntersectionData> one = Intersections(2, 1, LaserPositionPlanes{{1, kNone}}, 1);
    struct SCase
    {
        ILaserIntersectionData* data;
        ILaserLayout* layout;
        std::string text;
        bool madeIDData;
    };
    const SCase cases[] = {
        {nullptr, layout.Get(), "Laser Intersection data has not been set into LaserScanData object.", false},
        {none.Get(), layout.Get(), "There are no laser data planes when trying to ID the lasers.", false},
        {two.Get(), nullptr, "Laser Layout has not been set into LaserScanData object.", true},
        {one.Get(), twoActive.Get(),
         "Multiple active lasers, but only one laser data plane. Not enough data to disambiguate lasers.",
         true},
        {one.Get(), oneActive.Get(), "<no error>", true},
    };
    for (const SCase& c : cases)
    {
        CRefPtr<ILaserIDData> ids;
        EXPECT_EQ(ErrorTextOf([&] { laseridentification::ComputeIDData(c.data, c.layout, ids); }), c.text);
        EXPECT_EQ(ids.Get() != nullptr, c.madeIDData) << c.text;
    }
    CRefPtr<ILaserIDData> ids;
    laseridentification::ComputeIDData(one.Get(), oneActive.Get(), ids);
    EXPECT_EQ(*ids->GetIDPlanes(1), (LaserIDPlanes{{1, kNo}}));
}
