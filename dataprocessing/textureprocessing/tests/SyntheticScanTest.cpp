// The laser pipeline end to end on the synthetic scanner: raw Bayer frames of a sweep through the
// raw image processor (turn, red samples at half resolution) and the laser processor's stripe
// detection, consolidation of the edges, laser identification and the point generator with the
// calibration read from its record, against surfaces whose every point is known.

#include "dataprocessing/textureprocessing/ILaserIDData.h"
#include "dataprocessing/textureprocessing/ILaserLayout.h"
#include "dataprocessing/textureprocessing/ILaserPlane.h"
#include "dataprocessing/textureprocessing/LaserProcessor.h"
#include "dataprocessing/textureprocessing/LaserScanData.h"
#include "dataprocessing/textureprocessing/PointGenerator.h"
#include "dataprocessing/textureprocessing/RawImageProcessor.h"
#include "dataprocessing/textureprocessing/testsupport/SyntheticCalibration.h"
#include "dataprocessing/textureprocessing/testsupport/SyntheticSweep.h"

#include "shared/imaging/PlanarRGBImage.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace
{
using synthetic::CSyntheticCalibration;
using synthetic::CSyntheticSweep;
using CFloatImage = IPointGenerator::CFloatImage;

// The sweep of laser 0: frames exposed one after the other, each over kStepsPerFrame pan steps.
constexpr std::int32_t kFirstStep = -400;
constexpr std::int32_t kLastStep = 400;
constexpr std::int32_t kStepsPerFrame = 8;
// Pixels the stripe reaches within this many steps of the sweep's ends see only part of its
// passage; they are not judged.
constexpr std::int32_t kEndMargin = 40;
// The pan distance of one passage of a stripe over a pixel: the analyzer's default.
constexpr std::int32_t kPassage = 182;
constexpr std::int32_t kPanMultiplier = 4;

// Tolerances, derived. The analyzer measures in time: a pixel's rising and falling edges are each
// placed at the frame where the frame-to-frame change is strongest, so each is quantised to a frame
// (±½ frame), and noise can hold an edge one frame early or late: ±1.5 frames for the consolidated
// centre. Its same-passage rules (a later rise wins at 0.75 of the strongest change, a later fall
// only at 1.2 times it) also let the two edges drift, in opposite senses, within the band where the
// change of the stripe's Gaussian profile passing in time is at least 0.75 of its peak: about one
// temporal σ wide, which moves their mean by up to a quarter of it. With the stripe's σ of 1.6
// pixels and the stripe travelling 1/14 pixel per step on the plane, that is 12 + 5.6 steps, or
// 1.2 pixels of stripe travel. An error spread evenly over ± that bound would have an RMS of
// 1/√3 of it; the RMS is held to a third, as most of the quantisation cancels between the edges.
constexpr double kFrameTolerance = 1.5 * kStepsPerFrame;
constexpr double kRmsShare = 1.0 / 3.0;

double RadiansPerStep(const CSyntheticCalibration& scanner)
{
    return 2.0 * M_PI / scanner.m_pandriveCount;
}

struct SScan
{
    CRefPtr<ILaserIntersectionData> data;
    CRefPtr<CFloatImage> depth;
    CRefPtr<CFloatImage> xyz;
    CRefPtr<ILaserIDData> ids;
};

// The whole road from raw frames to depth and world points, the given lasers active and lit.
SScan RunScan(const CSyntheticCalibration& scanner, const CSyntheticSweep& sweep,
              const std::vector<std::int32_t>& lasers = {0})
{
    SScan scan;
    CRefPtr<CRawImageProcessor> raw(new CRawImageProcessor());
    CRefPtr<CLaserProcessor> processor(new CLaserProcessor());
    processor->SetMode(3);
    processor->SetExpectedLaserCount(static_cast<std::uint32_t>(lasers.size()));
    std::uint32_t frame = 0;
    for (std::int32_t step = kFirstStep; step <= kLastStep; step += kStepsPerFrame, ++frame)
    {
        // A global shutter: the column span is so large that every column is placed at the start.
        const CRefPtr<IRawImageData> image(
            sweep.RenderFrame(lasers, (step + 0.5 * kStepsPerFrame) * RadiansPerStep(scanner), frame,
                              kStepsPerFrame * RadiansPerStep(scanner)));
        CRefPtr<ILaserProcessor::CByteImage> red;
        raw->GetRedImage(image, red);
        processor->ProcessRedImage(CRefPtr<IImage<std::uint8_t>>(red), step, step + kStepsPerFrame, 0,
                                   1 << 24, true, 1, false, nullptr);
    }
    scan.data = processor->GetData();
    if (!scan.data)
    {
        return scan;
    }
    scan.data->SetPandriveThreshold(kPassage);
    EXPECT_TRUE(scan.data->ConsolidatePlanes());

    CRefPtr<CLaserCalibration> calibration = scanner.Load();
    // The default laser, 0, alone, or every laser.
    calibration->SetAllLasersActive(lasers.size() > 1);
    CRefPtr<CLaserScanData> scanData(new CLaserScanData());
    scanData->SetIntersectionData(scan.data);
    CRefPtr<ILaserLayout> layout;
    calibration->GetLaserLayout(layout);
    scanData->SetLaserLayout(layout);
    scanData->SetRegion(0, 0, scanner.m_width, scanner.m_height);

    CRefPtr<CPointGenerator> generator(new CPointGenerator());
    generator->SetCalibration(CRefPtr<ILaserCalibration>(calibration));
    generator->SetLaserScanData(CRefPtr<ILaserScanData>(scanData), 1);
    generator->SetROI(-12.0f, 12.0f, 1.0f, 24.0f);
    EXPECT_EQ(generator->GenerateAveragedDepth(scan.depth, 0), EPointGeneration::eComplete);
    EXPECT_EQ(generator->GenerateXYZ(scan.xyz, nullptr), EPointGeneration::eComplete);
    scanData->GetLaserIDData(scan.ids);
    return scan;
}

// The pan step at which a laser's plane passes through a camera-frame point.
double StepThrough(const CSyntheticCalibration& scanner, const Eigen::Vector3d& point, std::int32_t laser = 0)
{
    return scanner.AngleThrough(laser, point) / RadiansPerStep(scanner);
}

// The pan tolerance at calibration pixel (u, v): the frame term and a quarter of the temporal σ, the
// stripe's σ times the pan steps it takes to cross one pixel there.
double PanTolerance(const CSyntheticCalibration& scanner, const CSyntheticSweep& sweep, double u, double v,
                    double stripeSigma)
{
    const double stepsPerPixel = 0.5 * std::fabs(StepThrough(scanner, sweep.SurfacePoint(u + 1, v)) -
                                                 StepThrough(scanner, sweep.SurfacePoint(u - 1, v)));
    return kFrameTolerance + 0.25 * stripeSigma * stepsPerPixel;
}

bool Judged(double step)
{
    return step > kFirstStep + kEndMargin && step < kLastStep - kEndMargin;
}

// Whether the camera sees the surface at calibration pixel (u, v) at less than 60 degrees from its
// normal (from the neighbouring pixels' points). Seen more obliquely, as at a sphere's rim or a
// step's edge, the surface's depth changes by more across one pixel than the tolerance allows, so
// no one point of it is the pixel's.
bool FacesTheCamera(const CSyntheticSweep& sweep, double u, double v)
{
    const Eigen::Vector3d centre = sweep.SurfacePoint(u, v);
    const Eigen::Vector3d across = sweep.SurfacePoint(u + 1, v) - sweep.SurfacePoint(u - 1, v);
    const Eigen::Vector3d down = sweep.SurfacePoint(u, v + 1) - sweep.SurfacePoint(u, v - 1);
    const Eigen::Vector3d normal = across.cross(down);
    return !centre.isZero() && normal.norm() > 0.0 &&
           std::fabs(normal.normalized().dot(centre.normalized())) > 0.5;
}

// How far along a pixel's ray the depth moves when laser 0's plane is off by `steps` pan steps at
// `step`: the depth tolerance that the pan tolerance makes at that pixel.
double DepthChange(const CSyntheticCalibration& scanner, const Eigen::Vector3d& ray, double step,
                   double steps)
{
    const auto depthAt = [&](double s)
    {
        const Eigen::Vector4d plane = scanner.LaserPlane(0, s * RadiansPerStep(scanner));
        return -plane.w() / plane.head<3>().dot(ray);
    };
    return 0.5 * std::fabs(depthAt(step + steps) - depthAt(step - steps));
}

// Least-squares sphere through the points: |p|² = 2c·p + (r² − |c|²), linear in c and the constant.
void FitSphere(const std::vector<Eigen::Vector3d>& points, Eigen::Vector3d& centre, double& radius)
{
    Eigen::MatrixXd a(points.size(), 4);
    Eigen::VectorXd b(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        a.row(static_cast<Eigen::Index>(i)) << 2.0 * points[i].transpose(), 1.0;
        b(static_cast<Eigen::Index>(i)) = points[i].squaredNorm();
    }
    const Eigen::Vector4d x = a.colPivHouseholderQr().solve(b);
    centre = x.head<3>();
    radius = std::sqrt(x(3) + centre.squaredNorm());
}

// The synthetic scanner with its lasers turned about their own y axis (the pan axis) by the given
// angles: Pᵢ·G becomes (Pᵢ·G)·turn.
CSyntheticCalibration TurnedLasers(const double (&turns)[2])
{
    CSyntheticCalibration scanner = CSyntheticCalibration::Standard();
    for (std::size_t i = 0; i < 2; ++i)
    {
        synthetic::CRowMatrix turn = synthetic::CRowMatrix::Identity();
        turn.topLeftCorner<3, 3>() = Eigen::AngleAxisd(turns[i], Eigen::Vector3d::UnitY()).toRotationMatrix();
        synthetic::CRowMatrix& matrix = scanner.m_lasers[i].matrix;
        matrix = matrix * scanner.m_world * turn * scanner.m_world.inverse();
    }
    return scanner;
}
} // namespace

