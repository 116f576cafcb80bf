#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"
#include "framework/ui_framework/RefPtr.h"
#include "shared/system/Error.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

class ILaserLayout;
class ILaserPlane;
class ISerialNmbr;

ORVELLE_DECLARE_ERROR(ILaserCalibrationError, CError);

// One laser calibration of a scanner for one depth range: the camera (a pinhole with lens
// distortion), each laser's matrix and light plane, the world matrix G between the turntable and
// the camera frame (P = G·W), the depth bounds and the colour and exposure settings of captures.
// Lengths are inches, angles radians, pan positions pan-drive steps; matrices are 16 doubles row
// after row acting on column vectors.
class ORVELLE_API ILaserCalibration : public virtual IRefCounted
{
public:
    using CMatrix = std::array<double, 16>;
    // Filter id (0 no filter, 7 red, 4 green, 2 blue) to value, in ascending filter id.
    using CFilterMap = std::map<std::int32_t, float>;

    virtual void Reset() = 0;
    virtual std::int32_t GetLaserCount() = 0;
    virtual void GetLaserPlane(CRefPtr<ILaserPlane>& plane, std::int32_t index) = 0;
    virtual void GetLaserPlaneById(CRefPtr<ILaserPlane>& plane, std::int32_t laserId) = 0;
    virtual void GetLaserLayout(CRefPtr<ILaserLayout>& layout) = 0;
    virtual std::int32_t GetDefaultLaser() = 0;
    virtual std::int32_t GetRevision() = 0;
    // The undistorted normalised coordinates of every pixel, row after row; owned by the
    // calibration, null when they could not be made.
    virtual void GetXYMaps(float*& xMap, float*& yMap) = 0;
    // The size of this calibration written in the latest revision.
    virtual std::int32_t GetSerializedSize() = 0;
    virtual void GetImageSize(std::int32_t& width, std::int32_t& height) = 0;
    // Must be given a positive value before any load.
    virtual void SetPandriveCount(std::int32_t stepsPerTurn) = 0;
    virtual std::int32_t GetPandriveCount() = 0;
    virtual bool LoadFromFile(const char* path, bool computeMaps, bool skipSerialCheck) = 0;
    virtual bool LoadFromScanner(std::int32_t depthRange, bool computeMaps) = 0;
    // All lasers, or only the default laser, become active in the layout.
    virtual void SetAllLasersActive(bool all) = 0;
    // The calibration's own serial number object.
    virtual ISerialNmbr* GetSerialNumber() = 0;
    virtual std::int32_t GetRangeCode() = 0;
    virtual double GetDepth() = 0;
    virtual double GetMinDepth() = 0;
    virtual double GetMaxDepth() = 0;
    virtual double GetPrecision() = 0;
    virtual std::int32_t GetMaxDPI() = 0;
    // 4 doubles.
    virtual const double* GetReferencePoint() = 0;
    // G, 16 doubles.
    virtual const double* GetWorldMatrix() = 0;
    virtual void GetLaserMatrix(double* matrix, std::int32_t index) = 0;
    virtual const std::vector<CMatrix>& GetLaserMatrices() = 0;
    virtual void SetFilePath(const char* path) = 0;
    virtual void GetFilePath(std::string& path) = 0;
    virtual std::int32_t GetDepthRange() = 0;
    virtual double GetCalibrationScaling() = 0;
    virtual std::uint8_t GetModeFlag(std::int32_t entry) = 0;
    virtual std::int32_t GetImagerInfo() = 0;
    virtual void GetTailFields(std::uint8_t& flag, std::int32_t& value) = 0;
    virtual bool ComputeXYMaps() = 0;
    // Pixels (u, v) to undistorted normalised coordinates (x, y); false when count is 0 or an
    // array is missing.
    virtual bool UndistortPoints(const double* u, const double* v, std::int32_t count, const double* focal,
                                 const double* principal, const double* distortion, double skew,
                                 const double* scale, double* x, double* y) = 0;
    virtual bool GetCameraModel(double& fx, double& fy, double& cx, double& cy, double* distortion,
                                double& skew) = 0;
    virtual void PixelToNormalized(double u, double v, double& x, double& y) = 0;
    virtual void PixelToBasePlane(double u, double v, double& worldX, double& worldY) = 0;
    virtual double* PixelToCameraRay(double* ray, double u, double v) = 0;
    virtual double* PixelToWorldRay(double* ray, double u, double v) = 0;
    virtual double GetPanAngle(std::int32_t laser, double distance, std::uint32_t column) = 0;
    virtual double GetLaserAngle(std::int32_t laser) = 0;
    virtual void ChooseLaserPair(double depthA, double depthB, std::uint32_t columnA, std::uint32_t columnB,
                                 double& start, double& extent, std::uint8_t* flags) = 0;
    virtual void GetPanRange(std::int32_t laser, double depthA, double depthB, std::uint32_t columnA,
                             std::uint32_t columnB, double& start, double& extent) = 0;
    virtual void Get2DColorMaps(CFilterMap& gain, CFilterMap& param2, CFilterMap& param3,
                                CFilterMap& exposure) = 0;
    virtual void Get2DColorMapsPlusExposure(CFilterMap& gain, CFilterMap& param2, CFilterMap& param3,
                                            CFilterMap& exposure, float& filterlessExposure) = 0;
    virtual void Get3DExposureScale(float& scale) = 0;
    virtual void Correct3DExposure(double& exposure) = 0;
    virtual bool ReadFromBuffer(const std::uint8_t* bytes, std::int32_t length) = 0;
    // Reads one record from the stream's position; the bytes consumed.
    virtual std::int32_t ReadFromStream(std::istream& stream) = 0;
    virtual bool WriteToBuffer(std::uint8_t* bytes, std::int32_t length) = 0;
    virtual std::int32_t WriteToStream(std::ostream& stream) = 0;
};
