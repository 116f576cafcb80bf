#pragma once

#include "dataprocessing/textureprocessing/IPointGenerator.h"

#include <atomic>
#include <cstdint>
#include <vector>

class ILaserIDData;
class ILaserIntersectionData;

ORVELLE_DECLARE_ERROR(CPointGeneratorError, IPointGeneratorError);

// The scan engine's point generator. Every generation rebuilds its caches from the current inputs:
// the plane of each active laser for the chosen edge, and that plane turned to every distinct pan
// position of the scan (n · X = d), so that the per-pixel work is a table lookup and a dot product.
class ORVELLE_API CPointGenerator : public virtual CRefCounted, public IPointGenerator
{
public:
    CPointGenerator();
    ~CPointGenerator() override;

    void Reset() override;
    void SetCalibration(const CRefPtr<ILaserCalibration>& calibration) override;
    void SetAxis(const CVector4& direction, const CVector4& point, double value) override;
    void GetLaserScanData(CRefPtr<ILaserScanData>& out) override;
    void SetLaserScanData(const CRefPtr<ILaserScanData>& data, std::int32_t edgeMode) override;
    EPointGeneration GenerateAveragedDepth(CRefPtr<CFloatImage>& out, std::int32_t unused) override;
    EPointGeneration GenerateDepth(CRefPtr<CFloatImage>& out) override;
    EPointGeneration GenerateXYZ(CRefPtr<CFloatImage>& out, const CRefPtr<CFloatImage>& depth) override;
    void GetAuxiliaryImage(CRefPtr<CFloatImage>& out, std::int32_t unused) override;
    void SetROI(float yMin, float yMax, float zMin, float zMax) override;
    void SetCrossValidationTolerance(double tolerance) override;
    void Cancel() override;
    void SetObserver(const CRefPtr<IScanObserver>& observer) override;
    void Notify(const char* text) override;
    void SetScaling(std::int32_t scaleX, std::int32_t scaleY) override;
    void GetBounds(std::int32_t& left, std::int32_t& right, std::int32_t& top, std::int32_t& bottom) override;
    // Stored only.
    virtual void SetOption(std::uint8_t option);

private:
    void ResetState();
    bool IsCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }
    // The steps of a generation; each returns false when it found the generator cancelled.
    void SetMatricesAndPlanes();
    bool CachePanPositions();
    bool ComputeDepth();
    bool AverageDepth();
    EPointGeneration ComputeXYZ(CRefPtr<CFloatImage>& out, CFloatImage& depth);
    EPointGeneration Cancelled(CRefPtr<CFloatImage>& out);

    float m_roiYMin = 0.0f;
    float m_roiYMax = 0.0f;
    float m_roiZMin = 0.0f;
    float m_roiZMax = 0.0f;
    std::int32_t m_scaleX = 1;
    std::int32_t m_scaleY = 1;
    std::int32_t m_planeCount = 0;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::int32_t m_edgeMode = 1;
    CRefPtr<ILaserCalibration> m_calibration;
    std::int32_t m_calibWidth = 0;
    std::int32_t m_calibHeight = 0;
    CRefPtr<ILaserScanData> m_scanData;
    bool m_depthReady = false;
    bool m_xyzReady = false;
    CMatrix4x4 m_worldMatrix = {1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0,
                                0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0};
    std::vector<CMatrix4x4> m_laserMatrices;
    std::vector<CMatrix4x4> m_planeMatrices;
    // The calibration's ray tables, calibWidth × calibHeight each.
    const float* m_xMap = nullptr;
    const float* m_yMap = nullptr;
    CVector4 m_axisDirection = {0.0, 1.0, 0.0, 0.0};
    CVector4 m_axisPoint = {0.0, 0.0, 0.0, 1.0};
    double m_axisValue = 0.0;
    // Per active laser, for the chosen edge.
    std::vector<CVector4> m_dirB;
    std::vector<CVector4> m_dirA;
    std::vector<CVector4> m_planePoint;
    // Per active laser, per distinct pan position.
    std::vector<std::vector<CVector4>> m_normals;
    std::vector<std::vector<double>> m_distances;
    // Index among the distinct pan positions of every position from m_minPosition on.
    std::vector<std::int32_t> m_positionIndex;
    std::int32_t m_minPosition = 0;
    std::int32_t m_activeLaserCount = 0;
    // Per laser of the layout: its index among the active lasers, -1 for an inactive laser.
    std::vector<std::int32_t> m_activeIndex;
    CRefPtr<ILaserIntersectionData> m_intersectionData;
    CRefPtr<ILaserIDData> m_laserIdData;
    CRefPtr<CFloatImage> m_depthImage;
    CRefPtr<CFloatImage> m_xyzImage;
    std::atomic<bool> m_cancelled = false;
    CRefPtr<IScanObserver> m_observer;
    std::uint8_t m_option = 0;
    bool m_fullResolution = true;
    // left, top, right, bottom of the laser data in calibration-image pixels.
    std::int32_t m_roi[4] = {};
    float m_tolerance = 1.0f;
    std::int32_t m_bounds[4] = {-1, -1, -1, -1};
};
