#include "device/simulator/SimulatedLights.h"

#include <mutex>

namespace
{
constexpr std::size_t kReadingBOffset = 130;
constexpr std::size_t kReadingAOffset = 154;
constexpr std::size_t kNearLensTempOffset = 136;
// The near lens's heater status is byte 114, the far lens's byte 115.
constexpr std::size_t kHeaterStatusOffset = 114;
constexpr std::uint16_t kRoomTemperature = 2980;
constexpr std::uint16_t kHeaterOff = 2731;
constexpr std::uint8_t kHeating = 0x01;
constexpr std::uint8_t kReached = 0x04;
} // namespace

struct CSimulatedLights::SState
{
    std::mutex lock;
    std::uint16_t fanDrive = 0;
    std::uint16_t fanThreshold = 0;
    std::uint16_t diffuseIntensity = 0;
    std::uint16_t lensTemperature[2] = {kRoomTemperature, kRoomTemperature};
    std::uint8_t heaterStatus[2] = {0, 0};
    bool neverReachesTarget = false;
};

CSimulatedLights::CSimulatedLights(CScannerSimulator& scanner)
    : m_state(std::make_shared<SState>()), m_scanner(scanner)
{
    const std::weak_ptr<SState> weak = m_state;
    for (std::uint8_t code : {kCmdLensHeater, kCmdFan, kCmdDiffuseLight})
    {
        m_scanner.RegisterCommand(code, false,
                                  [weak](CScannerSimulator& sim, const DeviceCommand& command, DeviceCommand&)
                                  {
                                      if (std::shared_ptr<SState> state = weak.lock())
                                      {
                                          Handle(*state, sim, command);
                                      }
                                  });
    }
    PublishLens(*m_state, m_scanner, 0);
    PublishLens(*m_state, m_scanner, 1);
}

void CSimulatedLights::Handle(SState& state, CScannerSimulator& scanner, const DeviceCommand& command)
{
    std::uint8_t lens = 2;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        switch (command.Type())
        {
        case kCmdFan:
            state.fanDrive = command.U16(8);
            state.fanThreshold = command.U16(12);
            break;
        case kCmdDiffuseLight:
            state.diffuseIntensity = command.U16(8);
            break;
        case kCmdLensHeater:
        {
            lens = command.U8(8) != 0 ? 1 : 0;
            const std::uint16_t target = command.U16(12);
            const bool on = target > kHeaterOff;
            const bool reached = on && !state.neverReachesTarget;
            state.heaterStatus[lens] =
                static_cast<std::uint8_t>((on ? kHeating : 0) | (reached ? kReached : 0));
            if (reached)
            {
                state.lensTemperature[lens] = target;
            }
            break;
        }
        default:
            break;
        }
    }
    if (lens < 2)
    {
        PublishLens(state, scanner, lens);
    }
}

void CSimulatedLights::PublishLens(SState& state, CScannerSimulator& scanner, std::uint8_t lens)
{
    std::uint16_t temperature = 0;
    std::uint16_t statusWord = 0;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        temperature = state.lensTemperature[lens];
        statusWord = static_cast<std::uint16_t>(state.heaterStatus[0] | (state.heaterStatus[1] << 8));
    }
    scanner.SetHeaderWord(kNearLensTempOffset + 2u * lens, temperature);
    scanner.SetHeaderWord(kHeaterStatusOffset, statusWord);
}

std::uint16_t CSimulatedLights::FanDrive() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->fanDrive;
}

std::uint16_t CSimulatedLights::FanThreshold() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->fanThreshold;
}

std::uint16_t CSimulatedLights::DiffuseIntensity() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->diffuseIntensity;
}

void CSimulatedLights::SetDiffuseReadings(std::uint16_t readingA, std::uint16_t readingB)
{
    m_scanner.SetHeaderWord(kReadingAOffset, readingA);
    m_scanner.SetHeaderWord(kReadingBOffset, readingB);
}

void CSimulatedLights::SetLensTemperature(std::uint8_t lens, std::uint16_t raw)
{
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->lensTemperature[lens & 1] = raw;
    }
    PublishLens(*m_state, m_scanner, lens & 1);
}

void CSimulatedLights::SetHeaterStatus(std::uint8_t lens, std::uint8_t status)
{
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->heaterStatus[lens & 1] = status;
    }
    PublishLens(*m_state, m_scanner, lens & 1);
}

void CSimulatedLights::SetHeaterNeverReachesTarget(bool never)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->neverReachesTarget = never;
}
