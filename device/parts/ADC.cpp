#include "device/parts/ADC.h"

#include "device/parts/PartCommands.h"
#include "shared/system/TypeConvert.h"

namespace
{
constexpr const char* kFile = "ADC";
constexpr const char* kText = "CADC::> Updating AFE register settings.";
constexpr const char* kSending = "CADC is sending a command to the device";
} // namespace

DeviceCommand CADC::RegisterPacket(std::uint8_t code, std::uint32_t reg, std::uint32_t value)
{
    DeviceCommand packet = DeviceCommand::Make(code);
    packet.SetU8(kRegisterOffset, ToBYTE(static_cast<double>(reg), true));
    packet.SetU8(kValueOffset, ToBYTE(static_cast<double>(value), true));
    return packet;
}

void CADC::RefreshSettings()
{
    throw NewError<CError>(nullptr, kFile, __LINE__, "%s", "This RefreshSettings() call is not valid.");
}

void CADC::SendSettings()
{
    throw NewError<CError>(nullptr, kFile, __LINE__, "%s", "This SendSettings() call is not valid.");
}

std::uint8_t CADC::GetCameraRegisterValue(std::uint32_t reg)
{
    return Guarded(
        kFile, __LINE__, "Executing CADC::GetCameraRegisterValue()",
        [&]
        {
            const DeviceCommand packet = RegisterPacket(CMD_AFEREGGET, reg, 0);
            return ExchangePartCommand(Monitor(), packet, kText, kFile, __LINE__, kSending).U8(kValueOffset);
        });
}

void CADC::SetRegisterValue(std::uint32_t reg, std::uint32_t value)
{
    Guarded(kFile, __LINE__, "Executing ADC::SetRegisterValue()",
            [&]
            {
                const DeviceCommand packet = RegisterPacket(CMD_AFEREGSET, reg, value);
                SendPartCommand(Monitor(), packet, kText, kFile, __LINE__, kSending);
            });
}
