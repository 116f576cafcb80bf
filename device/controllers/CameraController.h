#pragma once

#include "device/IDeviceCommandMonitor.h"
#include "device/controllers/ICameraController.h"
#include "device/parts/IAnalogDigitalConverter.h"
#include "device/parts/IImageSensor.h"
#include "device/parts/ILens.h"
#include "shared/platform/IPlatformInfiniteLock.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// The camera of one scanner: owns the two image sensors, their two front ends and the two lenses,
// knows which imager is active, and runs captures and the imager self tests. The controller lock
// serialises the users of the camera; the part references have a lock of their own, held only to
// copy a reference, so that the queries that take no controller lock (and Shutdown while another
// thread waits in CaptureImage) never see a part being replaced.
class ORVELLE_API CCameraController : public ICameraController, public virtual CRefCounted
{
public:
    static constexpr std::int32_t kLineImager = 2;
    static constexpr std::int32_t kNearImager = 3;
    static constexpr std::int32_t kFarImager = 4;
    static constexpr double kNearLensInches = 7.0;
    static constexpr double kFarLensInches = 16.0;
    static constexpr std::uint32_t kFrameWaitMs = 5000;
    // The brightness search of IsMonochrome gives up after this many captures.
    static constexpr std::uint32_t kBrightnessTries = 32;

    CCameraController(std::uint32_t revision, const CRefPtr<IDeviceCommandMonitor>& monitor);
    ~CCameraController() override;

    void BasicTest(TestReport& report) override;
    // One dark frame: its mean must be at most 128.
    void ExpandedTest(std::int32_t argument, TestReport& report) override;
    void Initialize() override;
    // Stops the imager; leaves the imaging flag as it is.
    void Shutdown() override;
    void SetCalibration(const CRefPtr<IScannerCalibration>& calibration) override;

    void SendSettings() override;
    CRefPtr<IRawImageData> CaptureImage() override;
    void Start(const CRefPtr<IImageDataListener>& listener) override;
    void Stop() override;
    void WaitForImagingCompletion(std::uint32_t timeoutMs) override;

    void NoiseTest(std::int32_t argument, TestReport& report) override;
    void PixelVariationTest(std::int32_t argument, TestReport& report) override;
    void SaturationPointTest(std::int32_t argument, TestReport& report) override;

    void GetMaxImageSize(std::int32_t& width, std::int32_t& height) override;
    void GetDefaultROI(std::int32_t& x1, std::int32_t& y1, std::int32_t& x2, std::int32_t& y2) override;
    void GetCurrentROI(std::int32_t& x1, std::int32_t& x2, std::int32_t& y1, std::int32_t& y2) override;
    std::int32_t GetColorChannelCount() override;
    double GetPhysicalPixelSize() override;
    double GetPhysicalChannelSeparation() override;
    std::int32_t GetExpectedNoise() override;
    double GetMaxGain() override;
    std::uint32_t GetGainBitResolution() override;
    void GetCurrentGain(float& red, float& green, float& blue) override;
    double GetMinOffset() override;
    double GetMaxOffset() override;
    std::uint32_t GetOffsetBitResolution() override;
    void GetCurrentOffset(float& o1, float& o2, float& o3, float& o4) override;

    double GetFullFieldAngle(std::int32_t unit) override;
    double GetNominalFocalLength(std::int32_t unit) override;
    double GetNominalDepth(std::int32_t unit) override;
    bool HasLensHeater(bool nearLens) override;
    bool ActiveCameraHasLensHeater() override;
    void SetLensHeater(bool on, bool nearLens) override;
    bool WaitForLensTemperature(bool nearLens, std::uint32_t timeoutMs) override;
    bool WaitForActiveCameraTemperature(std::uint32_t timeoutMs) override;
    double GetActiveCameraTemperatureC() override;
    double GetActiveCameraTemperatureF() override;
    double GetCamera3TemperatureK() override;
    double GetCamera3TemperatureC() override;
    double GetCamera3TemperatureF() override;
    double GetCamera4TemperatureK() override;
    double GetCamera4TemperatureC() override;
    double GetCamera4TemperatureF() override;
    void SetLens3HeaterTargets(double targetC, double secondC) override;
    void SetLens4HeaterTargets(double targetC, double secondC) override;
    void SetLensHeaterParameters(bool nearLens, double targetC, double secondC, double a, double b,
                                 std::int32_t n) override;
    void GetLensHeaterParameters(bool nearLens, double& targetC, double& secondC, double& a, double& b,
                                 std::int32_t& n) override;

