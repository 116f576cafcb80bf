#pragma once

// A stand-in for the calibration that the point generator reads, so that its tests choose every ray
// and plane: a pinhole camera without distortion (focal length 100 pixels, principal point at the
// centre) over an image of 8 × 6 pixels by default, and lasers whose plane in their own frame is
// x = offset.

#include "dataprocessing/textureprocessing/ILaserCalibration.h"
#include "dataprocessing/textureprocessing/ILaserPlane.h"
#include "dataprocessing/textureprocessing/LaserCalibrationParts.h"
#include "dataprocessing/textureprocessing/LaserLayout.h"

#include <vector>

namespace pointgentest
{
[[noreturn]] inline void NotUsed()
{
    throw NewError(nullptr, "PointGeneratorFixture", __LINE__, "Not used by the point generator.");
}

// A layout that can be made to miscount its active lasers.
class CTestLayout : public CLaserLayout
{
public:
    std::int32_t GetActiveLaserCount() override
    {
        return m_activeCountOverride >= 0 ? m_activeCountOverride : CLaserLayout::GetActiveLaserCount();
    }
    std::int32_t m_activeCountOverride = -1;
};

class CTestCalibration : public virtual CRefCounted, public ILaserCalibration
{
public:
    static constexpr double kFocal = 100.0;
    static constexpr CMatrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // The principal point lies at the image's centre.
    explicit CTestCalibration(std::int32_t width = 8, std::int32_t height = 6)
        : m_width(width), m_height(height),
          m_xMap(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)), m_yMap(m_xMap.size())
    {
        for (std::int32_t v = 0; v < height; ++v)
        {
            for (std::int32_t u = 0; u < width; ++u)
            {
                const std::size_t i = static_cast<std::size_t>(v) * static_cast<std::size_t>(width) +
                                      static_cast<std::size_t>(u);
                m_xMap[i] = static_cast<float>((u - width / 2) / kFocal);
                m_yMap[i] = static_cast<float>((v - height / 2) / kFocal);
            }
        }
        m_layout = CRefPtr<CTestLayout>(new CTestLayout());
    }
    // A laser whose plane in its own frame is x = offset (rising) and x = offset + fallingShift.
    void AddLaser(double offset, bool active, double fallingShift = 0.0)
    {
        const double dirA[4] = {0.0, 1.0, 0.0, 0.0};
        const double dirB[4] = {0.0, 0.0, 1.0, 0.0};
        const double point[4] = {offset, 0.0, 0.0, 1.0};
        const double pointFalling[4] = {offset + fallingShift, 0.0, 0.0, 1.0};
        CRefPtr<ILaserPlane> plane = CreateLaserPlane();
        plane->SetPandriveCount(m_pandriveCount);
        plane->SetGeometry(dirA, dirA, dirB, dirB, point, pointFalling, kIdentity.data(), kIdentity.data());
        m_planes.push_back(plane);
        m_active.push_back(active);
        m_layout->SetPlanes(m_planes);
        m_layout->SetActiveLasers(m_active);
        m_laserMatrices.push_back(kIdentity);
    }

