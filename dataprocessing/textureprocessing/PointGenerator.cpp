#include "dataprocessing/textureprocessing/PointGenerator.h"

#include "dataprocessing/textureprocessing/ILaserCalibration.h"
#include "dataprocessing/textureprocessing/ILaserIDData.h"
#include "dataprocessing/textureprocessing/ILaserIntersectionData.h"
#include "dataprocessing/textureprocessing/ILaserLayout.h"
#include "dataprocessing/textureprocessing/ILaserPlane.h"
#include "dataprocessing/textureprocessing/ILaserScanData.h"
#include "dataprocessing/textureprocessing/LaserGeometry.h"
#include "dataprocessing/textureprocessing/PointGeneratorKernels.h"
#include "framework/scan_framework/common/IScanObserver.h"
#include "shared/imaging/PlanarRGBImage.h"
#include "shared/system/ValidatePointer.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <set>

using namespace PointGeneratorKernels;

namespace
{
constexpr const char* kFile = "PointGenerator";
constexpr std::int32_t kMaxActiveLasers = 100;
// The active index of a laser that is not active.
constexpr std::int32_t kInactive = -1;
// The position index covers every pan position between the extremes; positions further apart than
// this (far beyond any sweep) would make it larger than memory should hold.
constexpr std::int64_t kMaxPositionSpan = std::int64_t{1} << 26;

const CMatrix4x4 kIdentity = {1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0};

// Call inside catch (...): the caught failure wrapped in a plain CError with the step's message; a
// standard exception's text is appended, anything else is marked " (...)".
CError* WrapStep(int line, const char* message)
{
    try
    {
        throw;
    }
    catch (const std::exception& failure)
    {
        CError* error = NewError(nullptr, kFile, line, "%s", message);
        error->AppendString(" %s", failure.what());
        return error;
    }
    catch (...)
    {
        return WrapCurrentError<CError>(kFile, line, message, EComText::Append, EUnknownText::Short);
    }
}

CVector4 Mean(const double* a, const double* b, double w)
{
    return {(a[0] + b[0]) / 2.0, (a[1] + b[1]) / 2.0, (a[2] + b[2]) / 2.0, w};
}

CVector4 WithW(const double* v, double w)
{
    return {v[0], v[1], v[2], w};
}
} // namespace

CPointGenerator::CPointGenerator() = default;

CPointGenerator::~CPointGenerator()
{
    try
    {
        ResetState();
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CPointGeneratorError>(
            kFile, __LINE__, "Error in CPointGenerator::~CPointGenerator()"));
    }
}

void CPointGenerator::Reset()
{
    ResetState();
}

void CPointGenerator::ResetState()
{
    m_calibration = nullptr;
    m_scanData = nullptr;
    m_xMap = nullptr;
    m_yMap = nullptr;
    m_dirB.clear();
    m_dirA.clear();
    m_planePoint.clear();
    m_normals.clear();
    m_distances.clear();
    m_activeIndex.clear();
    m_positionIndex.clear();
    m_intersectionData = nullptr;
    m_laserIdData = nullptr;
    m_depthImage = nullptr;
    m_xyzImage = nullptr;
    m_scaleX = m_scaleY = 1;
    m_edgeMode = 1;
    m_planeCount = m_width = m_height = m_calibWidth = m_calibHeight = 0;
    m_depthReady = m_xyzReady = false;
    m_axisDirection = {0.0, 1.0, 0.0, 0.0};
    m_axisPoint = {0.0, 0.0, 0.0, 1.0};
    m_axisValue = 0.0;
    m_option = 0;
    m_fullResolution = true;
    for (std::int32_t& bound : m_bounds)
    {
        bound = -1;
    }
    m_cancelled.store(false);
}

void CPointGenerator::SetCalibration(const CRefPtr<ILaserCalibration>& calibration)
{
    m_calibration = calibration;
    m_depthReady = false;
}