    std::uint32_t GetMinimumExposureTime() override;
    std::uint32_t GetMaximumExposureTime() override;
    std::uint32_t GetExposureCount() override;
    std::uint32_t GetExposureTime() override;
    double GetExposureTimeNormalized() override;
    std::uint32_t GetExposurePeriod() override;
    std::int32_t GetSettleTime() override;
    std::uint32_t GetExposureSteps() override;
    std::uint8_t GetCombinePixels() override;
    bool GetSubtractAmbient() override;
    std::uint8_t BitsPerSample() override;
    double ReservedQueryA(std::int32_t value) override;
    double ReservedQueryB(std::int32_t a, std::int32_t b, std::int32_t c) override;
    double ReservedQueryC(std::int32_t value) override;
    std::uint32_t ReservedQueryD() override;
    std::uint32_t ReservedQueryE() override;
    std::int32_t GetImageSensorID() override;
    std::uint8_t GetImagingMode() override;
    std::uint16_t GetTransmitRate() override;
    std::uint32_t GetDataRate() override;
    std::uint32_t GetImageModeCount() override;
    bool IsMonochrome(float exposure) override;

    void SetROI(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override;
    void SetGain(float red, float green, float blue) override;
    void SetOffset(float o1, float o2, float o3, float o4) override;
    void SetExposureCount(std::uint32_t count) override;
    void SetExposureTime(std::uint32_t time) override;
    void SetExposureTimeNormalized(double fraction) override;
    void SetSettleTime(std::int32_t time) override;
    void SetExposureSteps(std::uint32_t steps) override;
    void SetExposurePeriod(std::uint32_t period) override;
    void SetCombinePixels(std::uint32_t combine) override;
    void SetSubtractAmbient(bool subtract) override;
    void SetImageReduce(bool reduce) override;
    void SetImageSensorID(std::int32_t id) override;
    void SetTransmitRate(std::uint16_t rate) override;
    void SetDataRate(std::uint32_t rate) override;
    void SetDSPOptions(std::uint8_t options) override;
    void SetImagingMode(std::uint32_t mode) override;

    std::uint8_t ReadSensorRegister(std::uint8_t reg, std::int32_t imagerId) override;
    void WriteSensorRegister(std::uint8_t reg, std::uint8_t value, std::int32_t imagerId) override;
    std::uint8_t ReadConverterRegister(std::uint32_t reg) override;
    void WriteConverterRegister(std::uint32_t reg, std::uint32_t value) override;

    // Reads the active pair's settings back from the scanner when they may differ from it.
    void RefreshSettings();

    bool IsImaging() const { return m_imaging; }
    bool IsRefreshPending() const { return m_refreshPending; }
    // How long a capture waits for each of its two frames; shorter for tests.
    void SetFrameWait(std::uint32_t ms) { m_frameWaitMs = ms; }

private:
    struct SParts
    {
        CRefPtr<IImageSensor> imagerSensor;
        CRefPtr<IImageSensor> ccdSensor;
        CRefPtr<IAnalogDigitalConverter> imagerConverter;
        CRefPtr<IAnalogDigitalConverter> ccdConverter;
        CRefPtr<ILens> lens3;
        CRefPtr<ILens> lens4;
    };

    // A copy of the part references, taken under their own lock.
    SParts Parts() const;
    // The sensor and converter of the active imager; an invalid imager id fails before any part is
    // touched. The imager sensor must exist (and the imager converter for ActiveConverter).
    IImageSensor& ActiveSensor(SParts& parts) const;
    IAnalogDigitalConverter& ActiveConverter(SParts& parts) const;
    // The sensor of GetImagingMode and the rates: the line sensor for imager 2, else the area camera.
    IImageSensor& ReportingSensor(SParts& parts) const;
    ILens& Lens(SParts& parts, bool nearLens) const;
    // The lens of the active camera for the lens queries: the near lens for imager 3 only.
    ILens& QueryLens(SParts& parts) const;
    // The active camera's lens selector; other imagers raise the message.
    bool ActiveCameraIsNear(const char* message) const;
    double TemperatureC(bool nearLens) const;

    // A capture that must bring a frame with data: the self tests and the brightness search.
    CRefPtr<IRawImageData> CaptureFrame();
    // One frame at the exposure fraction; its mean byte value.
    std::uint32_t MeanOfOneFrame(double fraction);
    template <class Setter> void SetOnSensor(const char* context, int line, Setter&& setter);
    template <class Getter> auto GetFromSensor(const char* context, int line, bool refresh, Getter&& getter);

    std::atomic<std::int32_t> m_settleTime{0};
    SParts m_parts;
    mutable std::mutex m_partsLock;
    const std::uint32_t m_revision;
    CRefPtr<IDeviceCommandMonitor> m_monitor;
    std::atomic<bool> m_refreshPending{true};
    std::atomic<bool> m_imaging{false};
    std::atomic<std::int32_t> m_activeImagerId{kNearImager};
    std::atomic<std::uint32_t> m_frameWaitMs{kFrameWaitMs};
    std::unique_ptr<IPlatformInfiniteLock> m_lock;
};
