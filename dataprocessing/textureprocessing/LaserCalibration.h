#pragma once

#include "dataprocessing/textureprocessing/ILaserCalibration.h"
#include "shared/platform/IPlatformInfiniteLock.h"
#include "shared/platform/SerialNmbr.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

ORVELLE_DECLARE_ERROR(CLaserCalibrationError, ILaserCalibrationError);

// The laser calibration of one depth range. It reads and writes the calibration record (revisions
// 5 to 7 read, 6 and 7 written) from a stream, a memory buffer, a `.laser` file or the scanner's
// own memory, and caches the undistorted viewing ray of every pixel in two maps.
//
// Reading replaces the whole content and builds a new layout of laser planes; a failed read leaves
// the calibration reset or partly filled and it must not be used. Reset, map computation and the
// loads are serialised by the calibration's lock; getters and ray operations do not lock.
class ORVELLE_API CLaserCalibration : public virtual CRefCounted, public ILaserCalibration
{
public:
    static constexpr std::int32_t kLatestRevision = 7;
    static constexpr std::int32_t kModeEntries = 12;
    static constexpr std::int32_t kHeaderSize = 176;
    static constexpr std::int32_t kDistortionCount = 8;

    CLaserCalibration();
    ~CLaserCalibration() override;

    void Reset() override;
    std::int32_t GetLaserCount() override;
    void GetLaserPlane(CRefPtr<ILaserPlane>& plane, std::int32_t index) override;
    void GetLaserPlaneById(CRefPtr<ILaserPlane>& plane, std::int32_t laserId) override;
    void GetLaserLayout(CRefPtr<ILaserLayout>& layout) override;
    std::int32_t GetDefaultLaser() override;
    std::int32_t GetRevision() override;
    void GetXYMaps(float*& xMap, float*& yMap) override;
    std::int32_t GetSerializedSize() override;
    void GetImageSize(std::int32_t& width, std::int32_t& height) override;
    void SetPandriveCount(std::int32_t stepsPerTurn) override;
    std::int32_t GetPandriveCount() override;
    bool LoadFromFile(const char* path, bool computeMaps, bool skipSerialCheck) override;
    bool LoadFromScanner(std::int32_t depthRange, bool computeMaps) override;
    void SetAllLasersActive(bool all) override;
    ISerialNmbr* GetSerialNumber() override;
    std::int32_t GetRangeCode() override;
    double GetDepth() override;
    double GetMinDepth() override;
    double GetMaxDepth() override;
    double GetPrecision() override;
    std::int32_t GetMaxDPI() override;
    const double* GetReferencePoint() override;
    const double* GetWorldMatrix() override;
    void GetLaserMatrix(double* matrix, std::int32_t index) override;
    const std::vector<CMatrix>& GetLaserMatrices() override;
    void SetFilePath(const char* path) override;
    void GetFilePath(std::string& path) override;
    std::int32_t GetDepthRange() override;
    double GetCalibrationScaling() override;
    std::uint8_t GetModeFlag(std::int32_t entry) override;
    std::int32_t GetImagerInfo() override;
    void GetTailFields(std::uint8_t& flag, std::int32_t& value) override;
    bool ComputeXYMaps() override;
    bool UndistortPoints(const double* u, const double* v, std::int32_t count, const double* focal,
                         const double* principal, const double* distortion, double skew, const double* scale,
                         double* x, double* y) override;
    bool GetCameraModel(double& fx, double& fy, double& cx, double& cy, double* distortion,
                        double& skew) override;
    void PixelToNormalized(double u, double v, double& x, double& y) override;
    void PixelToBasePlane(double u, double v, double& worldX, double& worldY) override;
    double* PixelToCameraRay(double* ray, double u, double v) override;
    double* PixelToWorldRay(double* ray, double u, double v) override;
    double GetPanAngle(std::int32_t laser, double distance, std::uint32_t column) override;
    double GetLaserAngle(std::int32_t laser) override;
    void ChooseLaserPair(double depthA, double depthB, std::uint32_t columnA, std::uint32_t columnB,
                         double& start, double& extent, std::uint8_t* flags) override;
    void GetPanRange(std::int32_t laser, double depthA, double depthB, std::uint32_t columnA,
                     std::uint32_t columnB, double& start, double& extent) override;
    void Get2DColorMaps(CFilterMap& gain, CFilterMap& param2, CFilterMap& param3,
                        CFilterMap& exposure) override;
    void Get2DColorMapsPlusExposure(CFilterMap& gain, CFilterMap& param2, CFilterMap& param3,
                                    CFilterMap& exposure, float& filterlessExposure) override;
    void Get3DExposureScale(float& scale) override;
    void Correct3DExposure(double& exposure) override;
    bool ReadFromBuffer(const std::uint8_t* bytes, std::int32_t length) override;
    std::int32_t ReadFromStream(std::istream& stream) override;
    bool WriteToBuffer(std::uint8_t* bytes, std::int32_t length) override;
    std::int32_t WriteToStream(std::ostream& stream) override;
    virtual std::int32_t GetLatestRevision();
    // Revision 6 or 7; the bytes written.
    virtual std::int32_t WriteToStreamVersion(std::ostream& stream, std::int32_t revision);

