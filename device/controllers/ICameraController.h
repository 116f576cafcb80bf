#pragma once

#include "device/IImageDataListener.h"
#include "device/controllers/IScannerPartController.h"
#include "framework/scan_framework/common/IRawImageData.h"

#include <cstdint>

// The scanner's camera: two imagers (the line sensor, imager 2, and the area camera seen through
// the near lens, imager 3, or the far lens, imager 4), their front ends and their lenses. The
// settings live in the parts and reach the scanner before imaging starts.
class ORVELLE_API ICameraController : public IScannerPartController
{
public:
    // Imaging.
    virtual void SendSettings() = 0;
    // One frame with the current settings; empty when none came.
    virtual CRefPtr<IRawImageData> CaptureImage() = 0;
    virtual void Start(const CRefPtr<IImageDataListener>& listener) = 0;
    virtual void Stop() = 0;
    virtual void WaitForImagingCompletion(std::uint32_t timeoutMs) = 0;

    // Self tests of the imager; the first argument is kept for the callers.
    virtual void NoiseTest(std::int32_t argument, TestReport& report) = 0;
    virtual void PixelVariationTest(std::int32_t argument, TestReport& report) = 0;
    virtual void SaturationPointTest(std::int32_t argument, TestReport& report) = 0;

    // Sensor and front-end queries.
    virtual void GetMaxImageSize(std::int32_t& width, std::int32_t& height) = 0;
    virtual void GetDefaultROI(std::int32_t& x1, std::int32_t& y1, std::int32_t& x2, std::int32_t& y2) = 0;
    virtual void GetCurrentROI(std::int32_t& x1, std::int32_t& x2, std::int32_t& y1, std::int32_t& y2) = 0;
    virtual std::int32_t GetColorChannelCount() = 0;
    virtual double GetPhysicalPixelSize() = 0;
    virtual double GetPhysicalChannelSeparation() = 0;
    virtual std::int32_t GetExpectedNoise() = 0;
    virtual double GetMaxGain() = 0;
    virtual std::uint32_t GetGainBitResolution() = 0;
    virtual void GetCurrentGain(float& red, float& green, float& blue) = 0;
    virtual double GetMinOffset() = 0;
    virtual double GetMaxOffset() = 0;
    virtual std::uint32_t GetOffsetBitResolution() = 0;
    virtual void GetCurrentOffset(float& o1, float& o2, float& o3, float& o4) = 0;

    // Lenses and temperatures. A lens selector of true is the near lens (imager 3), false the far
    // one; units are 0 radians or millimetres, 1 degrees, 3 inches.
    virtual double GetFullFieldAngle(std::int32_t unit) = 0;
    virtual double GetNominalFocalLength(std::int32_t unit) = 0;
    virtual double GetNominalDepth(std::int32_t unit) = 0;
    virtual bool HasLensHeater(bool nearLens) = 0;
    virtual bool ActiveCameraHasLensHeater() = 0;
    virtual void SetLensHeater(bool on, bool nearLens) = 0;
    virtual bool WaitForLensTemperature(bool nearLens, std::uint32_t timeoutMs) = 0;
    virtual bool WaitForActiveCameraTemperature(std::uint32_t timeoutMs) = 0;
    virtual double GetActiveCameraTemperatureC() = 0;
    virtual double GetActiveCameraTemperatureF() = 0;
    virtual double GetCamera3TemperatureK() = 0;
    virtual double GetCamera3TemperatureC() = 0;
    virtual double GetCamera3TemperatureF() = 0;
    virtual double GetCamera4TemperatureK() = 0;
    virtual double GetCamera4TemperatureC() = 0;
    virtual double GetCamera4TemperatureF() = 0;
    virtual void SetLens3HeaterTargets(double targetC, double secondC) = 0;
    virtual void SetLens4HeaterTargets(double targetC, double secondC) = 0;
    virtual void SetLensHeaterParameters(bool nearLens, double targetC, double secondC, double a, double b,
                                         std::int32_t n) = 0;
    virtual void GetLensHeaterParameters(bool nearLens, double& targetC, double& secondC, double& a,
                                         double& b, std::int32_t& n) = 0;

    // Exposure and sensor queries.
    virtual std::uint32_t GetMinimumExposureTime() = 0;
    virtual std::uint32_t GetMaximumExposureTime() = 0;
    virtual std::uint32_t GetExposureCount() = 0;
    virtual std::uint32_t GetExposureTime() = 0;
    virtual double GetExposureTimeNormalized() = 0;
    virtual std::uint32_t GetExposurePeriod() = 0;
    virtual std::int32_t GetSettleTime() = 0;
    virtual std::uint32_t GetExposureSteps() = 0;
    virtual std::uint8_t GetCombinePixels() = 0;
    virtual bool GetSubtractAmbient() = 0;
    virtual std::uint8_t BitsPerSample() = 0;
    // Held for the callers; they answer constants.
    virtual double ReservedQueryA(std::int32_t value) = 0;
    virtual double ReservedQueryB(std::int32_t a, std::int32_t b, std::int32_t c) = 0;
    virtual double ReservedQueryC(std::int32_t value) = 0;
    virtual std::uint32_t ReservedQueryD() = 0;
    virtual std::uint32_t ReservedQueryE() = 0;
    virtual std::int32_t GetImageSensorID() = 0;
    virtual std::uint8_t GetImagingMode() = 0;
    virtual std::uint16_t GetTransmitRate() = 0;
    virtual std::uint32_t GetDataRate() = 0;
    virtual std::uint32_t GetImageModeCount() = 0;
    // Whether the area camera delivers one channel, judged from its channel registers after a
    // capture at a brightness the search settles on, starting at the exposure fraction given.
    virtual bool IsMonochrome(float exposure) = 0;

    // Settings: each changes the part's copy only; the scanner sees it at the next SendSettings.
    virtual void SetROI(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) = 0;
    virtual void SetGain(float red, float green, float blue) = 0;
    virtual void SetOffset(float o1, float o2, float o3, float o4) = 0;
    virtual void SetExposureCount(std::uint32_t count) = 0;
    virtual void SetExposureTime(std::uint32_t time) = 0;
    virtual void SetExposureTimeNormalized(double fraction) = 0;
    virtual void SetSettleTime(std::int32_t time) = 0;
    virtual void SetExposureSteps(std::uint32_t steps) = 0;
    virtual void SetExposurePeriod(std::uint32_t period) = 0;
    virtual void SetCombinePixels(std::uint32_t combine) = 0;
    virtual void SetSubtractAmbient(bool subtract) = 0;
    virtual void SetImageReduce(bool reduce) = 0;
    // 2, 3 or 4.
    virtual void SetImageSensorID(std::int32_t id) = 0;
    virtual void SetTransmitRate(std::uint16_t rate) = 0;
    virtual void SetDataRate(std::uint32_t rate) = 0;
    virtual void SetDSPOptions(std::uint8_t options) = 0;
    virtual void SetImagingMode(std::uint32_t mode) = 0;

    // Diagnostic register access: the area camera's registers and the line sensor's front end.
    virtual std::uint8_t ReadSensorRegister(std::uint8_t reg, std::int32_t imagerId) = 0;
    virtual void WriteSensorRegister(std::uint8_t reg, std::uint8_t value, std::int32_t imagerId) = 0;
    virtual std::uint8_t ReadConverterRegister(std::uint32_t reg) = 0;
    virtual void WriteConverterRegister(std::uint32_t reg, std::uint32_t value) = 0;
};