void CPointGenerator::SetAxis(const CVector4& direction, const CVector4& point, double value)
{
    m_axisDirection = {direction[0], direction[1], direction[2], 0.0};
    m_axisPoint = {point[0], point[1], point[2], 1.0};
    m_axisValue = value;
    m_depthReady = false;
}

void CPointGenerator::GetLaserScanData(CRefPtr<ILaserScanData>& out)
{
    out = m_scanData;
}

void CPointGenerator::SetLaserScanData(const CRefPtr<ILaserScanData>& data, std::int32_t edgeMode)
{
    m_scanData = data;
    m_edgeMode = edgeMode;
    m_depthReady = false;
}

void CPointGenerator::GetAuxiliaryImage(CRefPtr<CFloatImage>& out, std::int32_t /*unused*/)
{
    out = nullptr;
}

void CPointGenerator::SetROI(float yMin, float yMax, float zMin, float zMax)
{
    m_roiYMin = yMin;
    m_roiYMax = yMax;
    m_roiZMin = zMin;
    m_roiZMax = zMax;
}

void CPointGenerator::SetCrossValidationTolerance(double tolerance)
{
    StoreAsFloat(tolerance, m_tolerance);
}

void CPointGenerator::Cancel()
{
    m_cancelled.store(true);
}

void CPointGenerator::SetObserver(const CRefPtr<IScanObserver>& observer)
{
    m_observer = observer;
}

void CPointGenerator::Notify(const char* text)
{
    if (m_observer)
    {
        m_observer->ShowStatus(text);
    }
}

void CPointGenerator::SetScaling(std::int32_t scaleX, std::int32_t scaleY)
{
    m_scaleX = scaleX;
    m_scaleY = scaleY;
}

void CPointGenerator::GetBounds(std::int32_t& left, std::int32_t& right, std::int32_t& top,
                                std::int32_t& bottom)
{
    left = m_bounds[0];
    right = m_bounds[1];
    top = m_bounds[2];
    bottom = m_bounds[3];
}

void CPointGenerator::SetOption(std::uint8_t option)
{
    m_option = option;
}

EPointGeneration CPointGenerator::Cancelled(CRefPtr<CFloatImage>& out)
{
    // A stopped run hands out nothing: a partly computed image must not pass for a result.
    m_depthImage = nullptr;
    m_depthReady = false;
    out = nullptr;
    return EPointGeneration::eCancelled;
}

EPointGeneration CPointGenerator::GenerateDepth(CRefPtr<CFloatImage>& out)
{
    out = nullptr;
    try
    {
        if (IsCancelled())
        {
            ResetState();
            return EPointGeneration::eCancelled;
        }
        if (!m_calibration)
        {
            throw NewError(nullptr, kFile, __LINE__, "Empty Calibration object in Point Generator.");
        }
        Notify("Point Generator: ID Lasers and cache data");
        SetMatricesAndPlanes();
        Notify("Point Generator: Caching panangle values and vectors");
        if (!CachePanPositions())
        {
            return Cancelled(out);
        }
        Notify("Point Generator: Computing Depth Data");
        if (!ComputeDepth())
        {
            return Cancelled(out);
        }
        m_depthReady = true;
        out = m_depthImage;
        return EPointGeneration::eComplete;
    }
    catch (...)
    {
        throw WrapStep(__LINE__, "Error computing depth planes.");
    }
}

EPointGeneration CPointGenerator::GenerateAveragedDepth(CRefPtr<CFloatImage>& out, std::int32_t /*unused*/)
{
    out = nullptr;
    try
    {
        CRefPtr<CFloatImage> depth;
        if (GenerateDepth(depth) == EPointGeneration::eCancelled)
        {
            return EPointGeneration::eCancelled;
        }
        Notify("Point Generator: Averaging Depth Data");
        if (!AverageDepth())
        {
            return Cancelled(out);
        }
        m_bounds[0] = 0;
        m_bounds[1] = -1;
        m_bounds[2] = 0;
        m_bounds[3] = -1;
        out = m_depthImage;
        return EPointGeneration::eComplete;
    }
    catch (...)
    {
        throw WrapStep(__LINE__, "Error computing depth in CPointGenerator");
    }
}