    void Reset() override {}
    std::int32_t GetLaserCount() override { return static_cast<std::int32_t>(m_planes.size()); }
    void GetLaserPlane(CRefPtr<ILaserPlane>& plane, std::int32_t index) override
    {
        plane = m_planes.at(static_cast<std::size_t>(index));
    }
    void GetLaserPlaneById(CRefPtr<ILaserPlane>&, std::int32_t) override { NotUsed(); }
    void GetLaserLayout(CRefPtr<ILaserLayout>& layout) override
    {
        layout = m_giveLayout ? m_layout : nullptr;
    }
    std::int32_t GetDefaultLaser() override { NotUsed(); }
    std::int32_t GetRevision() override { return 7; }
    void GetXYMaps(float*& xMap, float*& yMap) override
    {
        xMap = m_xMap.data();
        yMap = m_yMap.data();
    }
    std::int32_t GetSerializedSize() override { NotUsed(); }
    void GetImageSize(std::int32_t& width, std::int32_t& height) override
    {
        width = m_width;
        height = m_height;
    }
    void SetPandriveCount(std::int32_t stepsPerTurn) override { m_pandriveCount = stepsPerTurn; }
    std::int32_t GetPandriveCount() override { return m_pandriveCount; }
    bool LoadFromFile(const char*, bool, bool) override { NotUsed(); }
    bool LoadFromScanner(std::int32_t, bool) override { NotUsed(); }
    void SetAllLasersActive(bool) override { NotUsed(); }
    ISerialNmbr* GetSerialNumber() override { NotUsed(); }
    std::int32_t GetRangeCode() override { NotUsed(); }
    double GetDepth() override { return 7.0; }
    double GetMinDepth() override { NotUsed(); }
    double GetMaxDepth() override { NotUsed(); }
    double GetPrecision() override { NotUsed(); }
    std::int32_t GetMaxDPI() override { NotUsed(); }
    const double* GetReferencePoint() override { NotUsed(); }
    const double* GetWorldMatrix() override { return m_worldMatrix.data(); }
    void GetLaserMatrix(double*, std::int32_t) override { NotUsed(); }
    const std::vector<CMatrix>& GetLaserMatrices() override { return m_laserMatrices; }
    void SetFilePath(const char*) override { NotUsed(); }
    void GetFilePath(std::string&) override { NotUsed(); }
    std::int32_t GetDepthRange() override { NotUsed(); }
    double GetCalibrationScaling() override { NotUsed(); }
    std::uint8_t GetModeFlag(std::int32_t) override { NotUsed(); }
    std::int32_t GetImagerInfo() override { NotUsed(); }
    void GetTailFields(std::uint8_t&, std::int32_t&) override { NotUsed(); }
    bool ComputeXYMaps() override { return true; }
    bool UndistortPoints(const double*, const double*, std::int32_t, const double*, const double*,
                         const double*, double, const double*, double*, double*) override
    {
        NotUsed();
    }
    bool GetCameraModel(double&, double&, double&, double&, double*, double&) override { NotUsed(); }
    void PixelToNormalized(double, double, double&, double&) override { NotUsed(); }
    void PixelToBasePlane(double, double, double&, double&) override { NotUsed(); }
    double* PixelToCameraRay(double*, double, double) override { NotUsed(); }
    double* PixelToWorldRay(double*, double, double) override { NotUsed(); }
    double GetPanAngle(std::int32_t, double, std::uint32_t) override { NotUsed(); }
    double GetLaserAngle(std::int32_t) override { NotUsed(); }
    void ChooseLaserPair(double, double, std::uint32_t, std::uint32_t, double&, double&,
                         std::uint8_t*) override
    {
        NotUsed();
    }
    void GetPanRange(std::int32_t, double, double, std::uint32_t, std::uint32_t, double&, double&) override
    {
        NotUsed();
    }
    void Get2DColorMaps(CFilterMap&, CFilterMap&, CFilterMap&, CFilterMap&) override { NotUsed(); }
    void Get2DColorMapsPlusExposure(CFilterMap&, CFilterMap&, CFilterMap&, CFilterMap&, float&) override
    {
        NotUsed();
    }
    void Get3DExposureScale(float&) override { NotUsed(); }
    void Correct3DExposure(double&) override { NotUsed(); }
    bool ReadFromBuffer(const std::uint8_t*, std::int32_t) override { NotUsed(); }
    std::int32_t ReadFromStream(std::istream&) override { NotUsed(); }
    bool WriteToBuffer(std::uint8_t*, std::int32_t) override { NotUsed(); }
    std::int32_t WriteToStream(std::ostream&) override { NotUsed(); }

    std::int32_t m_width;
    std::int32_t m_height;
    CRefPtr<CTestLayout> m_layout;
    bool m_giveLayout = true;
    std::vector<float> m_xMap;
    std::vector<float> m_yMap;
    std::int32_t m_pandriveCount = 3600;
    CMatrix m_worldMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<CMatrix> m_laserMatrices;

    std::vector<CRefPtr<ILaserPlane>> m_planes;
    std::vector<bool> m_active;
};

} // namespace pointgentest
