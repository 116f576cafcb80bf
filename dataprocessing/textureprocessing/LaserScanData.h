#pragma once

#include "dataprocessing/textureprocessing/ILaserScanData.h"
#include "framework/ui_framework/RefIdentifiable.h"
#include "shared/platform/SerialNmbr.h"
#include "shared/system/Error.h"

#include <cstdint>

ORVELLE_DECLARE_ERROR(CLaserScanDataError, ILaserScanDataError);

// The laser scan data of one scan and its raw scan files (RawScanFile.h holds their format).
class ORVELLE_API CLaserScanData : public CRefIdentifiable, public ILaserScanData
{
public:
    static constexpr double kDefaultDepth = 6.0;
    static constexpr std::int32_t kNoSerial = -1;

    CLaserScanData();
    ~CLaserScanData() override;

    std::int32_t GetWidth() override;
    std::int32_t GetHeight() override;
    // Writes "<base>_PanDrivePositions.xls", "<base>_IndividualPanPos.xls" and the raw scan files of
    // the plane types present, each through a temporary file that replaces the old one only once
    // complete. False, writing nothing, without intersection data or planes.
    bool WriteToFile(const char* basePath) override;
    // Reads whichever raw scan files of the base path exist and "<base>_PanDrivePositions.xls".
    // A base path without either raw scan file is a failure (no data), as is any damaged file.
    bool ReadFromFile(const char* basePath) override;

    void Clear() override;
    void GetIntersectionData(CRefPtr<ILaserIntersectionData>& data) override;
    void GetLaserIDData(CRefPtr<ILaserIDData>& data) override;
    void GetLaserLayout(CRefPtr<ILaserLayout>& layout) override;
    void GetTextureData(CRefPtr<IRefCounted>& texture) override;
    void SetRegion(std::int32_t uMin, std::int32_t vMin, std::int32_t uMax, std::int32_t vMax) override;
    void GetRegion(std::int32_t& uMin, std::int32_t& vMin, std::int32_t& uMax, std::int32_t& vMax) override;
    void SetScale(std::int32_t scale) override;
    std::int32_t GetScale() override;
    void GetTurntablePosition(float& x, float& y, float& z, float& position) override;
    bool IsHalfResolution() override;
    bool IsInterpolated() override;
    std::int32_t GetPanMultiplier() override;
    double GetDepth() override;
    std::int32_t GetSerialValue() override;
    bool LoadAndGetSerial(const char* basePath, ISerialNmbr& serial, double& depth) override;
    bool ReadSerialAndDepth(const char* basePath, std::int32_t& serialValue, double& depth) override;
    ISerialNmbr& GetSerialNumber() override;
    std::int32_t GetImagingMode() override;
    void GetCaptureSettings(std::int32_t& imagerInfo, bool& option1, bool& option2,
                            std::uint8_t& imagingMode) override;
    void SetSize(std::int32_t width, std::int32_t height) override;
    void SetLaserLayout(const CRefPtr<ILaserLayout>& layout) override;
    void SetIntersectionData(const CRefPtr<ILaserIntersectionData>& data) override;
    void SetTextureData(const CRefPtr<IRefCounted>& texture) override;
    void CopyFrom(const CRefPtr<ILaserScanData>& other) override;
    void SetTurntablePosition(float x, float y, float z, float position) override;
    void SetDepth(double depth) override;
    void SetCalibrationCheck(bool check) override;
    void SetLaserIDData(const CRefPtr<ILaserIDData>& data) override;
    void SetCaptureSettings(std::int32_t imagerInfo, bool option1, bool option2,
                            std::uint8_t imagingMode) override;

    // The text form of the raw scan files is no longer supported: both fail.
    virtual void WriteASCII();
    virtual bool ReadASCII(const char* basePath);

    // Fills new laser ID data from the intersection data and the layout (the laser identification).
    void ComputeIDData();

private:
    // Drops the laser ID data, which belongs to the planes and layout held before.
    void DropLaserIDData();

    CRefPtr<ILaserIntersectionData> m_intersectionData;
    CRefPtr<ILaserIDData> m_laserIDData;
    CRefPtr<ILaserLayout> m_layout;
    CRefPtr<IRefCounted> m_textureData;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::int32_t m_uMin = 0;
    std::int32_t m_vMin = 0;
    std::int32_t m_uMax = 0;
    std::int32_t m_vMax = 0;
    std::int32_t m_scale = 0;
    float m_turntableX = 0.0F;
    float m_turntableY = 0.0F;
    float m_turntableZ = 0.0F;
    float m_turntablePosition = 0.0F;
    std::int32_t m_serialValue = kNoSerial;
    CSerialNmbr m_serialNumber;
    double m_depth = kDefaultDepth;
    bool m_checkCalibration = true;
    std::int32_t m_imagingMode = 1;
    std::int32_t m_imagerInfo = 0;
    bool m_demosaicOption1 = false;
    bool m_demosaicOption2 = true;
};