void CPointGenerator::SetMatricesAndPlanes()
{
    try
    {
        m_dirB.clear();
        m_dirA.clear();
        m_planePoint.clear();
        VALIDATE_POINTER_VX_v2(m_calibration.Get(), 1);
        CRefPtr<ILaserLayout> layout;
        m_calibration->GetLaserLayout(layout);
        VALIDATE_POINTER_VX_v2(layout.Get(), 1);
        const std::int32_t active = layout->GetActiveLaserCount();
        const std::int32_t lasers = layout->GetLaserCount();
        if (lasers < active)
        {
            throw NewError(nullptr, kFile, __LINE__,
                           "Encountered %d active lasers, out of maximum %d lasers.", active, lasers);
        }
        m_activeLaserCount = active;

        // The depth image has one plane per active laser: the flags must name exactly that many.
        const std::vector<bool>& flags = layout->GetActiveLasers();
        m_activeIndex.assign(static_cast<std::size_t>(lasers), kInactive);
        std::vector<std::int32_t> activeLasers;
        for (std::int32_t laser = 0; laser < lasers; ++laser)
        {
            if (static_cast<std::size_t>(laser) < flags.size() && flags[static_cast<std::size_t>(laser)])
            {
                m_activeIndex[static_cast<std::size_t>(laser)] =
                    static_cast<std::int32_t>(activeLasers.size());
                activeLasers.push_back(laser);
            }
        }
        if (static_cast<std::int32_t>(activeLasers.size()) != active)
        {
            throw NewError(nullptr, kFile, __LINE__,
                           "The layout counts %d active lasers but flags %d of its %d.", active,
                           static_cast<int>(activeLasers.size()), lasers);
        }

        for (const std::int32_t laser : activeLasers)
        {
            CRefPtr<ILaserPlane> plane;
            m_calibration->GetLaserPlane(plane, laser);
            VALIDATE_POINTER_VX_v2(plane.Get(), 1);
            double dirA[4], dirAFalling[4], dirB[4], dirBFalling[4], point[4], pointFalling[4];
            plane->GetGeometry(dirA, dirAFalling, dirB, dirBFalling, point, pointFalling);
            switch (m_edgeMode)
            {
            case 1:
                m_dirA.push_back(WithW(dirA, 0.0));
                m_dirB.push_back(WithW(dirB, 0.0));
                m_planePoint.push_back(WithW(point, 1.0));
                break;
            case 2:
                m_dirA.push_back(WithW(dirAFalling, 0.0));
                m_dirB.push_back(WithW(dirBFalling, 0.0));
                m_planePoint.push_back(WithW(pointFalling, 1.0));
                break;
            default:
                m_dirA.push_back(Mean(dirA, dirAFalling, 0.0));
                m_dirB.push_back(Mean(dirB, dirBFalling, 0.0));
                m_planePoint.push_back(Mean(point, pointFalling, 1.0));
                break;
            }
        }

        VALIDATE_POINTER_VX_v2(m_scanData.Get(), 1);
        m_scanData->GetIntersectionData(m_intersectionData);
        VALIDATE_POINTER_VX_v2(m_intersectionData.Get(), 1);
        m_planeCount = static_cast<std::int32_t>(m_intersectionData->GetPlaneCount());
        m_width = m_intersectionData->GetWidth();
        m_height = m_intersectionData->GetHeight();
        if (m_planeCount <= 0 || m_width <= 0 || m_height <= 0)
        {
            throw NewError(nullptr, kFile, __LINE__, "Size Error in laser data planes: W=%d H=%d Num=%d",
                           m_width, m_height, m_planeCount);
        }

        m_scanData->GetLaserIDData(m_laserIdData);
        VALIDATE_POINTER_VX_v2(m_laserIdData.Get(), 1);
        m_scanData->GetRegion(m_roi[0], m_roi[1], m_roi[2], m_roi[3]);
        m_fullResolution = !m_scanData->IsHalfResolution();
        const std::int64_t factor = m_fullResolution ? 1 : 2;
        if (std::int64_t{m_roi[2]} - factor * m_scaleX * m_width != m_roi[0] ||
            std::int64_t{m_roi[3]} != factor * m_scaleY * m_height + m_roi[1])
        {
            throw NewError<CPointGeneratorError>(nullptr, kFile, __LINE__,
                                                 "Size mismatch between UV ROI and laser plane size in "
                                                 "CPointGenerator::SetMatricesAndPlanes()");
        }

        m_calibration->GetImageSize(m_calibWidth, m_calibHeight);
        const double* world = m_calibration->GetWorldMatrix();
        VALIDATE_POINTER_VX_v2(world, 0);
        std::copy_n(world, 16, m_worldMatrix.begin());
        const std::vector<ILaserCalibration::CMatrix>& matrices = m_calibration->GetLaserMatrices();
        m_laserMatrices.assign(matrices.begin(), matrices.end());
        m_planeMatrices.assign(static_cast<std::size_t>(lasers), kIdentity);
        for (std::size_t i = 0; i < activeLasers.size(); ++i)
        {
            const auto laser = static_cast<std::size_t>(activeLasers[i]);
            if (laser >= m_laserMatrices.size())
            {
                throw NewError(nullptr, kFile, __LINE__, "The calibration has no matrix for laser %d.",
                               activeLasers[i]);
            }
            m_planeMatrices[i] = lasergeometry::Multiply(m_laserMatrices[laser], m_worldMatrix);
        }

        float* xMap = nullptr;
        float* yMap = nullptr;
        m_calibration->GetXYMaps(xMap, yMap);
        VALIDATE_POINTER_VX_v2(xMap, 0);
        VALIDATE_POINTER_VX_v2(yMap, 0);
        m_xMap = xMap;
        m_yMap = yMap;

        if (m_tolerance == 1.0f)
        {
            m_tolerance = DefaultTolerance(m_roiZMin, m_roiZMax, m_scaleX, m_scaleY);
        }
    }
    catch (...)
    {
        throw WrapStep(__LINE__, "Error setting matrices & planes in CPointGenerator");
    }
}

