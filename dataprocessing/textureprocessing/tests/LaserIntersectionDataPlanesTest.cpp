#include "dataprocessing/textureprocessing/LaserIntersectionData.h"

#include "framework/ui_framework/tests/OpTestSupport.h"
#include "shared/platform/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace
{
constexpr std::int32_t E = INT_MAX; // no position

// Planes given pixel by pixel: pixels[i][k] is the value of plane k at pixel i.
LaserPositionPlanes PlanesOf(const std::vector<std::vector<std::int32_t>>& pixels)
{
    const std::size_t count = pixels.empty() ? 0 : pixels[0].size();
    LaserPositionPlanes planes(count, LaserPositionPlane(pixels.size()));
    for (std::size_t i = 0; i < pixels.size(); ++i)
    {
        for (std::size_t k = 0; k < count; ++k)
        {
            planes[k][i] = pixels[i][k];
        }
    }
    return planes;
}

// The values at one pixel over the planes in use.
std::vector<std::int32_t> At(CLaserIntersectionData& data, std::size_t pixel, std::int32_t type = 1)
{
    std::vector<std::int32_t> values;
    for (std::uint32_t k = 0; k < data.GetPlaneCount(); ++k)
    {
        const std::int32_t* plane = data.GetPlane(k, type);
        values.push_back(plane ? plane[pixel] : -1);
    }
    return values;
}

CRefPtr<CLaserIntersectionData> EdgeData(std::uint32_t width, std::uint32_t height,
                                         const std::vector<std::vector<std::int32_t>>& first,
                                         const std::vector<std::vector<std::int32_t>>& second,
                                         std::int32_t multiplier = 1, std::int32_t threshold = 182)
{
    CRefPtr<CLaserIntersectionData> data(new CLaserIntersectionData());
    data->SetImageInfo(width, height, true, true);
    LaserPositionPlanes type1 = PlanesOf(first);
    const auto count = static_cast<std::uint32_t>(type1.size());
    data->SetPlanes(std::move(type1), count, 1);
    if (!second.empty())
    {
        data->SetPlanes(PlanesOf(second), count, 2);
    }
    data->SetPanMultiplier(multiplier);
    data->SetPandriveThreshold(threshold);
    return data;
}

// ---- ConsolidatePlanes ----

TEST(ConsolidatePlanesTest, AnEdgePairsWithTheNearestFollowingEdgeInTheWindow)
{
    optest::CScopedOpRegistry registry;
    // 990 comes before the edge and never pairs; 1030 is nearer than 1050.
    CRefPtr<CLaserIntersectionData> data = EdgeData(1, 1, {{1000, E, E}}, {{1050, 1030, 990}});
    data->AddFramePositions(1, 2);
    data->AddPanPosition(77);
    ASSERT_TRUE(data->ConsolidatePlanes());
    EXPECT_EQ(1u, data->GetPlaneCount());
    EXPECT_EQ((std::vector<std::int32_t>{1015}), At(*data, 0));
    EXPECT_EQ((std::set<std::int32_t>{1015}), data->GetPanPositions());
    EXPECT_TRUE(data->GetFramePositions().empty());
    EXPECT_EQ(182, data->GetWindow());
    // The type-2 array stays, with every plane freed.
    ASSERT_NE(nullptr, data->GetPlanes(2));
    EXPECT_EQ(nullptr, data->GetPlane(0, 2));
    for (const LaserPositionPlane& plane : *data->GetPlanes(2))
    {
        EXPECT_TRUE(plane.empty());
    }
    std::vector<std::string> notes;
    for (const auto& record : registry.Listener().Records())
    {
        if (record.name == "CLaserIntersectionData::ConsolidatePlanes")
        {
            notes.push_back(record.text);
        }
    }
    EXPECT_EQ((std::vector<std::string>{"Data Points R:1 Cons:1", "NumPlanes Before/After: 3 / 1"}), notes);
}

TEST(ConsolidatePlanesTest, APairedSecondEdgeIsConsumed)
{
    // 1000 takes 1030; 1020 is left with 1050 (it would take 1030 were that still there).
    CRefPtr<CLaserIntersectionData> data = EdgeData(1, 1, {{1000, 1020}}, {{1050, 1030}});
    ASSERT_TRUE(data->ConsolidatePlanes());
    EXPECT_EQ((std::vector<std::int32_t>{1015, 1035}), At(*data, 0));
}

TEST(ConsolidatePlanesTest, TheWindowItselfIsTooFar)
{
    struct SCase
    {
        std::int32_t second;
        std::int32_t expected;
    };
    for (const SCase& test : {SCase{1182, E}, SCase{1181, 1090}, SCase{1000, 1000}, SCase{999, E}})
    {
        SCOPED_TRACE(test.second);
        // A second pixel keeps the plane from being removed when the first stays empty.
        CRefPtr<CLaserIntersectionData> data = EdgeData(2, 1, {{1000}, {500}}, {{test.second}, {510}});
        ASSERT_TRUE(data->ConsolidatePlanes());
        EXPECT_EQ((std::vector<std::int32_t>{test.expected}), At(*data, 0));
    }
}

TEST(ConsolidatePlanesTest, ThePanMultiplierWidensTheWindow)
{
    CRefPtr<CLaserIntersectionData> data = EdgeData(1, 1, {{1001}}, {{1004}}, 4, 182);
    ASSERT_TRUE(data->ConsolidatePlanes());
    EXPECT_EQ(728, data->GetWindow());
    EXPECT_EQ((std::vector<std::int32_t>{1002}), At(*data, 0));

    data = EdgeData(1, 1, {{1000}}, {{1727}}, 4, 182);
    ASSERT_TRUE(data->ConsolidatePlanes());
    EXPECT_EQ((std::vector<std::int32_t>{1363}), At(*data, 0));
}

TEST(ConsolidatePlanesTest, CentresTruncateTowardZero)
{
    CRefPtr<CLaserIntersectionData> data = EdgeData(2, 1, {{-1001}, {-1}}, {{-1000}, {0}});
    ASSERT_TRUE(data->ConsolidatePlanes());
    EXPECT_EQ((std::vector<std::int32_t>{-1000}), At(*data, 0));
    EXPECT_EQ((std::vector<std::int32_t>{0}), At(*data, 1));
}

// Masked marks lie next to the empty mark; their sum must not overflow.
TEST(ConsolidatePlanesTest, MaskedMarksPairWithoutOverflow)
{
    CRefPtr<CLaserIntersectionData> data = EdgeData(1, 1, {{INT_MAX - 1}}, {{INT_MAX - 1}});
    ASSERT_TRUE(data->ConsolidatePlanes());
    EXPECT_EQ((std::vector<std::int32_t>{INT_MAX - 1}), At(*data, 0));
}

TEST(ConsolidatePlanesTest, AnEdgeWithoutPartnerEndsEmpty)
{
    CRefPtr<CLaserIntersectionData> data = EdgeData(2, 1, {{1000}, {2000}}, {{1010}, {E}});
    ASSERT_TRUE(data->ConsolidatePlanes());
    EXPECT_EQ((std::vector<std::int32_t>{1005}), At(*data, 0));
    EXPECT_EQ((std::vector<std::int32_t>{E}), At(*data, 1));
    EXPECT_EQ((std::set<std::int32_t>{1005}), data->GetPanPositions());
}

TEST(ConsolidatePlanesTest, EmptyPlanesAreRemovedAndTheRestCloseUp)
{
    optest::CScopedOpRegistry registry;
    // Planes 0 and 1 of type 1 hold nothing; plane 2 pairs to A, plane 3 to B.
    CRefPtr<CLaserIntersectionData> data =
        EdgeData(2, 1, {{E, E, 1000, 3000}, {E, E, 2000, 4000}}, {{1010, 3010, E, E}, {2010, 4010, E, E}});
    ASSERT_TRUE(data->ConsolidatePlanes());
    EXPECT_EQ(2u, data->GetPlaneCount());
    EXPECT_EQ((std::vector<std::int32_t>{1005, 3005}), At(*data, 0));
    EXPECT_EQ((std::vector<std::int32_t>{2005, 4005}), At(*data, 1));
    // The array keeps its room; the entries from the plane count on are empty.
    ASSERT_EQ(4u, data->GetPlanes(1)->size());
    EXPECT_TRUE(data->GetPlanes(1)->at(2).empty());
    EXPECT_TRUE(data->GetPlanes(1)->at(3).empty());
    bool noted = false;
    for (const auto& record : registry.Listener().Records())
    {
        noted = noted || record.text == "NumPlanes Before/After: 4 / 2";
    }
    EXPECT_TRUE(noted);
}

TEST(ConsolidatePlanesTest, TheShiftPassMovesAValueDownOnePlaneOnly)
{
    // Pixel 1 keeps all three planes in use.
    CRefPtr<CLaserIntersectionData> two = EdgeData(2, 1, {{E, 1000}, {500, 600}}, {{E, 1010}, {505, 605}});
    ASSERT_TRUE(two->ConsolidatePlanes());
    EXPECT_EQ((std::vector<std::int32_t>{1005, E}), At(*two, 0));

    CRefPtr<CLaserIntersectionData> three =
        EdgeData(2, 1, {{E, E, 1000}, {500, 600, 700}}, {{E, E, 1010}, {505, 605, 705}});
    ASSERT_TRUE(three->ConsolidatePlanes());
    EXPECT_EQ(3u, three->GetPlaneCount());
    EXPECT_EQ((std::vector<std::int32_t>{E, 1005, E}), At(*three, 0));
    EXPECT_EQ((std::vector<std::int32_t>{502, 602, 702}), At(*three, 1));
}

TEST(ConsolidatePlanesTest, AMissingTypeGivesFalseAndChangesNothing)
{
    CRefPtr<CLaserIntersectionData> noSecond = EdgeData(1, 1, {{1000}}, {});
    noSecond->AddPanPosition(5);
    noSecond->AddFramePositions(1, 2);
    EXPECT_FALSE(noSecond->ConsolidatePlanes());
    EXPECT_EQ((std::vector<std::int32_t>{1000}), At(*noSecond, 0));
    EXPECT_EQ((std::set<std::int32_t>{5}), noSecond->GetPanPositions());
    EXPECT_EQ(1u, noSecond->GetFramePositions().size());

    // A first plane that is absent counts as a missing type.
    CRefPtr<CLaserIntersectionData> firstAbsent = EdgeData(1, 1, {{1000, 1000}}, {{1010, 1010}});
    firstAbsent->GetPlanes(2)->at(0) = LaserPositionPlane();
    EXPECT_FALSE(firstAbsent->ConsolidatePlanes());
    EXPECT_EQ((std::vector<std::int32_t>{1000, 1000}), At(*firstAbsent, 0));

    // A consolidated data set has no second type any more.
    CRefPtr<CLaserIntersectionData> data = EdgeData(1, 1, {{1000}}, {{1010}});
    ASSERT_TRUE(data->ConsolidatePlanes());
    EXPECT_FALSE(data->ConsolidatePlanes());
    EXPECT_EQ((std::vector<std::int32_t>{1005}), At(*data, 0));
}

TEST(ConsolidatePlanesTest, MissingPlanesOrThresholdAreErrorsBeforeAnythingChanges)
{
    CRefPtr<CLaserIntersectionData> none(new CLaserIntersectionData());
    none->SetPandriveThreshold(182);
    EXPECT_EQ((std::vector<std::string>{"No planes have been set before calling ConsolidatePlanes()."}),
              ORVELLE_ERROR_CHAIN(none->ConsolidatePlanes()));
    for (std::int32_t threshold : {INT_MAX, 0, -5})
    {
        CRefPtr<CLaserIntersectionData> data = EdgeData(1, 1, {{1000}}, {{1010}}, 1, threshold);
        data->AddPanPosition(5);
        EXPECT_EQ((std::vector<std::string>{"Invalid laser pandrive threshold in ConsolidatePlanes()."}),
                  ORVELLE_ERROR_CHAIN(data->ConsolidatePlanes()));
        EXPECT_EQ((std::vector<std::int32_t>{1000}), At(*data, 0));
        EXPECT_EQ((std::set<std::int32_t>{5}), data->GetPanPositions());
    }
    try
    {
        none->ConsolidatePlanes();
    }
    catch (CError* error)
    {
        EXPECT_STREQ("CLaserIntersectionDataError", error->GetKey());
        delete error;
    }
}

TEST(ConsolidatePlanesTest, PlanesThatDoNotMatchTheImageSizeAreRefused)
{
    CRefPtr<CLaserIntersectionData> data = EdgeData(2, 1, {{1000}, {2000}}, {{1010}, {2010}});
    data->SetImageInfo(3, 1, true, true);
    EXPECT_EQ((std::vector<std::string>{"Plane 0 of type 1 holds 2 positions, not the 3 x 1 of the image, in "
                                        "ConsolidatePlanes()."}),
              ORVELLE_ERROR_CHAIN(data->ConsolidatePlanes()));
}

// ---- FillInTheBlanks ----

// A column of values (one plane) down the middle of a 3-wide image, empty elsewhere.
CRefPtr<CLaserIntersectionData> MiddleColumn(const std::vector<std::int32_t>& column, std::int32_t multiplier,
                                             std::int32_t threshold = 182)
{
    std::vector<std::vector<std::int32_t>> pixels;
    for (std::int32_t value : column)
    {
        pixels.push_back({E});
        pixels.push_back({value});
        pixels.push_back({E});
    }
    return EdgeData(3, static_cast<std::uint32_t>(column.size()), pixels, {}, multiplier, threshold);
}

TEST(FillInTheBlanksTest, AGapTakesTheNeighbourAboveOrTheMeanWithAMultiplier)
{
    CRefPtr<CLaserIntersectionData> plain = MiddleColumn({1000, E, 1010, E, E}, 1);
    plain->FillInTheBlanks();
    EXPECT_EQ((std::vector<std::int32_t>{1000}), At(*plain, 4));
    EXPECT_EQ(182, plain->GetWindow());

    CRefPtr<CLaserIntersectionData> scaled = MiddleColumn({1000, E, 1010, E, E}, 4);
    scaled->FillInTheBlanks();
    EXPECT_EQ((std::vector<std::int32_t>{1005}), At(*scaled, 4));
    EXPECT_EQ(728, scaled->GetWindow());
}

TEST(FillInTheBlanksTest, NeighboursMustAgreeWithinHalfTheWindow)
{
    // Half the window is 91: 1090 agrees with 1000, 1091 does not.
    CRefPtr<CLaserIntersectionData> near = MiddleColumn({1000, E, 1090, E, E}, 1);
    near->FillInTheBlanks();
    EXPECT_EQ((std::vector<std::int32_t>{1000}), At(*near, 4));
    CRefPtr<CLaserIntersectionData> far = MiddleColumn({1000, E, 1091, E, E}, 1);
    far->FillInTheBlanks();
    EXPECT_EQ((std::vector<std::int32_t>{E}), At(*far, 4));
}

TEST(FillInTheBlanksTest, TheRowAboveTheLastButOneIsTheLastVisited)
{
    // Rows 1 and 3 of five have agreeing neighbours above and below; row 3 = height − 2 is not
    // visited.
    CRefPtr<CLaserIntersectionData> data = MiddleColumn({1000, E, 1000, E, 1000}, 1);
    data->FillInTheBlanks();
    EXPECT_EQ((std::vector<std::int32_t>{1000}), At(*data, 4));
    EXPECT_EQ((std::vector<std::int32_t>{E}), At(*data, 10));
}

TEST(FillInTheBlanksTest, ThreeRowsChangeNothingFourRowsOnlyRowOne)
{
    // The neighbours above and below disagree, so the gaps are filled from left and right.
    const std::vector<std::vector<std::int32_t>> rows = {{E},    {9000}, {E},    {2000}, {E},    {2000},
                                                         {3000}, {E},    {3000}, {E},    {9000}, {E}};
    CRefPtr<CLaserIntersectionData> four = EdgeData(3, 4, rows, {});
    four->FillInTheBlanks();
    EXPECT_EQ((std::vector<std::int32_t>{2000}), At(*four, 4));
    EXPECT_EQ((std::vector<std::int32_t>{E}), At(*four, 7));

    const std::vector<std::vector<std::int32_t>> threeRows(rows.begin() + 3, rows.end());
    CRefPtr<CLaserIntersectionData> three = EdgeData(3, 3, threeRows, {});
    three->FillInTheBlanks();
    EXPECT_EQ((std::vector<std::int32_t>{E}), At(*three, 4));
}

TEST(FillInTheBlanksTest, NeighbourValuesExplainedByTheOwnValueAreNotUsedAgain)
{
    // Half the window is 91. The pixel's own value claims the neighbour values near it; without the
    // claims 1000 above and 920 or 1080 below would agree and fill the gap with 1000.
    struct SCase
    {
        const char* name;
        std::int32_t own;
        std::vector<std::int32_t> below;
    };
    for (const SCase& test :
         {SCase{"value above claimed", 1080, {920, 2005}}, SCase{"value below claimed", 1160, {1080, 2005}}})
    {
        SCOPED_TRACE(test.name);
        std::vector<std::vector<std::int32_t>> pixels(15, {E, E});
        pixels[1] = {1000, 2000};
        pixels[4] = {test.own, E};
        pixels[7] = test.below;
        CRefPtr<CLaserIntersectionData> data = EdgeData(3, 5, pixels, {});
        data->FillInTheBlanks();
        EXPECT_EQ((std::vector<std::int32_t>{test.own, 2000}), At(*data, 4));
    }
}

TEST(FillInTheBlanksTest, APixelWithThreeValuesIsNeverFilled)
{
    std::vector<std::vector<std::int32_t>> pixels(15, {E, E, E, E});
    pixels[1] = {1000, 2000, 3000, 4000};
    pixels[4] = {1000, 2000, 3000, E};
    pixels[7] = {1000, 2000, 3000, 4000};
    CRefPtr<CLaserIntersectionData> data = EdgeData(3, 5, pixels, {});
    data->FillInTheBlanks();
    EXPECT_EQ((std::vector<std::int32_t>{1000, 2000, 3000, E}), At(*data, 4));
}

TEST(FillInTheBlanksTest, BothTypesAreFilledAndAbsentPlanesAreSkipped)
{
    std::vector<std::vector<std::int32_t>> pixels(15, {E, E});
    pixels[1] = {E, 1000};
    pixels[7] = {E, 1000};
    CRefPtr<CLaserIntersectionData> data = EdgeData(3, 5, pixels, pixels);
    data->GetPlanes(1)->at(0) = LaserPositionPlane();
    data->FillInTheBlanks();
    EXPECT_EQ((std::vector<std::int32_t>{-1, 1000}), At(*data, 4, 1));
    EXPECT_EQ((std::vector<std::int32_t>{1000, E}), At(*data, 4, 2));
    EXPECT_EQ(2u, data->GetPlaneCount());
    EXPECT_TRUE(data->GetPanPositions().empty());
}

TEST(FillInTheBlanksTest, WithoutPlanesItIsAnErrorWithoutThresholdNothingIsFilled)
{
    CRefPtr<CLaserIntersectionData> none(new CLaserIntersectionData());
    EXPECT_EQ((std::vector<std::string>{"No planes have been set before calling FillInTheBlanks()."}),
              ORVELLE_ERROR_CHAIN(none->FillInTheBlanks()));
    CRefPtr<CLaserIntersectionData> unset = MiddleColumn({1000, E, 1010, E, E}, 1, INT_MAX);
    unset->FillInTheBlanks();
    EXPECT_EQ((std::vector<std::int32_t>{E}), At(*unset, 4));
}
} // namespace
