#include "dataprocessing/textureprocessing/PointGenerator.h"

#include "dataprocessing/textureprocessing/LaserIDData.h"
#include "dataprocessing/textureprocessing/LaserIntersectionData.h"
#include "dataprocessing/textureprocessing/LaserScanData.h"

#include "dataprocessing/textureprocessing/tests/CalibrationRecords.h"
#include "dataprocessing/textureprocessing/tests/PointGeneratorFixture.h"
#include "framework/scan_framework/common/IScanObserver.h"
#include "shared/imaging/PlanarRGBImage.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

using namespace pointgentest;

namespace
{
constexpr std::int32_t kWidth = 4;
constexpr std::int32_t kHeight = 3;
constexpr std::int32_t kLeft = 2;
constexpr std::int32_t kTop = 1;
constexpr std::int32_t kStepsPerTurn = 3600;

// Records the step texts; cancels the generator from another thread when it reaches cancelAt.
class CTestObserver : public virtual CRefCounted, public IScanObserver
{
public:
    void ShowStatus(const char* text) override
    {
        m_texts.emplace_back(text);
        if (m_generator && m_cancelAt == text)
        {
            std::thread([generator = m_generator] { generator->Cancel(); }).join();
        }
    }
    std::vector<std::string> m_texts;
    std::string m_cancelAt;
    IPointGenerator* m_generator = nullptr;
};

// The distance along the ray of calibration pixel (u, v) to the plane x = offset of a laser turned to
// the pan position.
double ExpectedDepth(double offset, std::int32_t u, std::int32_t v, std::int32_t position)
{
    const double x = (u - 4) / CTestCalibration::kFocal;
    const double y = (v - 3) / CTestCalibration::kFocal;
    const double angle = position * 2.0 * std::numbers::pi / kStepsPerTurn;
    return offset * std::sqrt(x * x + y * y + 1.0) / (x * std::cos(angle) + std::sin(angle));
}

class PointGeneratorTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        m_calibration = CRefPtr<CTestCalibration>(new CTestCalibration());
        m_calibration->SetPandriveCount(kStepsPerTurn);
    }

    // Laser data of the given number of stripe planes, no positions and no lasers yet.
    void MakeData(std::int32_t planes)
    {
        m_intersection = CRefPtr<CLaserIntersectionData>(new CLaserIntersectionData());
        m_intersection->SetImageInfo(kWidth, kHeight, false, false);
        m_intersection->SetPanMultiplier(1);
        const LaserPositionPlanes empty(
            static_cast<std::size_t>(planes),
            LaserPositionPlane(kWidth * kHeight, ILaserIntersectionData::kNoPosition));
        m_intersection->SetPlanes(empty, static_cast<std::uint32_t>(planes), 1);
        m_intersection->SetPlanes(empty, static_cast<std::uint32_t>(planes), 2);
        m_ids = CRefPtr<CLaserIDData>(new CLaserIDData(kWidth, kHeight, planes));
        m_scan = CRefPtr<CLaserScanData>(new CLaserScanData());
        m_scan->SetIntersectionData(m_intersection);
        m_scan->SetLaserIDData(m_ids);
        m_scan->SetRegion(kLeft, kTop, kLeft + kWidth, kTop + kHeight);
    }
    // Every pixel of a stripe plane of both types: this laser at this pan position.
    void Fill(std::int32_t plane, std::uint8_t laser, std::int32_t position)
    {
        for (const std::int32_t type : {1, 2})
        {
            std::fill_n(m_intersection->GetPlane(static_cast<std::uint32_t>(plane), type), kWidth * kHeight,
                        position);
            auto& ids = (*m_ids->GetIDPlanes(type))[static_cast<std::size_t>(plane)];
            std::fill(ids.begin(), ids.end(), laser);
        }
    }
    CRefPtr<CPointGenerator> MakeGenerator(std::int32_t edgeMode = 1)
    {
        CRefPtr<CPointGenerator> generator(new CPointGenerator());
        generator->SetObserver(m_observer);
        generator->SetCalibration(m_calibration);
        generator->SetLaserScanData(m_scan, edgeMode);
        generator->SetROI(-12.0f, 12.0f, 0.0f, 24.0f);
        return generator;
    }

    CRefPtr<CTestCalibration> m_calibration;
    CRefPtr<CLaserIntersectionData> m_intersection;
    CRefPtr<CLaserIDData> m_ids;
    CRefPtr<CLaserScanData> m_scan;
    CRefPtr<CTestObserver> m_observer{new CTestObserver()};
};

