#include "device/parts/ScannerConfig.h"

#include "device/parts/PartCommands.h"
#include "device/parts/Temperature.h"

namespace
{
constexpr const char* kFile = "ScannerConfig";
} // namespace

double CScannerConfig::GetPowerSupplyVoltage(std::uint32_t supply)
{
    return Guarded(kFile, __LINE__, "Error executing CScannerConfig::GetPowerSupplyValtage()",
                   [&]
                   {
                       CRefPtr<IScanlineHeader> header = PollPartStatus(Monitor());
                       switch (supply)
                       {
                       case 0:
                           return header->GetPowerSupply0Volts();
                       case 1:
                           return header->GetPowerSupply1Volts();
                       case 2:
                           return header->GetPowerSupply2Volts();
                       case 3:
                           return header->GetPowerSupply3Volts();
                       default:
                           throw NewError<CError>(
                               nullptr, kFile, __LINE__, "%s",
                               "Unknown powersupply ID passed to CScannerConfig::GetPowerSupplyVoltage()");
                       }
                   });
}

double CScannerConfig::GetMainboardTempK()
{
    return PollPartStatus(Monitor())->GetMainboardTempC() + kKelvinAtZeroCelsius;
}

void CScannerConfig::SendConfig(std::uint32_t value, const char* text, const char* method, int line)
{
    Guarded(kFile, line, method,
            [&]
            {
                DeviceCommand packet = DeviceCommand::Make(kCmdConfig);
                packet.SetU32(kValueOffset, value);
                Monitor().SendCommand(packet, text);
            });
}

void CScannerConfig::EnableScannerWDT()
{
    SendConfig(kWatchdogEnable, "CScannerConfig::> Enabling Scanner WDT",
               "Error in CScannerConfig::EnableScannerWDT()", __LINE__);
}

void CScannerConfig::ServiceScannerWDT()
{
    SendConfig(kWatchdogService, "CScannerConfig::> Servicing Scanner WDT",
               "Error in CScannerConfig::ServiceScannerWDT()", __LINE__);
}

void CScannerConfig::SetScannerLogo(std::uint8_t logo)
{
    SendConfig(logo, "CScannerConfig::> Set Scanner Logo", "Error in CScannerConfig::SetScannerLogo()",
               __LINE__);
}

void CScannerConfig::EnableScannerUpdateLB()
{
    SendConfig(kUpdateLightBar, "CScannerConfig::> Enable Scanner Update LB",
               "Error in CScannerConfig::EnableScannerUpdateLB()", __LINE__);
}

void CScannerConfig::EnableScannerUpdateTT()
{
    SendConfig(kUpdateTurntable, "CScannerConfig::> Enable Scanner Update TT",
               "Error in CScannerConfig::EnableScannerUpdateTT()", __LINE__);
}