bool CPointGenerator::CachePanPositions()
{
    try
    {
        if (m_planeCount == 0)
        {
            throw NewError(nullptr, kFile, __LINE__, "No laser plane set into point generator!");
        }
        if (m_intersectionData->GetWidth() != m_width || m_intersectionData->GetHeight() != m_height)
        {
            throw NewError(nullptr, kFile, __LINE__, "laser plane size mismatch W:%d/%d H:%d/%d",
                           m_intersectionData->GetWidth(), m_width, m_intersectionData->GetHeight(),
                           m_height);
        }
        const std::int32_t stepsPerTurn = m_calibration->GetPandriveCount();
        if (stepsPerTurn < 1)
        {
            throw NewError(nullptr, kFile, __LINE__, "Laser planes contain absolutely no laser positions.");
        }

        const std::int32_t type = m_edgeMode == 2 ? 2 : 1;
        const std::size_t pixels = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
        std::set<std::int32_t> positions;
        for (std::int32_t p = 0; p < m_planeCount; ++p)
        {
            if (IsCancelled())
            {
                return false;
            }
            const std::int32_t* plane = m_intersectionData->GetPlane(static_cast<std::uint32_t>(p), type);
            if (!plane)
            {
                throw NewError(nullptr, kFile, __LINE__, "NULL Laser Plane size %d", p);
            }
            GatherPositions(plane, pixels, positions);
        }
        // A masked pixel carries no pan position.
        positions.erase(ILaserIntersectionData::kMaskedPosition);
        if (positions.empty())
        {
            throw NewError(nullptr, kFile, __LINE__,
                           "Laser planes contain absolutely no *valid* laser positions.");
        }

        std::int32_t multiplier = m_intersectionData->GetPanMultiplier();
        if (multiplier == 0)
        {
            multiplier = 1;
        }
        const double stepAngle = 2.0 * std::numbers::pi / stepsPerTurn / multiplier;
        if (m_activeLaserCount < 1 || m_activeLaserCount > kMaxActiveLasers)
        {
            throw NewError(nullptr, kFile, __LINE__, "Wrong number of active lasers. Please check.");
        }

        const std::size_t distinct = positions.size();
        m_normals.assign(static_cast<std::size_t>(m_activeLaserCount), {});
        m_distances.assign(static_cast<std::size_t>(m_activeLaserCount), {});
        for (std::int32_t i = 0; i < m_activeLaserCount; ++i)
        {
            try
            {
                m_normals[static_cast<std::size_t>(i)].resize(distinct);
                m_distances[static_cast<std::size_t>(i)].resize(distinct);
            }
            catch (...)
            {
                throw WrapStep(
                    __LINE__, FormatText("Out of memory allocating %d elements for laser %d. (Addr: %p : %p)",
                                         static_cast<int>(distinct), i,
                                         static_cast<void*>(m_normals[static_cast<std::size_t>(i)].data()),
                                         static_cast<void*>(m_distances[static_cast<std::size_t>(i)].data()))
                                  .c_str());
            }
        }

        m_minPosition = *positions.begin();
        const std::int64_t span = std::int64_t{*positions.rbegin()} - m_minPosition + 1;
        try
        {
            if (span > kMaxPositionSpan)
            {
                throw std::bad_alloc();
            }
            m_positionIndex.assign(static_cast<std::size_t>(span), 0);
        }
        catch (...)
        {
            throw WrapStep(__LINE__, FormatText("Out of memory allocating pandrive map (%lld bytes)",
                                                static_cast<long long>(span))
                                         .c_str());
        }

        try
        {
            std::int32_t k = 0;
            for (const std::int32_t position : positions)
            {
                if (IsCancelled())
                {
                    return false;
                }
                const double angle = position * stepAngle;
                for (std::size_t i = 0; i < static_cast<std::size_t>(m_activeLaserCount); ++i)
                {
                    TurnedPlane(m_planeMatrices[i], m_dirA[i], m_dirB[i], m_planePoint[i], angle,
                                m_normals[i][static_cast<std::size_t>(k)],
                                m_distances[i][static_cast<std::size_t>(k)]);
                }
                m_positionIndex[static_cast<std::size_t>(std::int64_t{position} - m_minPosition)] = k;
                ++k;
            }
        }
        catch (...)
        {
            throw WrapStep(__LINE__, "Error Filling in cache data");
        }
        return true;
    }
    catch (...)
    {
        throw WrapStep(__LINE__, "Error caching data in CPointGenerator");
    }
}