TEST_F(PointGeneratorTest, EachPixelMeetsThePlaneOfItsLaserAtItsPanPosition)
{
    struct SCase
    {
        std::int32_t edgeMode;
        double offset;
    };
    // The falling edge's plane lies 1 further out; mode 3 takes the mean plane.
    for (const SCase c : {SCase{1, 3.0}, SCase{2, 4.0}, SCase{3, 3.5}})
    {
        m_calibration = CRefPtr<CTestCalibration>(new CTestCalibration());
        m_calibration->SetPandriveCount(kStepsPerTurn);
        m_calibration->AddLaser(9.0, false, 1.0);
        m_calibration->AddLaser(3.0, true, 1.0);
        MakeData(1);
        for (const std::int32_t type : {1, 2})
        {
            std::int32_t* positions = m_intersection->GetPlane(0, type);
            auto& ids = (*m_ids->GetIDPlanes(type))[0];
            for (std::int32_t px = 0; px < kWidth * kHeight; ++px)
            {
                positions[px] = 150 + 10 * px;
                ids[static_cast<std::size_t>(px)] = 1;
            }
            ids[3] = ILaserIDData::kNoLaser;
            ids[5] = 9; // beyond the layout's lasers
            ids[7] = 0; // an inactive laser
            positions[6] = ILaserIntersectionData::kNoPosition;
        }

        CRefPtr<IPointGenerator::CFloatImage> depth;
        ASSERT_EQ(MakeGenerator(c.edgeMode)->GenerateDepth(depth), EPointGeneration::eComplete);
        ASSERT_TRUE(depth);
        ASSERT_EQ(depth->GetChannelCount(), 1u); // one plane per active laser
        for (std::int32_t px = 0; px < kWidth * kHeight; ++px)
        {
            const double expected =
                px == 3 || px == 5 || px == 6 || px == 7
                    ? 0.0
                    : ExpectedDepth(c.offset, kLeft + px % kWidth, kTop + px / kWidth, 150 + 10 * px);
            EXPECT_NEAR(depth->GetPlane(0)[px], expected, 1e-4 * (1.0 + expected))
                << "edge mode " << c.edgeMode << " pixel " << px;
        }
    }
}

TEST_F(PointGeneratorTest, ScanDataWithoutLaserIDsIdentifiesTheLasersFirst)
{
    m_calibration->AddLaser(9.0, false);
    m_calibration->AddLaser(3.0, true);
    MakeData(1);
    Fill(0, 1, 172);
    m_scan->SetLaserLayout(m_calibration->m_layout); // drops the ID data
    CRefPtr<IPointGenerator::CFloatImage> depth;
    ASSERT_EQ(MakeGenerator()->GenerateDepth(depth), EPointGeneration::eComplete);
    ASSERT_TRUE(depth);
    EXPECT_NEAR(depth->GetPlane(0)[kWidth + 1], ExpectedDepth(3.0, kLeft + 1, kTop + 1, 172), 1e-4);
}

TEST_F(PointGeneratorTest, MaskedPixelsCarryNoPanPosition)
{
    m_calibration->AddLaser(3.0, true);
    MakeData(1);
    Fill(0, 0, 172);
    m_intersection->GetPlane(0, 1)[0] = ILaserIntersectionData::kMaskedPosition;
    CRefPtr<IPointGenerator::CFloatImage> depth;
    ASSERT_EQ(MakeGenerator()->GenerateDepth(depth), EPointGeneration::eComplete);
    ASSERT_TRUE(depth);
    EXPECT_EQ(depth->GetPlane(0)[0], 0.0f);
    EXPECT_NEAR(depth->GetPlane(0)[1], ExpectedDepth(3.0, kLeft + 1, kTop, 172), 1e-4);
}

