#include "device/parts/IFan.h"

#include "device/parts/PartCommands.h"
#include "device/parts/Temperature.h"
#include "shared/system/TypeConvert.h"

#include <algorithm>

namespace
{
constexpr const char* kFile = "IFan";
constexpr const char* kSending = "IFan is sending a command to the device";
constexpr std::uint32_t kMinPower = 10;
constexpr std::uint32_t kMaxPower = 100;
constexpr std::uint32_t kFullDrive = 500;
} // namespace

void IFan::SendFan(std::uint16_t drive, std::uint16_t threshold, const std::string& text)
{
    DeviceCommand packet = DeviceCommand::Make(kCmdFan);
    packet.SetU16(kDriveOffset, drive);
    packet.SetU16(kThresholdOffset, threshold);
    SendPartCommand(Monitor(), packet, text, kFile, __LINE__, kSending);
}

void IFan::Spin(std::uint32_t power)
{
    Guarded(kFile, __LINE__, "Error in method Spin()",
            [&]
            {
                power = std::clamp(power, kMinPower, kMaxPower);
                const std::uint16_t drive = ToUSHORT(power * kFullDrive / 100, true);
                SendFan(drive, 0, FormatText("IFan::Spin...power = %d", drive));
            });
}

void IFan::Stop()
{
    Guarded(kFile, __LINE__, "Error in method Stop()",
            [&] { SendFan(0, 0, FormatText("IFan::Spin...power = %d", 0)); });
}

void IFan::AutoManage(bool enable, double temperatureF)
{
    Guarded(kFile, __LINE__, "Error in method Spin()",
            [&]
            {
                const std::uint16_t threshold = enable ? FahrenheitToTenthsKelvin(temperatureF) : 0;
                SendFan(0, threshold, FormatText("IFan::AutoManage = %s", enable ? "TRUE" : "FALSE"));
            });
}
