#pragma once

#include "device/IImageDataListener.h"
#include "device/parts/IScannerPart.h"

#include <array>
#include <cstdint>

// One imager of the scanner: its geometry, exposure and read-out settings. The setters change only
// memory; SendSettings and Start carry the settings to the scanner.
class ORVELLE_API IImageSensor : public IScannerPart
{
public:
    static constexpr std::uint8_t kCmdImagerGet = 0x19;
    static constexpr std::uint8_t kCmdImagerSet = 0x1A;
    static constexpr std::uint8_t kCmdImagerRun = 0x1B;
    static constexpr std::uint8_t CMD_AREACAMREGGET = 0x32;
    static constexpr std::uint8_t CMD_AREACAMREGSET = 0x33;

    // Run modes.
    static constexpr std::uint16_t k3DContinuous = 0x0DDD;
    static constexpr std::uint16_t k3DIncremental = 0xDDD1;
    static constexpr std::uint16_t k2D = 0x00DD;
    static constexpr std::uint16_t kFiniteExposures = 0xDD1D;
    static constexpr std::uint16_t kFiniteExposures2D = 0xDD2D;

    virtual void Start(const CRefPtr<IImageDataListener>& listener) = 0;
    virtual void Stop() = 0;
    virtual void WaitForImagingCompletion(std::uint32_t argument);
    virtual void SendSettings() = 0;
    virtual std::uint8_t GetCameraRegisterValue(std::uint8_t reg, std::uint32_t sensorIndex) = 0;
    virtual void SetCameraRegisterValue(std::uint8_t reg, std::uint8_t value, std::uint32_t sensorIndex) = 0;
    virtual std::uint32_t GetMaxY() { return m_maxY; }
    virtual std::uint32_t GetMaxX() { return m_maxX; }
    virtual void GetDefaultROI(std::int32_t& x1, std::int32_t& y1, std::int32_t& x2, std::int32_t& y2) = 0;
    virtual std::uint16_t GetColorChannelCount() { return m_channelCount; }
    virtual double GetPhysicalPixelSize() { return m_pixelSize; }
    virtual double GetPhysicalChannelSeparation() { return m_channelSeparation; }
    virtual std::uint16_t GetExpectedNoise() { return m_expectedNoise; }
    virtual std::uint16_t GetMinimumExposureTime() { return m_minExposure; }
    virtual std::uint16_t GetMaximumExposureTime() { return m_maxExposure; }
    virtual std::uint32_t GetExposureCount() { return m_exposureCount; }
    virtual std::uint32_t GetExposureTime() { return m_exposureTime; }
    virtual std::uint32_t GetExposurePeriod() { return m_exposurePeriod; }
    virtual std::uint32_t GetSecondaryExposure() { return m_secondaryExposure; }
    virtual std::uint32_t GetExposureSteps() { return m_exposureSteps; }
    virtual std::uint8_t GetCombinePixels() { return m_combinePixels; }
    virtual bool GetSubtractAmbient() { return m_subtractAmbient; }
    virtual std::uint8_t GetImagingOptions() { return m_imagingOptions; }
    virtual std::uint16_t GetMaxSampleValue() { return m_maxSampleValue; }
    virtual std::uint16_t GetSaturationLevel() { return m_saturationLevel; }
    virtual std::int16_t GetRedChannelIndex() { return m_redIndex; }
    virtual std::int16_t GetGreenChannelIndex() { return m_greenIndex; }
    virtual std::int16_t GetBlueChannelIndex() { return m_blueIndex; }
    virtual std::uint8_t BitsPerSample() { return m_bitsPerSample; }
    virtual std::uint8_t GetImageSensorID() { return m_sensorId; }
    virtual std::uint8_t GetImagingMode() { return m_imagingMode; }
    virtual std::uint16_t GetTransmitRate() { return m_transmitRate; }
    virtual std::uint32_t GetDataRate() { return m_dataRate; }
    virtual void SetImagingMode(std::uint8_t mode) { m_imagingMode = mode; }
    virtual void SetRunMode(std::uint16_t mode) { m_runMode = mode; }
    // Even coordinates within the sensor; in imaging mode 1 the rows are multiples of 4 as well.
    virtual void SetROI(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
    virtual void SetExposureCount(std::uint32_t count) { m_exposureCount = count; }
    // Kept within the minimum and maximum exposure time.
    virtual void SetExposureTime(std::uint32_t time);
    virtual void SetSecondaryExposure(std::uint32_t value) { m_secondaryExposure = value; }
    virtual void SetExposureSteps(std::uint32_t steps) { m_exposureSteps = steps; }
    virtual void SetExposurePeriod(std::uint32_t period) { m_exposurePeriod = period; }
    virtual void SetCombinePixels(std::uint8_t combine) { m_combinePixels = combine; }
    virtual void SetImagingOptions(std::uint8_t options) { m_imagingOptions = options; }
    virtual void SetRedChannelIndex(std::int16_t index) { m_redIndex = index; }
    virtual void SetGreenChannelIndex(std::int16_t index) { m_greenIndex = index; }
    virtual void SetBlueChannelIndex(std::int16_t index) { m_blueIndex = index; }
    // The low byte is the sensor ID, the whole value the sensor index.
    virtual void SetImageSensorID(std::uint32_t value);
    virtual void SetImageReduce(bool reduce);
    virtual void SetTransmitRate(std::uint16_t ms) { m_transmitRate = ms; }
    virtual void SetDataRate(std::uint32_t rate) { m_dataRate = rate; }
    virtual void SetDSPOptions(std::uint8_t options) { m_dspOptions = options; }

    void GetROI(std::int32_t& x1, std::int32_t& y1, std::int32_t& x2, std::int32_t& y2) const;
    std::uint16_t GetRunMode() const { return m_runMode; }
    std::uint8_t GetDSPOptions() const { return m_dspOptions; }
    std::uint32_t GetSensorIndex() const { return m_sensorIndex; }
    static const char* RunModeName(std::uint16_t mode);

protected:
    std::uint16_t m_maxY = 5340;
    std::uint16_t m_maxX = 1;
    std::int32_t m_x1 = 0;
    std::int32_t m_y1 = 0;
    std::int32_t m_x2 = 1;
    std::int32_t m_y2 = 5340;
    std::uint16_t m_channelCount = 3;
    double m_pixelSize = 7.0;
    double m_channelSeparation = 140.0;
    std::uint16_t m_expectedNoise = 0;
    std::uint16_t m_minExposure = 3;
    std::uint16_t m_maxExposure = 250;
    std::uint32_t m_exposureCount = 0;
    std::uint32_t m_exposureTime = 50;
    std::uint32_t m_exposureSteps = 0;
    std::uint32_t m_exposurePeriod = 56;
    std::uint32_t m_secondaryExposure = 0;
    std::uint8_t m_combinePixels = 0;
    bool m_subtractAmbient = false;
    std::uint8_t m_imagingOptions = 0;
    std::uint16_t m_maxSampleValue = 65535;
    std::uint16_t m_saturationLevel = 58982;
    std::int16_t m_redIndex = 0;
    std::int16_t m_greenIndex = 1;
    std::int16_t m_blueIndex = 2;
    std::uint8_t m_bitsPerSample = 16;
    std::uint16_t m_runMode = 32;
    std::uint8_t m_sensorId = 0;
    std::uint8_t m_dspOptions = 0;
    std::uint16_t m_transmitRate = 0;
    std::uint32_t m_dataRate = 0;
    std::uint8_t m_imagingMode = 1;
    std::uint32_t m_sensorIndex = 3;
    // Read from the scanner and written back as they came; the second travels negated.
    std::array<std::uint16_t, 3> m_firstTriple{};
    std::array<std::uint16_t, 3> m_secondTriple{};
};