TEST_F(PointGeneratorTest, AveragedDepthMergesTheLasersAndReportsEachStep)
{
    m_calibration->AddLaser(3.0, true);
    m_calibration->AddLaser(3.0, true);
    MakeData(2);
    Fill(0, 0, 172);
    Fill(1, 1, 172);
    CRefPtr<CPointGenerator> generator = MakeGenerator();
    std::int32_t bounds[4];
    generator->GetBounds(bounds[0], bounds[1], bounds[2], bounds[3]);
    EXPECT_EQ(std::vector<std::int32_t>(bounds, bounds + 4), (std::vector<std::int32_t>{-1, -1, -1, -1}));

    CRefPtr<IPointGenerator::CFloatImage> depth;
    ASSERT_EQ(generator->GenerateAveragedDepth(depth, 0), EPointGeneration::eComplete);
    ASSERT_TRUE(depth);
    for (std::int32_t r = 0; r < kHeight; ++r)
    {
        for (std::int32_t c = 0; c < kWidth; ++c)
        {
            // The border rows repeat the middle one.
            const double expected = ExpectedDepth(3.0, kLeft + c, kTop + 1, 172);
            EXPECT_NEAR(depth->GetPlane(0)[r * kWidth + c], expected, 1e-4) << r << "," << c;
        }
    }
    generator->GetBounds(bounds[0], bounds[1], bounds[2], bounds[3]);
    EXPECT_EQ(std::vector<std::int32_t>(bounds, bounds + 4), (std::vector<std::int32_t>{0, -1, 0, -1}));
    EXPECT_EQ(m_observer->m_texts,
              (std::vector<std::string>{"Point Generator: ID Lasers and cache data",
                                        "Point Generator: Caching panangle values and vectors",
                                        "Point Generator: Computing Depth Data",
                                        "Point Generator: Averaging Depth Data"}));

    // The points of the merged depth (the world frame is the camera's here).
    CRefPtr<IPointGenerator::CFloatImage> xyz;
    ASSERT_EQ(generator->GenerateXYZ(xyz, nullptr), EPointGeneration::eComplete);
    ASSERT_TRUE(xyz);
    const std::int32_t px = kWidth + 1;
    const double x = (kLeft + 1 - 4) / CTestCalibration::kFocal;
    const double y = (kTop + 1 - 3) / CTestCalibration::kFocal;
    const double along = depth->GetPlane(0)[px] / std::sqrt(x * x + y * y + 1.0);
    EXPECT_NEAR(xyz->GetPlane(0)[px], y * along, 1e-5);
    EXPECT_NEAR(xyz->GetPlane(1)[px], -x * along, 1e-5);
    EXPECT_NEAR(xyz->GetPlane(2)[px], along, 1e-5);
    EXPECT_EQ(m_observer->m_texts.back(), "Point Generator: Computing XYZ Geometry Data");

    // Without an observer the steps run all the same.
    generator->SetObserver(nullptr);
    EXPECT_EQ(generator->GenerateAveragedDepth(depth, 0), EPointGeneration::eComplete);
}