namespace
{
// The pixel mapping for an image of the laser data's layout, checked to stay inside the ray tables.
SPixelMapping CheckedMapping(std::int32_t scaleX, std::int32_t scaleY, bool fullResolution,
                             const std::int32_t region[4], std::int32_t calibWidth, std::int32_t calibHeight,
                             std::int32_t width, std::int32_t height)
{
    const SPixelMapping mapping = MakePixelMapping(scaleX, scaleY, fullResolution, region, calibWidth);
    if (!MappingFits(mapping, width, height, calibHeight))
    {
        throw NewError<CPointGeneratorError>(
            nullptr, kFile, __LINE__,
            "The %dx%d laser data of region (%d, %d, %d, %d) reach outside the %dx%d calibration image.",
            width, height, region[0], region[1], region[2], region[3], calibWidth, calibHeight);
    }
    return mapping;
}
} // namespace

bool CPointGenerator::ComputeDepth()
{
    try
    {
        if (IsCancelled())
        {
            return false;
        }
        const std::int32_t type = m_edgeMode == 2 ? 2 : 1;
        LaserIDPlanes* ids = m_laserIdData->GetIDPlanes(type);
        if (!ids)
        {
            throw NewError<CPointGeneratorError>(nullptr, kFile, __LINE__,
                                                 "No Laser ID Data set in Point Generator.");
        }
        const LaserPositionPlanes* positions = m_intersectionData->GetPlanes(type);
        if (!positions)
        {
            throw NewError<CPointGeneratorError>(nullptr, kFile, __LINE__,
                                                 "No Laser Planes set in Point Generator.");
        }
        const std::size_t pixels = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
        const auto planeCount = static_cast<std::size_t>(m_planeCount);
        if (ids->size() < planeCount || positions->size() < planeCount ||
            m_laserIdData->GetWidth() != m_width || m_laserIdData->GetHeight() != m_height)
        {
            throw NewError<CPointGeneratorError>(
                nullptr, kFile, __LINE__,
                "The laser ID data (%dx%d, %d planes) do not match the %dx%d laser data of %d planes.",
                m_laserIdData->GetWidth(), m_laserIdData->GetHeight(), static_cast<int>(ids->size()), m_width,
                m_height, m_planeCount);
        }
        const SPixelMapping mapping = CheckedMapping(m_scaleX, m_scaleY, m_fullResolution, m_roi,
                                                     m_calibWidth, m_calibHeight, m_width, m_height);

        const float zero = 0.0f;
        CRefPtr<CFloatImage> depth(new CFloatImage(static_cast<std::uint32_t>(m_activeLaserCount)));
        depth->CreateImage(static_cast<std::uint32_t>(m_width), static_cast<std::uint32_t>(m_height), &zero);
        m_depthImage = nullptr;
        if (!depth->GetPlanes())
        {
            // Reported by the image already; the generation hands out no image.
            return true;
        }
        m_depthImage = depth;
        float* const* planes = depth->GetPlanes();
        const auto laserCount = static_cast<std::uint32_t>(m_activeIndex.size());
        const std::int64_t span = static_cast<std::int64_t>(m_positionIndex.size());

        for (std::size_t p = 0; p < planeCount; ++p)
        {
            const LaserIDPlane& idPlane = (*ids)[p];
            const LaserPositionPlane& positionPlane = (*positions)[p];
            if (idPlane.size() < pixels || positionPlane.size() < pixels)
            {
                continue; // an absent plane
            }
            for (std::int32_t r = 0; r < m_height; ++r)
            {
                if (IsCancelled())
                {
                    return false;
                }
                const std::size_t rowStart = static_cast<std::size_t>(r) * static_cast<std::size_t>(m_width);
                const std::int64_t rayRow = RayIndex(mapping, r, 0) - CalibrationColumn(mapping, 0);
                for (std::int32_t c = 0; c < m_width; ++c)
                {
                    const std::size_t px = rowStart + static_cast<std::size_t>(c);
                    const std::uint8_t id = idPlane[px];
                    // Identification names active lasers only; any other id has no range image.
                    if (id == ILaserIDData::kNoLaser || id >= laserCount || m_activeIndex[id] == kInactive)
                    {
                        continue;
                    }
                    const std::int64_t offset = std::int64_t{positionPlane[px]} - m_minPosition;
                    if (positionPlane[px] == ILaserIntersectionData::kNoPosition || offset < 0 ||
                        offset >= span)
                    {
                        continue;
                    }
                    const auto a = static_cast<std::size_t>(m_activeIndex[id]);
                    const auto k =
                        static_cast<std::size_t>(m_positionIndex[static_cast<std::size_t>(offset)]);
                    const auto idx = static_cast<std::size_t>(rayRow + CalibrationColumn(mapping, c));
                    const double x = m_xMap[idx];
                    const double y = m_yMap[idx];
                    planes[a][px] = RayPlaneDepth(m_normals[a][k], m_distances[a][k], x, y,
                                                  std::sqrt(x * x + y * y + 1.0));
                }
            }
        }
        return true;
    }
    catch (...)
    {
        throw WrapStep(__LINE__, "Error computing depth in CPointGenerator");
    }
}

