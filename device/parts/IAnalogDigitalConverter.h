#pragma once

#include "device/parts/IScannerPart.h"

#include <array>
#include <cstdint>

// The analog front end between an imager and its samples: three colour gains and four offsets,
// held here and carried to and from the chip's registers by the subclasses. Offsets outside the
// converter's range are refused: their codes would spill into the sign or the next register.
class ORVELLE_API IAnalogDigitalConverter : public IScannerPart
{
public:
    virtual void SendSettings() = 0;
    virtual float GetMaxGain() { return m_maxGain; }
    virtual float GetGainBitResolution() { return m_gainResolution; }
    virtual void GetCurrentGain(float& red, float& green, float& blue);
    virtual float GetMinOffset() { return m_minOffset; }
    virtual float GetMaxOffset() { return m_maxOffset; }
    virtual float GetOffsetBitResolution() { return m_offsetResolution; }
    virtual void GetCurrentOffset(float& o1, float& o2, float& o3, float& o4);
    virtual std::uint8_t GetCameraRegisterValue(std::uint32_t reg) = 0;
    virtual void SetRegisterValue(std::uint32_t reg, std::uint32_t value) = 0;
    // Green is the master gain (1 to 32), red and blue relative to it (0.34 to 3).
    virtual void SetGain(float red, float green, float blue);
    virtual void SetOffset(float o1, float o2, float o3, float o4);
    virtual void SetImageSensorID(std::int32_t index) { m_sensorIndex = index; }

    std::int32_t GetSensorIndex() const { return m_sensorIndex; }

protected:
    float m_maxGain = 3.0f;
    float m_gainResolution = 0.1f;
    float m_red = 1.0f;
    float m_green = 1.75f;
    float m_blue = 1.0f;
    float m_maxOffset = 1.0f;
    float m_minOffset = -1.0f;
    float m_offsetResolution = 0.001f;
    std::array<float, 4> m_offsets{-0.29f, -0.29f, -0.28f, -0.27f};
    std::int32_t m_sensorIndex = 3;
};