    // Writes the calibration as a file of the given revision: a temporary file in the target's
    // folder renamed over the target once complete, so the old file survives a failed write.
    void SaveToFile(const char* path, std::int32_t revision = kLatestRevision);
    // The name the scan engine gives a calibration file in the calibrations folder:
    // "<folder>/Calibration_Scanner_<serial>_<depth>inch_ver<revision>.laser".
    static std::string MakeFileName(const char* folder, std::int32_t serial, std::int32_t depthInches,
                                    std::int32_t revision);
    // Whether this is the calibration of the scanner with that serial number: the whole text must
    // match, or only the number of its last five characters when the record stores no more than that.
    bool HasSerialNumber(const ISerialNmbr& serial) const;

private:
    // What the record of each revision holds; the file format lives in its own source file.
    friend class CLaserCalibrationRecord;

    void ResetLocked();
    void FreeMaps();
    double CameraChecksum() const;
    bool MapsCurrent() const;
    // Per laser: first plane direction, second plane direction, plane point.
    void BuildLayout(const std::vector<std::array<double, 9>>& planes, bool evenWithoutLasers);
    bool SerialMatchesScanner(const ISerialNmbr& scanner) const;

    CRefPtr<ILaserLayout> m_layout;
    std::unique_ptr<float[]> m_xMap;
    std::unique_ptr<float[]> m_yMap;
    std::array<double, 4> m_referencePoint = {0.0, 0.0, 0.0, 1.0};
    CMatrix m_worldMatrix = {};
    std::vector<CMatrix> m_laserMatrices;
    CSerialNmbr m_serialNumber;
    // Set when the serial number is only the number a revision-6 record stores.
    bool m_serialIsNumberOnly = false;
    std::int32_t m_pandriveCount = -1;
    std::int32_t m_revision = 0;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::int32_t m_laserCount = 0;
    std::int32_t m_defaultLaser = 1;
    double m_depth = 0.0;
    double m_minDepth = 0.0;
    double m_maxDepth = 0.0;
    double m_precision = 0.005;
    std::int32_t m_maxDPI = 500;
    std::string m_filePath;
    std::int32_t m_depthRange = 0;
    std::int32_t m_rangeCode = 0;
    std::array<double, 2> m_focal = {};
    std::array<double, 2> m_principal = {};
    std::array<double, kDistortionCount> m_distortion = {};
    double m_skew = 0.0001252;
    bool m_workBuffersReady = false;
    std::int32_t m_workLength = 0;
    double m_mapChecksum = -1.0;
    std::array<std::vector<double>, 15> m_workBuffers;
    double m_calibrationScaling = 1.0;
    float m_exposure3DScale = 1.0F;
    CFilterMap m_colorGain;
    CFilterMap m_colorParam2;
    CFilterMap m_colorParam3;
    CFilterMap m_colorExposure;
    std::array<std::uint8_t, kHeaderSize> m_header = {};
    std::array<float, kModeEntries> m_modeValues = {};
    std::array<std::uint8_t, kModeEntries> m_modeFlags = {};
    std::array<std::int32_t, kModeEntries> m_modeStamps = {};
    std::array<std::int32_t, kModeEntries> m_modeCounts = {};
    std::int32_t m_tailValue = 8;
    std::uint8_t m_tailFlag = 0;
    std::unique_ptr<IPlatformInfiniteLock> m_lock;
};