bool CPointGenerator::AverageDepth()
{
    try
    {
        if (IsCancelled())
        {
            return false;
        }
        if (!m_depthImage)
        {
            return true; // its allocation failed and was reported
        }
        float* const* planes = m_depthImage->GetPlanes();
        const std::size_t n = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
        const std::vector<double> ratios = NeighbourRatios(planes, m_activeLaserCount, n);
        if (IsCancelled())
        {
            return false;
        }
        ApplyScales(planes, m_activeLaserCount, n, ratios);
        MergePlanes(planes, m_activeLaserCount, n, m_tolerance);
        CopyBorderRows(planes[0], static_cast<std::size_t>(m_width), static_cast<std::size_t>(m_height));
        RemoveSpikes(planes[0], n, SpikeTolerance(m_calibration->GetDepth()));
        return true;
    }
    catch (...)
    {
        throw WrapStep(__LINE__, "Error averaging depth values in CPointGenerator");
    }
}

EPointGeneration CPointGenerator::GenerateXYZ(CRefPtr<CFloatImage>& out, const CRefPtr<CFloatImage>& depth)
{
    out = nullptr;
    try
    {
        CRefPtr<CFloatImage> source = depth;
        if (!source)
        {
            if (!m_depthReady)
            {
                CRefPtr<CFloatImage> averaged;
                if (GenerateAveragedDepth(averaged, 0) == EPointGeneration::eCancelled)
                {
                    return EPointGeneration::eCancelled;
                }
            }
            source = m_depthImage;
            if (!source)
            {
                return EPointGeneration::eComplete; // no depth image could be had
            }
        }
        else
        {
            SetMatricesAndPlanes();
        }
        return ComputeXYZ(out, *source);
    }
    catch (...)
    {
        throw WrapStep(__LINE__, "Error computing mesh in CPointGenerator");
    }
}