// Frames to stripe positions: after consolidation every pixel the sweep crossed holds the pan
// position of the stripe's centre, within the pan tolerance derived above.
TEST(SyntheticScanTest, StripeCentresFollowTheSweep)
{
    const CSyntheticCalibration scanner = CSyntheticCalibration::Standard();
    const CSyntheticSweep sweep(scanner, synthetic::PlaneSurface(7.0));
    const SScan scan = RunScan(scanner, sweep);
    ASSERT_TRUE(scan.data);
    ASSERT_EQ(scan.data->GetPanMultiplier(), kPanMultiplier);
    // The red samples at half resolution of the turned frame: calibration width / 2 wide.
    const std::int32_t width = static_cast<std::int32_t>(scan.data->GetWidth());
    const std::int32_t height = static_cast<std::int32_t>(scan.data->GetHeight());
    ASSERT_EQ(width, scanner.m_width / 2);
    ASSERT_EQ(height, scanner.m_height / 2);
    const std::int32_t* centres = scan.data->GetPlane(0, 1);
    ASSERT_NE(centres, nullptr);
    double sum2 = 0.0;
    double bound2 = 0.0;
    int judged = 0;
    for (std::int32_t y = 0; y < height; ++y)
    {
        for (std::int32_t x = 0; x < width; ++x)
        {
            // Red sample (x, y) is calibration pixel (2x + 1, 2y).
            const double expected = StepThrough(scanner, sweep.SurfacePoint(2 * x + 1, 2 * y));
            if (!Judged(expected))
            {
                continue;
            }
            ++judged;
            const std::int32_t centre = centres[y * width + x];
            ASSERT_LT(centre, INT_MAX - 1) << "x " << x << " y " << y;
            const double error = static_cast<double>(centre) / kPanMultiplier - expected;
            const double tolerance =
                PanTolerance(scanner, sweep, 2 * x + 1, 2 * y, synthetic::SSweepLook{}.sigma);
            EXPECT_LE(std::fabs(error), tolerance) << "x " << x << " y " << y;
            sum2 += error * error;
            bound2 += std::pow(kRmsShare * tolerance, 2);
        }
    }
    ASSERT_GT(judged, 2000);
    EXPECT_LE(std::sqrt(sum2 / judged), std::sqrt(bound2 / judged));
}

