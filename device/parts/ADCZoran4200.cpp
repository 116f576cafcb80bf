#include "device/parts/ADCZoran4200.h"

#include "device/parts/PartCommands.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kFile = "ADCZoran4200";
constexpr const char* kText = "CADCZoran4200::RefreshSettings.";
constexpr const char* kSending = "CADCZoran4200 is sending a command to the device";
constexpr double kMinGain = 0.99;
constexpr double kMaxGain = 3.94;
constexpr double kGainScale = 339.0;
constexpr double kGainBase = 341.0;
constexpr double kOffsetScale = 128.0;
// Offsets 1, 2 and 4 travel; offset 3 stays in memory.
constexpr std::size_t kTransferredOffsets[3] = {0, 1, 3};
} // namespace

float CADCZoran4200::OffsetFromCode(std::uint8_t code)
{
    return static_cast<float>((code - kOffsetScale) / kOffsetScale);
}

std::uint8_t CADCZoran4200::OffsetCode(float offset)
{
    const double code = std::trunc(std::min((static_cast<double>(offset) + 1.0) * kOffsetScale, 255.0));
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(code) & 0xFF);
}

float CADCZoran4200::GainFromCode(std::uint8_t code)
{
    return static_cast<float>(kGainScale / (kGainBase - code));
}

std::uint8_t CADCZoran4200::GainCode(float gain)
{
    return static_cast<std::uint8_t>(
        std::trunc(kGainBase - std::min(kGainScale / static_cast<double>(gain), kGainBase)));
}

void CADCZoran4200::SetGain(float red, float green, float blue)
{
    Guarded(kFile, __LINE__, "Error in method SetGain()",
            [&]
            {
                for (const float gain : {red, green, blue})
                {
                    if (!(gain >= kMinGain && gain <= kMaxGain))
                    {
                        throw NewError<CError>(nullptr, kFile, __LINE__, "%s", "Gain is out of range.");
                    }
                }
                m_red = red;
                m_green = green;
                m_blue = blue;
            });
}

void CADCZoran4200::RefreshSettings()
{
    Guarded(kFile, __LINE__, "Error in method RefreshSettings()",
            [&]
            {
                IDeviceCommandMonitor& monitor = Monitor();
                const auto read = [&](std::uint8_t reg)
                {
                    return ExchangePartCommand(monitor, RegisterPacket(CMD_AFEREGGET, reg, 0), kText, kFile,
                                               __LINE__, kSending)
                        .U8(kValueOffset);
                };
                std::array<std::uint8_t, 3> offsets{};
                std::array<std::uint8_t, 3> gains{};
                for (std::size_t i = 0; i < 3; ++i)
                {
                    offsets[i] = read(kOffsetRegisters[i]);
                }
                for (std::size_t i = 0; i < 3; ++i)
                {
                    gains[i] = read(kGainRegisters[i]);
                }
                for (std::size_t i = 0; i < 3; ++i)
                {
                    m_offsets[kTransferredOffsets[i]] = OffsetFromCode(offsets[i]);
                }
                m_red = GainFromCode(gains[0]);
                m_green = GainFromCode(gains[1]);
                m_blue = GainFromCode(gains[2]);
            });
}

void CADCZoran4200::SendSettings()
{
    Guarded(kFile, __LINE__, "Error in method SendSettings()",
            [&]
            {
                IDeviceCommandMonitor& monitor = Monitor();
                const auto write = [&](std::uint8_t reg, std::uint8_t value) {
                    SendPartCommand(monitor, RegisterPacket(CMD_AFEREGSET, reg, value), kText, kFile,
                                    __LINE__, kSending);
                };
                for (std::size_t i = 0; i < 3; ++i)
                {
                    write(kOffsetRegisters[i], OffsetCode(m_offsets[kTransferredOffsets[i]]));
                }
                const float gains[3] = {m_red, m_green, m_blue};
                for (std::size_t i = 0; i < 3; ++i)
                {
                    write(kGainRegisters[i], GainCode(gains[i]));
                }
                write(kFixedRegister, kFixedValue);
            });
}