EPointGeneration CPointGenerator::ComputeXYZ(CRefPtr<CFloatImage>& out, CFloatImage& depth)
{
    const auto width = static_cast<std::int32_t>(depth.GetWidth());
    const auto height = static_cast<std::int32_t>(depth.GetHeight());
    float* values = depth.GetPlane(0);
    VALIDATE_POINTER_VX_v2(values, 1);
    Notify("Point Generator: Computing XYZ Geometry Data");
    const float zero = 0.0f;
    CRefPtr<CFloatImage> xyz(new CFloatImage(3));
    xyz->CreateImage(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), &zero);
    if (IsCancelled())
    {
        ResetState();
        return EPointGeneration::eCancelled;
    }
    if (!xyz->GetPlanes())
    {
        return EPointGeneration::eComplete; // reported by the image
    }
    const SPixelMapping mapping = CheckedMapping(m_scaleX, m_scaleY, m_fullResolution, m_roi, m_calibWidth,
                                                 m_calibHeight, width, height);
    const CMatrix4x4 toWorld = lasergeometry::Inverse(m_worldMatrix, "world matrix");
    float* const* planes = xyz->GetPlanes();
    for (std::int32_t r = 0; r < height; ++r)
    {
        if (IsCancelled())
        {
            ResetState();
            return EPointGeneration::eCancelled;
        }
        const std::size_t rowStart = static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
        for (std::int32_t c = 0; c < width; ++c)
        {
            const std::size_t px = rowStart + static_cast<std::size_t>(c);
            if (!(values[px] > kMinDepth))
            {
                continue;
            }
            const auto idx = static_cast<std::size_t>(RayIndex(mapping, r, c));
            float point[3] = {planes[0][px], planes[1][px], planes[2][px]};
            if (DepthToWorld(toWorld, m_xMap[idx], m_yMap[idx], values[px], m_roiYMin, m_roiYMax, m_roiZMin,
                             m_roiZMax, point))
            {
                planes[0][px] = point[0];
                planes[1][px] = point[1];
                planes[2][px] = point[2];
            }
            else
            {
                values[px] = 0.0f;
            }
        }
    }
    m_xyzReady = true;
    m_xyzImage = xyz;
    out = xyz;
    return EPointGeneration::eComplete;
}