// Frames to depth and world points on a plane at the working depth, a 50 mm sphere and a step: the
// depth of each pixel the sweep crossed within what the pan tolerance makes of it at that pixel
// (about 16 times the pan error in radians at 7 inches with this baseline), its world point where
// G⁻¹ puts that depth; for the sphere, the RMS distance of the points to it and the fitted radius.
TEST(SyntheticScanTest, DepthAndPointsOfKnownSurfaces)
{
    const CSyntheticCalibration scanner = CSyntheticCalibration::Standard();
    const double radius = 25.0 / 25.4;
    const Eigen::Vector3d centre(0.0, 0.0, 7.0);
    struct SCase
    {
        const char* name;
        synthetic::CSurface surface;
    };
    const SCase cases[] = {
        {"plane", synthetic::PlaneSurface(7.0)},
        {"sphere", synthetic::SphereSurface(centre, radius)},
        {"step", synthetic::StepSurface(6.5, 7.5, 0.0)},
    };
    const synthetic::CRowMatrix toWorld = scanner.m_world.inverse();
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CSyntheticSweep sweep(scanner, c.surface);
        const SScan scan = RunScan(scanner, sweep);
        ASSERT_TRUE(scan.depth);
        ASSERT_TRUE(scan.xyz);
        const std::int32_t width = scanner.m_width / 2;
        const std::int32_t height = scanner.m_height / 2;
        const float* depth = scan.depth->GetPlane(0);
        std::vector<Eigen::Vector3d> points;
        double depthRms = 0.0;
        double panRms = 0.0;
        int judged = 0;
        for (std::int32_t y = 0; y < height; ++y)
        {
            for (std::int32_t x = 0; x < width; ++x)
            {
                const Eigen::Vector3d truth = sweep.SurfacePoint(2 * x + 1, 2 * y);
                if (!FacesTheCamera(sweep, 2 * x + 1, 2 * y))
                {
                    continue;
                }
                const double expectedStep = StepThrough(scanner, truth);
                if (!Judged(expectedStep))
                {
                    continue;
                }
                ++judged;
                const std::size_t px = static_cast<std::size_t>(y * width + x);
                const Eigen::Vector3d ray = truth.normalized();
                const double tolerance = DepthChange(
                    scanner, ray, expectedStep,
                    PanTolerance(scanner, sweep, 2 * x + 1, 2 * y, synthetic::SSweepLook{}.sigma));
                ASSERT_GT(depth[px], 0.0f) << "x " << x << " y " << y;
                EXPECT_NEAR(depth[px], truth.norm(), tolerance) << "x " << x << " y " << y;
                const double error = depth[px] - truth.norm();
                depthRms += error * error;
                panRms += std::pow(kRmsShare * tolerance, 2);

                const Eigen::Vector3d measured = depth[px] * ray;
                const Eigen::Vector4d world = toWorld * measured.homogeneous();
                const float* const* xyz = scan.xyz->GetPlanes();
                EXPECT_NEAR(xyz[0][px], world.y(), tolerance + 1e-5);
                EXPECT_NEAR(xyz[1][px], -world.x(), tolerance + 1e-5);
                EXPECT_NEAR(xyz[2][px], world.z(), tolerance + 1e-5);
                points.push_back(measured);
            }
        }
        // The sphere fills a disc of about 56 pixels' radius, of which the sweep crosses a band.
        ASSERT_GT(judged, 500);
        // The RMS depth error within the RMS share of the pixels' tolerances.
        EXPECT_LE(std::sqrt(depthRms / judged), std::sqrt(panRms / judged));
        if (std::string(c.name) == "sphere")
        {
            double distance2 = 0.0;
            for (const Eigen::Vector3d& p : points)
            {
                distance2 += std::pow((p - centre).norm() - radius, 2);
            }
            const double rmsBound = std::sqrt(panRms / judged);
            EXPECT_LE(std::sqrt(distance2 / static_cast<double>(points.size())), rmsBound);
            Eigen::Vector3d fittedCentre;
            double fittedRadius = 0.0;
            FitSphere(points, fittedCentre, fittedRadius);
            EXPECT_NEAR(fittedRadius, radius, rmsBound);
            EXPECT_NEAR((fittedCentre - centre).norm(), 0.0, 2.0 * rmsBound);
        }
    }
}

