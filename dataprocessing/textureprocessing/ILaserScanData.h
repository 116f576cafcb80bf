#pragma once

#include "compat/Export.h"
#include "framework/scan_framework/common/IScanOpData.h"
#include "framework/ui_framework/RefPtr.h"

#include <cstdint>

class ILaserIDData;
class ILaserIntersectionData;
class ILaserLayout;
class ISerialNmbr;

ORVELLE_DECLARE_ERROR(ILaserScanDataError, IScanOpDataError);

// The complete raw result of one 3D scan: the intersection data and what is needed to turn it into
// geometry later (region, capture scale, turntable position, capture settings, depth, the serial
// number of the calibration used, the laser layout, the laser identification and the texture
// capture). Saved as a pair of raw scan files, "<base>_Raising.dat" and "<base>_Falling.dat", with
// two text files beside them. One thread at a time.
class ORVELLE_API ILaserScanData : public IScanOpData
{
public:
    static constexpr std::int32_t kClassId = 22232;
    static constexpr const char* kClassName = "Laser Scan Data";

    // IScanOpData: GetWidth, GetHeight, WriteToFile (base path) and ReadFromFile (base path). Both
    // file operations raise CLaserScanDataError when they fail.

    // Releases the intersection data, laser ID data, layout and texture data; size 0 x 0.
    virtual void Clear() = 0;
    // Getters of references hand out a new reference, null when none is held.
    virtual void GetIntersectionData(CRefPtr<ILaserIntersectionData>& data) = 0;
    // Identifies the lasers first when no laser ID data is held.
    virtual void GetLaserIDData(CRefPtr<ILaserIDData>& data) = 0;
    virtual void GetLaserLayout(CRefPtr<ILaserLayout>& layout) = 0;
    // The texture capture, an object of the scan engine that is only stored here.
    virtual void GetTextureData(CRefPtr<IRefCounted>& texture) = 0;
    // The camera region (left, top, right, bottom) that the planes cover.
    virtual void SetRegion(std::int32_t uMin, std::int32_t vMin, std::int32_t uMax, std::int32_t vMax) = 0;
    virtual void GetRegion(std::int32_t& uMin, std::int32_t& vMin, std::int32_t& uMax,
                           std::int32_t& vMax) = 0;
    virtual void SetScale(std::int32_t scale) = 0;
    virtual std::int32_t GetScale() = 0;
    virtual void GetTurntablePosition(float& x, float& y, float& z, float& position) = 0;
    // These three ask the intersection data; without one they fail with CNullPointerError.
    virtual bool IsHalfResolution() = 0;
    virtual bool IsInterpolated() = 0;
    virtual std::int32_t GetPanMultiplier() = 0;
    virtual double GetDepth() = 0;
    // The numeric serial of the calibration the data belongs to; -1 for none.
    virtual std::int32_t GetSerialValue() = 0;
    // Reads the files of the base path and hands out the serial number and depth they belong to.
    virtual bool LoadAndGetSerial(const char* basePath, ISerialNmbr& serial, double& depth) = 0;
    // Reads only the header of "<base>_Raising.dat"; uses no state of the object.
    virtual bool ReadSerialAndDepth(const char* basePath, std::int32_t& serialValue, double& depth) = 0;
    // The held serial number object itself.
    virtual ISerialNmbr& GetSerialNumber() = 0;
    virtual std::int32_t GetImagingMode() = 0;
    virtual void GetCaptureSettings(std::int32_t& imagerInfo, bool& option1, bool& option2,
                                    std::uint8_t& imagingMode) = 0;
    // Drops the laser ID data.
    virtual void SetSize(std::int32_t width, std::int32_t height) = 0;
    // Drops the laser ID data.
    virtual void SetLaserLayout(const CRefPtr<ILaserLayout>& layout) = 0;
    // The data must match the held size (a width or height of 0 takes the data's); drops the laser
    // ID data. A failing check keeps the held data.
    virtual void SetIntersectionData(const CRefPtr<ILaserIntersectionData>& data) = 0;
    virtual void SetTextureData(const CRefPtr<IRefCounted>& texture) = 0;
    // Size, region, scale and depth, the other's laser ID data (identified there when needed) and
    // layout; nothing when other is null.
    virtual void CopyFrom(const CRefPtr<ILaserScanData>& other) = 0;
    virtual void SetTurntablePosition(float x, float y, float z, float position) = 0;
    virtual void SetDepth(double depth) = 0;
    // Whether ReadFromFile checks the data against the calibration registered for its depth.
    virtual void SetCalibrationCheck(bool check) = 0;
    virtual void SetLaserIDData(const CRefPtr<ILaserIDData>& data) = 0;
    virtual void SetCaptureSettings(std::int32_t imagerInfo, bool option1, bool option2,
                                    std::uint8_t imagingMode) = 0;
};