TEST_F(PointGeneratorTest, FailuresNameTheirCauseInsideTheStepsMessages)
{
    struct SCase
    {
        const char* name;
        void (*arrange)(PointGeneratorTest&, CPointGenerator&);
        const char* innermost;
    };
    const SCase cases[] = {
        {"no calibration", [](PointGeneratorTest&, CPointGenerator& g) { g.SetCalibration(nullptr); },
         "Empty Calibration object in Point Generator."},
        {"no layout", [](PointGeneratorTest& t, CPointGenerator&) { t.m_calibration->m_giveLayout = false; },
         "Invalid pointer address in VALIDATE_POINTER_VX_v2"},
        {"unknown scaling",
         [](PointGeneratorTest& t, CPointGenerator& g)
         {
             g.SetScaling(2, 3);
             t.m_scan->SetRegion(kLeft, kTop, kLeft + 2 * kWidth, kTop + 3 * kHeight);
         },
         "Scaling factors 2 and 3 do not correspond to known imaging modes"},
        {"region wider than the data",
         [](PointGeneratorTest& t, CPointGenerator&)
         { t.m_scan->SetRegion(kLeft, kTop, kLeft + kWidth + 10, kTop + kHeight); },
         "Size mismatch between UV ROI and laser plane size in CPointGenerator::SetMatricesAndPlanes()"},
        {"region outside the calibration image",
         [](PointGeneratorTest& t, CPointGenerator&)
         { t.m_scan->SetRegion(5, kTop, 5 + kWidth, kTop + kHeight); },
         "The 4x3 laser data of region (5, 1, 9, 4) reach outside the 8x6 calibration image."},
        {"no positions",
         [](PointGeneratorTest& t, CPointGenerator&) { t.Fill(0, 0, ILaserIntersectionData::kNoPosition); },
         "Laser planes contain absolutely no *valid* laser positions."},
        {"pan positions too far apart to index",
         [](PointGeneratorTest& t, CPointGenerator&)
         {
             t.m_intersection->GetPlane(0, 1)[0] = -2000000000;
             t.m_intersection->GetPlane(0, 1)[1] = 2000000000;
         },
         "Out of memory allocating pandrive map (4000000001 bytes) std::bad_alloc"},
        {"no pan-drive steps",
         [](PointGeneratorTest& t, CPointGenerator&) { t.m_calibration->SetPandriveCount(0); },
         "Laser planes contain absolutely no laser positions."},
        {"101 active lasers",
         [](PointGeneratorTest& t, CPointGenerator&)
         {
             for (int i = 0; i < 100; ++i)
             {
                 t.m_calibration->AddLaser(3.0, true);
             }
         },
         "Wrong number of active lasers. Please check."},
        {"flags that disagree with the active count",
         [](PointGeneratorTest& t, CPointGenerator&)
         { t.m_calibration->m_layout->m_activeCountOverride = 2; },
         "Encountered 2 active lasers, out of maximum 1 lasers."},
        {"flags that name more lasers than the active count",
         [](PointGeneratorTest& t, CPointGenerator&)
         { t.m_calibration->m_layout->m_activeCountOverride = 0; },
         "The layout counts 0 active lasers but flags 1 of its 1."},
        {"ID data of another size",
         [](PointGeneratorTest& t, CPointGenerator&)
         { t.m_scan->SetLaserIDData(new CLaserIDData(kWidth, 2, 1)); },
         "The laser ID data (4x2, 1 planes) do not match the 4x3 laser data of 1 planes."},
    };
    for (const auto& c : cases)
    {
        SetUp();
        m_calibration->AddLaser(3.0, true);
        MakeData(1);
        Fill(0, 0, 172);
        CRefPtr<CPointGenerator> generator = MakeGenerator();
        c.arrange(*this, *generator);
        CRefPtr<IPointGenerator::CFloatImage> depth;
        try
        {
            generator->GenerateAveragedDepth(depth, 0);
            ADD_FAILURE() << c.name << ": no failure";
        }
        catch (CError* error)
        {
            const std::string innermost = error->GetRootCause()->GetMessage();
            const std::string text = TakeErrorText(error);
            EXPECT_EQ(innermost, c.innermost) << c.name;
            EXPECT_EQ(
                text.rfind("Error computing depth in CPointGenerator | Error computing depth planes.", 0), 0u)
                << c.name << ": " << text;
        }
        EXPECT_FALSE(depth) << c.name;
    }
}

TEST_F(PointGeneratorTest, CancelBeforeARunEndsItAsCancelledWithoutAnError)
{
    m_calibration->AddLaser(3.0, true);
    MakeData(1);
    Fill(0, 0, 172);
    CRefPtr<CPointGenerator> generator = MakeGenerator();
    generator->Cancel();
    CRefPtr<IPointGenerator::CFloatImage> depth;
    EXPECT_EQ(generator->GenerateAveragedDepth(depth, 0), EPointGeneration::eCancelled);
    EXPECT_FALSE(depth);
    // The cancelled run dropped the inputs; fed again, the generator works.
    CRefPtr<ILaserScanData> scan;
    generator->GetLaserScanData(scan);
    EXPECT_FALSE(scan);
    generator->SetCalibration(m_calibration);
    generator->SetLaserScanData(m_scan, 1);
    EXPECT_EQ(generator->GenerateAveragedDepth(depth, 0), EPointGeneration::eComplete);
    EXPECT_TRUE(depth);
}