// Each laser of the synthetic scanner meets the point the optical axis reaches on the turntable at pan
// angle 0, with Pᵢ·G as its laser-to-camera map: that is where the point generator's plane runs, and
// the home position and the pan angle of that point both say 0.
TEST(SyntheticScanTest, HomePositionIsWhereThePlaneMeetsTheAxisOnTheTurntable)
{
    const CSyntheticCalibration scanner = CSyntheticCalibration::Standard();
    CRefPtr<CLaserCalibration> calibration = scanner.Load();
    const Eigen::Vector3d onTurntable(0.0, 0.0, scanner.m_depth);
    const auto column = static_cast<std::uint32_t>(scanner.m_principal[0]);
    for (std::int32_t laser = 0; laser < 2; ++laser)
    {
        SCOPED_TRACE(laser);
        ASSERT_NEAR(scanner.AngleThrough(laser, onTurntable), 0.0, 1e-9);
        CRefPtr<ILaserPlane> plane;
        calibration->GetLaserPlane(plane, laser);
        ASSERT_TRUE(plane);
        EXPECT_EQ(plane->GetHomePosition(), 0);
        EXPECT_NEAR(calibration->GetPanAngle(laser, scanner.m_depth, column), 0.0, 1e-6);
    }
}

// A laser turned about its own y axis reaches that point at the opposite pan angle: the point
// generator's plane passes through it there, the calibration's pan angle reports it, and the home
// position is that angle in pan steps.
TEST(SyntheticScanTest, HomePositionAndPanAngleAgreeForTurnedLasers)
{
    const double turns[2] = {0.07, -0.18};
    const CSyntheticCalibration scanner = TurnedLasers(turns);
    CRefPtr<CLaserCalibration> calibration = scanner.Load();
    const auto column = static_cast<std::uint32_t>(scanner.m_principal[0]);
    for (std::int32_t laser = 0; laser < 2; ++laser)
    {
        SCOPED_TRACE(laser);
        const double angle = calibration->GetPanAngle(laser, scanner.m_depth, column);
        EXPECT_NEAR(angle, -turns[laser], 1e-6);
        EXPECT_NEAR(scanner.AngleThrough(laser, Eigen::Vector3d(0.0, 0.0, scanner.m_depth)), angle, 1e-6);
        CRefPtr<ILaserPlane> plane;
        calibration->GetLaserPlane(plane, laser);
        ASSERT_TRUE(plane);
        const double steps = angle / (2.0 * std::numbers::pi) * scanner.m_pandriveCount;
        EXPECT_NEAR(plane->GetHomePosition(), std::trunc(steps), 1.0);
        EXPECT_NE(plane->GetHomePosition(), 0);
    }
}

