#pragma once

#include "device/parts/IScannerPart.h"

#include <cstdint>
#include <string>

// The scanner's cooling fan. Every operation sends the fan command without waiting for a reply:
// the drive (5 per percent of power) and, for automatic control, the threshold temperature.
class ORVELLE_API IFan : public IScannerPart
{
public:
    static constexpr std::uint8_t kCmdFan = 0x1E;
    static constexpr std::size_t kDriveOffset = 8;
    static constexpr std::size_t kThresholdOffset = 12;

    // The threshold in degrees Fahrenheit; disabled sends 0.
    virtual void AutoManage(bool enable, double temperatureF);
    // Power in percent, kept within 10 to 100.
    virtual void Spin(std::uint32_t power);
    virtual void Stop();

private:
    void SendFan(std::uint16_t drive, std::uint16_t threshold, const std::string& text);
};