TEST_F(PointGeneratorTest, CancelFromAnotherThreadDuringARunHandsOutNoImage)
{
    const char* steps[] = {"Point Generator: Caching panangle values and vectors",
                           "Point Generator: Computing Depth Data", "Point Generator: Averaging Depth Data"};
    for (const char* step : steps)
    {
        SetUp();
        m_calibration->AddLaser(3.0, true);
        MakeData(1);
        Fill(0, 0, 172);
        m_observer = CRefPtr<CTestObserver>(new CTestObserver());
        CRefPtr<CPointGenerator> generator = MakeGenerator();
        m_observer->m_cancelAt = step;
        m_observer->m_generator = generator.Get();
        CRefPtr<IPointGenerator::CFloatImage> depth;
        EXPECT_EQ(generator->GenerateAveragedDepth(depth, 0), EPointGeneration::eCancelled) << step;
        EXPECT_FALSE(depth) << step;
        std::int32_t bounds[4];
        generator->GetBounds(bounds[0], bounds[1], bounds[2], bounds[3]);
        EXPECT_EQ(bounds[1], -1);
        EXPECT_EQ(bounds[0], -1) << step; // no averaged result
        m_observer->m_generator = nullptr;
    }

    // The points step as well.
    MakeData(1);
    Fill(0, 0, 172);
    CRefPtr<CPointGenerator> generator = MakeGenerator();
    m_observer->m_cancelAt = "Point Generator: Computing XYZ Geometry Data";
    m_observer->m_generator = generator.Get();
    CRefPtr<IPointGenerator::CFloatImage> xyz;
    EXPECT_EQ(generator->GenerateXYZ(xyz, nullptr), EPointGeneration::eCancelled);
    EXPECT_FALSE(xyz);
    m_observer->m_generator = nullptr;
}

TEST_F(PointGeneratorTest, PointsInsideTheVolumeGoToTheWorldAndTheOthersLoseTheirDepth)
{
    m_calibration->AddLaser(3.0, true);
    // Camera point = world point + (1, 2, 3).
    m_calibration->m_worldMatrix = {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
    MakeData(1);
    CRefPtr<CPointGenerator> generator = MakeGenerator();
    CRefPtr<IPointGenerator::CFloatImage> depth(new IPointGenerator::CFloatImage(1, kWidth, kHeight));
    depth->SetImageToValue(0.0f);
    // Pixel (2, 2) looks along the optical axis, (2, 3) one pixel to its right.
    const std::int32_t onAxis = 2 * kWidth + 2;
    const std::int32_t beside = 2 * kWidth + 3;
    depth->GetPlane(0)[onAxis] = 24.0f; // on the far bound: outside
    depth->GetPlane(0)[beside] = 10.0f;
    depth->GetPlane(0)[0] = 30.0f;

    CRefPtr<IPointGenerator::CFloatImage> xyz;
    ASSERT_EQ(generator->GenerateXYZ(xyz, depth), EPointGeneration::eComplete);
    ASSERT_TRUE(xyz);
    EXPECT_EQ(depth->GetPlane(0)[onAxis], 0.0f);
    EXPECT_EQ(depth->GetPlane(0)[0], 0.0f);
    EXPECT_EQ(depth->GetPlane(0)[beside], 10.0f);
    const double length = std::sqrt(1.0 + 0.01 * 0.01);
    const double P[3] = {0.01 * 10.0 / length, 0.0, 10.0 / length};
    EXPECT_NEAR(xyz->GetPlane(0)[beside], P[1] - 2.0, 1e-5);
    EXPECT_NEAR(xyz->GetPlane(1)[beside], -(P[0] - 1.0), 1e-5);
    EXPECT_NEAR(xyz->GetPlane(2)[beside], P[2] - 3.0, 1e-5);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(xyz->GetPlane(k)[onAxis], 0.0f);
    }
}

} // namespace
