#pragma once

#include "compat/Export.h"
#include "dataprocessing/textureprocessing/GeometryTypes.h"
#include "framework/ui_framework/RefCounted.h"
#include "framework/ui_framework/RefPtr.h"
#include "shared/system/Error.h"

#include <cstdint>

class ILaserCalibration;
class ILaserScanData;
class IScanObserver;
template <class T> class CPlanarRGBImage;

ORVELLE_DECLARE_ERROR(IPointGeneratorError, CError);

// How a generation ended when it raised nothing.
enum class EPointGeneration
{
    eComplete,
    // Cancel stopped it: the image handed out is null, never a partly computed one.
    eCancelled,
};

// Turns the stripe positions of a laser scan into geometry with the laser calibration: one range
// image per active laser (the distance from the camera centre along each pixel's viewing ray to the
// laser's plane at the pixel's pan position), their cross-checked merge into one depth image, and
// the world (turntable) coordinates of the depth image's points. Lengths are the calibration's unit.
//
// A generator belongs to one thread; only Cancel may come from another, at any time.
class ORVELLE_API IPointGenerator : public virtual IRefCounted
{
public:
    using CFloatImage = CPlanarRGBImage<float>;

    // Drops inputs, caches and results; the scan volume, the tolerance, the world matrix and the
    // observer stay. Clears a pending cancel.
    virtual void Reset() = 0;
    virtual void SetCalibration(const CRefPtr<ILaserCalibration>& calibration) = 0;
    // Stored only.
    virtual void SetAxis(const CVector4& direction, const CVector4& point, double value) = 0;
    virtual void GetLaserScanData(CRefPtr<ILaserScanData>& out) = 0;
    // edgeMode: 1 rising edges, 2 falling edges, 3 the mean plane of both (with consolidated data).
    virtual void SetLaserScanData(const CRefPtr<ILaserScanData>& data, std::int32_t edgeMode) = 0;
    // The per-laser range images merged into plane 0 of out.
    virtual EPointGeneration GenerateAveragedDepth(CRefPtr<CFloatImage>& out, std::int32_t unused) = 0;
    // One plane per active laser, in laser order.
    virtual EPointGeneration GenerateDepth(CRefPtr<CFloatImage>& out) = 0;
    // Three planes (world y, −x, z) for the points inside the scan volume, from the averaged depth or
    // from the given depth image (plane 0); the depth of a point outside the volume becomes 0.
    virtual EPointGeneration GenerateXYZ(CRefPtr<CFloatImage>& out, const CRefPtr<CFloatImage>& depth) = 0;
    // Always null.
    virtual void GetAuxiliaryImage(CRefPtr<CFloatImage>& out, std::int32_t unused) = 0;
    // The scan volume in camera coordinates: −y and z must lie strictly inside it.
    virtual void SetROI(float yMin, float yMax, float zMin, float zMax) = 0;
    // Exactly 1.0 (the default) derives the tolerance from the scan volume and the scaling.
    virtual void SetCrossValidationTolerance(double tolerance) = 0;
    // Safe from any thread; the running step stops at its next check.
    virtual void Cancel() = 0;
    // Null allowed.
    virtual void SetObserver(const CRefPtr<IScanObserver>& observer) = 0;
    virtual void Notify(const char* text) = 0;
    // Column and row subsampling of the laser data against the calibration image: (1, 1), (2, 2)
    // or (3, 2).
    virtual void SetScaling(std::int32_t scaleX, std::int32_t scaleY) = 0;
    virtual void GetBounds(std::int32_t& left, std::int32_t& right, std::int32_t& top,
                           std::int32_t& bottom) = 0;
};