// Both lasers lit in every frame, turned so that they reach the point the optical axis meets on the
// turntable 400 steps apart: each pixel both cross holds two stripe centres, and the identification
// by home-position separation gives each the laser whose plane passes through the pixel's point there.
TEST(SyntheticScanTest, TwoLasersAreToldApartByTheirHomePositions)
{
    const double turns[2] = {-0.035, 0.035};
    const CSyntheticCalibration scanner = TurnedLasers(turns);
    const CSyntheticSweep sweep(scanner, synthetic::PlaneSurface(7.0));
    const SScan scan = RunScan(scanner, sweep, {0, 1});
    ASSERT_TRUE(scan.data);
    ASSERT_TRUE(scan.ids);
    const std::int32_t width = static_cast<std::int32_t>(scan.data->GetWidth());
    const std::int32_t height = static_cast<std::int32_t>(scan.data->GetHeight());
    const std::uint32_t planes = scan.data->GetPlaneCount();
    ASSERT_GE(planes, 2U);
    LaserIDPlanes* ids = scan.ids->GetIDPlanes(1);
    ASSERT_NE(ids, nullptr);
    int judged = 0;
    int wrong = 0;
    int missing = 0;
    for (std::int32_t y = 0; y < height; ++y)
    {
        for (std::int32_t x = 0; x < width; ++x)
        {
            const Eigen::Vector3d point = sweep.SurfacePoint(2 * x + 1, 2 * y);
            const double expected[2] = {StepThrough(scanner, point, 0), StepThrough(scanner, point, 1)};
            if (!Judged(expected[0]) || !Judged(expected[1]))
            {
                continue;
            }
            ++judged;
            for (std::uint32_t p = 0; p < planes; ++p)
            {
                const std::int32_t centre = scan.data->GetPlane(p, 1)[y * width + x];
                if (centre >= INT_MAX - 1)
                {
                    continue;
                }
                const double step = static_cast<double>(centre) / kPanMultiplier;
                const std::uint8_t nearest =
                    std::fabs(step - expected[0]) < std::fabs(step - expected[1]) ? 0 : 1;
                const std::uint8_t id = (*ids)[p][y * width + x];
                if (id == ILaserIDData::kNoLaser)
                {
                    ++missing;
                }
                else if (id != nearest)
                {
                    ++wrong;
                }
            }
        }
    }
    ASSERT_GT(judged, 1000);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(missing, 0);
}
