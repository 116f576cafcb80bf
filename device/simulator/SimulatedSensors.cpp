#include "device/simulator/SimulatedSensors.h"

#include <array>
#include <map>
#include <mutex>

namespace
{
constexpr std::size_t kSensorIdOffset = 40;
// IMAGER_GET's own answer (the imager's busy bits) lies beyond the settings.
constexpr std::size_t kSettingsEnd = 42;
constexpr std::size_t kPairCount = 6;
constexpr std::size_t kSensorIndexOffset = 20;
constexpr std::uint8_t kUnused = 0xFF;
constexpr std::size_t kAfeRegisterOffset = 8;
constexpr std::size_t kAfeValueOffset = 9;
} // namespace

struct CSimulatedSensors::SState
{
    std::mutex lock;
    std::map<std::uint8_t, DeviceCommand> settings;
    std::map<std::uint8_t, std::array<std::uint8_t, 256>> registers;
    std::array<std::uint8_t, 256> afeRegisters{};
    bool refuse = false;
};

CSimulatedSensors::CSimulatedSensors(CScannerSimulator& scanner) : m_state(std::make_shared<SState>())
{
    const std::weak_ptr<SState> weak = m_state;
    // Runs a command on the state under its lock, unless replies are refused.
    const auto served = [weak](auto serve) -> CScannerSimulator::CommandHandler
    {
        return [weak, serve](CScannerSimulator&, const DeviceCommand& command, DeviceCommand& reply)
        {
            std::shared_ptr<SState> state = weak.lock();
            if (!state)
            {
                return;
            }
            std::lock_guard<std::mutex> guard(state->lock);
            if (state->refuse)
            {
                reply.SetU8(DeviceCommand::kInfoOffset, CScannerSimulator::kInfoBadParameter);
                return;
            }
            serve(*state, command, reply);
        };
    };
    const CScannerSimulator::CommandHandler settings = served(
        [](SState& state, const DeviceCommand& command, DeviceCommand& reply)
        {
            const auto found = state.settings.find(command.U8(kSensorIdOffset));
            if (found != state.settings.end())
            {
                for (std::size_t i = DeviceCommand::kParamsOffset; i < kSettingsEnd; ++i)
                {
                    reply.SetU8(i, found->second.U8(i));
                }
            }
        });
    const CScannerSimulator::CommandHandler status = scanner.GetCommandHandler(kCmdImagerGet);
    scanner.RegisterCommand(
        kCmdImagerGet, true,
        [status, settings](CScannerSimulator& sim, const DeviceCommand& command, DeviceCommand& reply)
        {
            if (status)
            {
                status(sim, command, reply);
            }
            settings(sim, command, reply);
        });
    scanner.RegisterCommand(kCmdImagerSet, false,
                            [weak](CScannerSimulator&, const DeviceCommand& command, DeviceCommand&)
                            {
                                if (std::shared_ptr<SState> state = weak.lock())
                                {
                                    std::lock_guard<std::mutex> guard(state->lock);
                                    state->settings[command.U8(kSensorIdOffset)] = command;
                                }
                            });
    const auto registers = served(
        [](SState& state, const DeviceCommand& command, DeviceCommand& reply)
        {
            auto& bank = state.registers[command.U8(kSensorIndexOffset)];
            for (std::size_t i = 0; i < kPairCount; ++i)
            {
                const std::size_t value = DeviceCommand::kParamsOffset + 2 * i;
                const std::uint8_t address = command.U8(value + 1);
                if (address == kUnused)
                {
                    continue;
                }
                if (command.Type() == CMD_AREACAMREGSET)
                {
                    bank[address] = command.U8(value);
                }
                else
                {
                    reply.SetU8(value, bank[address]);
                }
            }
        });
    scanner.RegisterCommand(CMD_AREACAMREGGET, true, registers);
    const auto afe = served(
        [](SState& state, const DeviceCommand& command, DeviceCommand& reply)
        {
            std::uint8_t& value = state.afeRegisters[command.U8(kAfeRegisterOffset)];
            if (command.Type() == CMD_AFEREGSET)
            {
                value = command.U8(kAfeValueOffset);
            }
            reply.SetU8(kAfeValueOffset, value);
        });
    scanner.RegisterCommand(CMD_AFEREGGET, true, afe);
    scanner.RegisterCommand(CMD_AFEREGSET, false, afe);
    scanner.RegisterCommand(CMD_AREACAMREGSET, false, registers);
}

std::uint8_t CSimulatedSensors::Register(std::uint8_t sensorIndex, std::uint8_t reg) const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->registers[sensorIndex][reg];
}

void CSimulatedSensors::SetRegister(std::uint8_t sensorIndex, std::uint8_t reg, std::uint8_t value)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->registers[sensorIndex][reg] = value;
}

std::uint8_t CSimulatedSensors::AfeRegister(std::uint8_t reg) const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->afeRegisters[reg];
}

void CSimulatedSensors::SetAfeRegister(std::uint8_t reg, std::uint8_t value)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->afeRegisters[reg] = value;
}

void CSimulatedSensors::SetImagerSettings(std::uint8_t sensorId, const DeviceCommand& settings)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->settings[sensorId] = settings;
}

void CSimulatedSensors::SetRefuseReplies(bool refuse)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->refuse = refuse;
}
