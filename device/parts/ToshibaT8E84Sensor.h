#pragma once

#include "device/parts/ImageSensor.h"

// The trilinear line sensor (sensor ID 2): its rows run along the scanner's y axis, so its
// IMAGER_SET and IMAGER_GET carry the axes exchanged. It has no camera registers.
class ORVELLE_API CToshibaT8E84Sensor : public CImageSensor
{
public:
    CToshibaT8E84Sensor();

    void RefreshSettings() override;
    void Start(const CRefPtr<IImageDataListener>& listener) override;
    void SendSettings() override;
    std::uint8_t GetCameraRegisterValue(std::uint8_t reg, std::uint32_t sensorIndex) override;
    void SetCameraRegisterValue(std::uint8_t reg, std::uint8_t value, std::uint32_t sensorIndex) override;
    void GetDefaultROI(std::int32_t& x1, std::int32_t& y1, std::int32_t& x2, std::int32_t& y2) override;
    // Any region is stored as it is.
    void SetROI(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override;
};
