#include "device/parts/AOET_LS0195_Heated.h"

#include "device/parts/PartCommands.h"
#include "device/parts/Temperature.h"
#include "shared/system/IDebugOutput.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/TypeConvert.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
constexpr const char* kFile = "AOET_LS0195_Heated";
constexpr std::size_t kLensSelectOffset = 8;
constexpr std::size_t kTargetOffset = 12;
constexpr std::size_t kSecondOffset = 14;
constexpr std::size_t kParamNOffset = 20;
constexpr std::size_t kParamAOffset = 22;
constexpr std::size_t kParamBOffset = 24;

std::int16_t ToSHORT(double value)
{
    if (!(value >= -32768.0 && value <= 32767.0))
    {
        throw NewError<CTypeRangeError>(nullptr, kFile, __LINE__, "Range error converting (%8.2f) to SHORT.",
                                        value);
    }
    return static_cast<std::int16_t>(std::trunc(value));
}
} // namespace

CAOET_LS0195_Heated::CAOET_LS0195_Heated(double nominalInches) : CAOET_LS0195(nominalInches)
{
}

bool CAOET_LS0195_Heated::HasLensHeater()
{
    return true;
}

double CAOET_LS0195_Heated::GetLensTempC()
{
    CRefPtr<IScanlineHeader> header = PollPartStatus(Monitor());
    return IsNearLens() ? header->GetNearLensTempC() : header->GetFarLensTempC();
}

std::uint32_t CAOET_LS0195_Heated::GetLensHeaterStatus()
{
    CRefPtr<IScanlineHeader> header = PollPartStatus(Monitor());
    // Status byte A is the near lens's heater, B the far lens's.
    return IsNearLens() ? header->GetStatusByteA() : header->GetStatusByteB();
}

void CAOET_LS0195_Heated::SetLensHeaterTemps(double targetC, double secondC)
{
    m_targetC = targetC;
    m_secondC = secondC;
}

void CAOET_LS0195_Heated::SetLensHeaterParams(double a, double b, std::int32_t n)
{
    m_a = a;
    m_b = b;
    m_n = n;
}

void CAOET_LS0195_Heated::GetLensHeaterTemps(double& targetC, double& secondC)
{
    targetC = m_targetC;
    secondC = m_secondC;
}

void CAOET_LS0195_Heated::GetLensHeaterParams(double& a, double& b, std::int32_t& n)
{
    a = m_a;
    b = m_b;
    n = m_n;
}

void CAOET_LS0195_Heated::SetLensHeaterTargetTempC(bool heaterOn)
{
    Guarded(kFile, __LINE__, "Error executing CAOET_LS0195_Heated::SetLensHeaterTargetTempC()",
            [&]
            {
                DeviceCommand packet = DeviceCommand::Make(kCmdLensHeater);
                packet.SetU8(kLensSelectOffset, IsNearLens() ? 0 : 1);
                packet.SetU16(kTargetOffset, CelsiusToTenthsKelvin(heaterOn ? m_targetC : 0.0));
                packet.SetU16(kSecondOffset, CelsiusToTenthsKelvin(heaterOn ? m_secondC : 0.0));
                // A negative N is as far out of the unsigned range as one above it.
                packet.SetU16(kParamNOffset, m_n < 0 ? ToUSHORT(0xFFFFFFFFu, true)
                                                     : ToUSHORT(static_cast<std::uint32_t>(m_n), true));
                packet.SetU16(kParamAOffset, static_cast<std::uint16_t>(ToSHORT(m_a * 10.0)));
                packet.SetU16(kParamBOffset, static_cast<std::uint16_t>(ToSHORT(m_b * 10.0)));
                SendPartCommand(Monitor(), packet, "CAOET_LS0195_Heated::SetLensHeaterTargetTempC", kFile,
                                __LINE__, "CAOET_LS0195_Heated is sending a command to the device");
            });
}

bool CAOET_LS0195_Heated::WaitForTemp(std::uint32_t maximumWaitMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto waited = [&]
    { return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(); };
    std::uint32_t status = GetLensHeaterStatus();
    double temperatureC = GetLensTempC();
    // Measured on the clock, so the status polls count towards the wait too.
    while ((status & kTemperatureReached) == 0 && waited() < maximumWaitMs)
    {
        const auto left = static_cast<std::uint32_t>(maximumWaitMs - waited());
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::clamp<std::uint32_t>(m_waitStepMs, 1, left)));
        status = GetLensHeaterStatus();
        temperatureC = GetLensTempC();
    }
    if (CRefPtr<IDebugOutput> output = SystemGetDebugOutput())
    {
        output->RecordComment(kFile,
                              "WaitForTemp exited with lens temp at %4.1f after a wait of %d seconds.\n",
                              temperatureC * 1.8 + 32.0, static_cast<std::int32_t>(waited() / 1000));
    }
    return (status & kTemperatureReached) != 0;
}
