#include "device/simulator/SimulatedEeprom.h"

#include <mutex>

namespace
{
constexpr std::size_t kPowerSupplyOffset = 144;
constexpr std::size_t kMainboardTempOffset = 156;
constexpr std::uint16_t kNominalSupplies[4] = {5000, 3300, 12000, 1800};
constexpr std::uint16_t kRoomTemperature = 2980;
constexpr std::uint8_t kErased = 0xFF;
} // namespace

struct CSimulatedEeprom::SState
{
    std::mutex lock;
    std::vector<std::uint32_t> configValues;
    bool wrongAddress = false;
};

CSimulatedEeprom::CSimulatedEeprom(CScannerSimulator& scanner, std::uint8_t regionCount)
    : m_state(std::make_shared<SState>()), m_scanner(scanner)
{
    for (std::uint8_t region = 0; region < regionCount; ++region)
    {
        m_scanner.SetMemory(kEepromKind, region, std::vector<std::uint8_t>(kRegionSize, kErased));
    }
    for (std::uint8_t supply = 0; supply < 4; ++supply)
    {
        SetPowerSupply(supply, kNominalSupplies[supply]);
    }
    SetMainboardTemperature(kRoomTemperature);

    const std::weak_ptr<SState> weak = m_state;
    m_scanner.RegisterCommand(kCmdConfig, false,
                              [weak](CScannerSimulator&, const DeviceCommand& command, DeviceCommand&)
                              {
                                  if (std::shared_ptr<SState> state = weak.lock())
                                  {
                                      std::lock_guard<std::mutex> guard(state->lock);
                                      state->configValues.push_back(command.U32(8));
                                  }
                              });
    CScannerSimulator::CommandHandler bulk = m_scanner.GetCommandHandler(DeviceCommand::kBulkTransfer);
    m_scanner.RegisterCommand(
        DeviceCommand::kBulkTransfer, true,
        [weak, bulk](CScannerSimulator& sim, const DeviceCommand& command, DeviceCommand& reply)
        {
            if (bulk)
            {
                bulk(sim, command, reply);
            }
            std::shared_ptr<SState> state = weak.lock();
            if (state && command.U8(DeviceCommand::kBulkKindOffset) == kEepromKind &&
                command.U8(DeviceCommand::kBulkOperationOffset) == DeviceCommand::kBulkRead)
            {
                std::lock_guard<std::mutex> guard(state->lock);
                if (state->wrongAddress)
                {
                    reply.SetU32(DeviceCommand::kBulkAddressOffset,
                                 command.U32(DeviceCommand::kBulkAddressOffset) + 16);
                }
            }
        });
}

std::vector<std::uint8_t> CSimulatedEeprom::Region(std::uint8_t region) const
{
    return m_scanner.GetMemory(kEepromKind, region);
}

std::vector<std::uint32_t> CSimulatedEeprom::ConfigValues() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->configValues;
}

void CSimulatedEeprom::SetPowerSupply(std::uint8_t supply, std::uint16_t millivolts)
{
    m_scanner.SetHeaderWord(kPowerSupplyOffset + 2u * (supply & 3u), millivolts);
}

void CSimulatedEeprom::SetMainboardTemperature(std::uint16_t raw)
{
    m_scanner.SetHeaderWord(kMainboardTempOffset, raw);
}

void CSimulatedEeprom::SetWrongAddressEcho(bool wrong)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->wrongAddress = wrong;
}
