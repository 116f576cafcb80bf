#pragma once

#include "device/parts/IScannerPart.h"

#include <cstdint>

// One light of the scanner: the diffuse lights here, the laser arrays in the subclasses. An
// intensity is recorded only once the scanner has taken it, and the light counts as on while the
// last intensity it took is not 0, so that TurnOffLight switches it off.
class ORVELLE_API ILightSource : public IScannerPart
{
public:
    static constexpr std::uint8_t kCmdDiffuseLight = 0x1F;
    static constexpr std::uint32_t kDefaultMaxRawIntensity = 2500;

    virtual void TurnOffLight();
    virtual std::uint32_t GetRawIntensity(std::uint32_t source);
    virtual bool IsLightOn();
    virtual std::uint32_t GetMaxRawIntensity();
    virtual std::uint32_t GetRawIntensityLimit();
    virtual double GetReadingMilli() = 0;
    virtual double GetReading() = 0;
    virtual double GetAuxReading() = 0;
    // The source appears in the command log only.
    virtual void SetRawIntensity(std::uint32_t intensity, std::int32_t source);

protected:
    // Refuses an intensity above the maximum with the light's message.
    void CheckIntensity(std::uint32_t intensity, const char* file, int line);
    void SetMaxRawIntensity(std::uint32_t maximum) { m_maxRawIntensity = maximum; }
    // The light is on while the intensity it last took is not 0.
    void SetLightOn(bool on) { m_lightOn = on; }
    template <class Intensities> static bool AnyOn(const Intensities& intensities)
    {
        for (const auto intensity : intensities)
        {
            if (intensity != 0)
            {
                return true;
            }
        }
        return false;
    }

private:
    std::uint32_t m_maxRawIntensity = kDefaultMaxRawIntensity;
    bool m_lightOn = false;
    std::uint32_t m_rawIntensity = 0;
};
