#include "device/controllers/PicLaserArrayController.h"

#include "device/parts/PartGuard.h"
#include "shared/system/ISystemDashboard.h"
#include "shared/system/LocalLock.h"
#include "shared/system/SystemHelpers.h"

#include <thread>
#include <vector>

namespace
{
constexpr const char* kFile = "PicLaserArrayController";
constexpr float kMilliampsPerCurrentStep = 0.2353f;
constexpr float kMilliampsPerPhotoDiodeStep = 0.0035f;
constexpr float kLowestGoodCurrent = 20.0f;
constexpr float kHighestGoodCurrent = 30.0f;

// The physical lasers behind a laser number in the near (0) and far (1) depth range; the third
// range addresses the lasers by their own numbers.
const std::vector<std::uint8_t>& PhysicalLasers(std::int32_t range, std::int32_t laser)
{
    static const std::vector<std::uint8_t> kNone;
    static const std::vector<std::uint8_t> kTable[2][6] = {
        {{1}, {0, 2, 3}, {0}, {}, {2}, {3}},
        {{5}, {4, 6, 7}, {4}, {}, {6}, {7}},
    };
    if ((range != 0 && range != 1) || laser < 0 || laser > 5)
    {
        return kNone;
    }
    return kTable[range][laser];
}

const char* ErrorStateName(std::int32_t state)
{
    switch (state)
    {
    case CPicLaserArrayController::kOverCurrent:
        return "OverCurrent";
    case CPicLaserArrayController::kOverTemperature:
        return "OverTemp";
    default:
        return "unknown";
    }
}
} // namespace

CPicLaserArrayController::CPicLaserArrayController(std::uint32_t revision,
                                                   const CRefPtr<IDeviceCommandMonitor>& monitor)
    : CLaserArrayController(revision, monitor)
{
    SetLaserCount(kLaserCount);
    SetDepthRange(2);
}

std::uint8_t CPicLaserArrayController::RunLasers(float* averageCurrent)
{
    {
        CLocalLock lock(Lock());
        for (std::int32_t laser = 0; laser < kLaserCount; ++laser)
        {
            SetNormalizedIntensity(laser, 1.0f);
        }
    }
    std::uint8_t errors = 0;
    try
    {
        // Other callers may use the controller while the lasers warm up.
        std::this_thread::sleep_for(m_warmUpTime);
        CLocalLock lock(Lock());
        if (averageCurrent)
        {
            float sum = 0.0f;
            for (std::uint8_t laser = 0; laser < kLaserCount; ++laser)
            {
                sum += GetLaserCurrent(0, laser);
            }
            *averageCurrent = sum * 0.125f;
        }
        errors = GetErrorCount();
    }
    catch (...)
    {
        try
        {
            CLocalLock lock(Lock());
            for (std::int32_t laser = 0; laser < kLaserCount; ++laser)
            {
                SetNormalizedIntensity(laser, 0.0f);
            }
        }
        catch (...)
        {
            DiscardCurrentError();
        }
        throw;
    }
    CLocalLock lock(Lock());
    for (std::int32_t laser = 0; laser < kLaserCount; ++laser)
    {
        SetNormalizedIntensity(laser, 0.0f);
    }
    return errors;
}

void CPicLaserArrayController::BasicTest(TestReport&)
{
    Guarded(kFile, __LINE__, "Error in method CPicLaserArrayController::BasicTest()",
            [&]
            {
                if (RunLasers(nullptr) != 0)
                {
                    throw NewError<CError>(nullptr, kFile, __LINE__, "Basic laser error.");
                }
            });
}

void CPicLaserArrayController::ExpandedTest(std::int32_t, TestReport& report)
{
    Guarded(
        kFile, __LINE__, "Error in method CPicLaserArrayController::ExpandedTest()",
        [&]
        {
            float average = 0.0f;
            const std::uint8_t errors = RunLasers(&average);
            report.SetValue(average);
            report.SetUnits("mA");
            if (errors != 0)
            {
                report.SetPassed(false);
                report.SetResult("Laser controller has failed extended test! One or more lasers failed to "
                                 "start properly");
            }
            else if (average > kLowestGoodCurrent && average < kHighestGoodCurrent)
            {
                report.SetPassed(true);
                report.SetResult("Laser controller has passed the extended test.");
            }
            else
            {
                report.SetPassed(false);
                report.SetResult("Laser controller has failed the extended test. Average drive current is "
                                 "out of range.");
            }
        });
}

std::uint8_t CPicLaserArrayController::GetLaserCount(std::uint8_t bank)
{
    return Guarded(kFile, __LINE__, "Error in method GetLaserCount()",
                   [&]
                   {
                       CLocalLock lock(Lock());
                       return Part().GetLaserCount(bank);
                   });
}

std::int32_t CPicLaserArrayController::GetTotalLaserCount()
{
    return kLaserCount;
}

std::int32_t CPicLaserArrayController::GetRawIntensity(std::int32_t laser)
{
    return Guarded(kFile, __LINE__, "Error in method GetRawIntensity()",
                   [&]
                   {
                       CLocalLock lock(Lock());
                       return static_cast<std::int32_t>(
                           Part().GetRawIntensity(static_cast<std::uint32_t>(laser)));
                   });
}

std::uint8_t CPicLaserArrayController::GetBankCount()
{
    return Guarded(kFile, __LINE__, "Error in method GetBankCount()",
                   [&]
                   {
                       CLocalLock lock(Lock());
                       return Part().GetBankCount();
                   });
}

float CPicLaserArrayController::GetPhotoDiodeCurrent(std::uint8_t bank, std::uint8_t laser)
{
    return Guarded(kFile, __LINE__, "Error in method GetLaserIntensity()",
                   [&]
                   {
                       CLocalLock lock(Lock());
                       return static_cast<float>(Part().GetLaserIntensity(bank, laser)) *
                              kMilliampsPerPhotoDiodeStep;
                   });
}

float CPicLaserArrayController::GetLaserCurrent(std::uint8_t bank, std::uint8_t laser)
{
    return Guarded(kFile, __LINE__, "Error in method GetLaserCurrent()",
                   [&]
                   {
                       CLocalLock lock(Lock());
                       CLaserSource& part = Part();
                       // A board that never has a reading must not hold the caller for ever.
                       for (std::uint32_t attempt = 0; attempt < kCurrentReadLimit; ++attempt)
                       {
                           const std::uint8_t raw = part.GetLaserCurrent(bank, laser);
                           if (raw != kCurrentNotReady)
                           {
                               return static_cast<float>(raw) * kMilliampsPerCurrentStep;
                           }
                           std::this_thread::sleep_for(kCurrentReadPause);
                       }
                       throw NewError<CError>(nullptr, kFile, __LINE__,
                                              "No current reading from laser #%d of bank %d after %u tries.",
                                              laser, bank, kCurrentReadLimit);
                   });
}

float CPicLaserArrayController::GetLaserTempF(std::uint8_t bank, std::uint8_t laser)
{
    return Guarded(kFile, __LINE__, "Error in method GetLaserTempF()",
                   [&]
                   {
                       CLocalLock lock(Lock());
                       return GetLaserTempC(bank, laser) * 1.8f + 32.0f;
                   });
}

float CPicLaserArrayController::GetLaserTempC(std::uint8_t bank, std::uint8_t laser)
{
    return Guarded(kFile, __LINE__, "Error in method GetLaserTempC()",
                   [&]
                   {
                       CLocalLock lock(Lock());
                       return Part().GetLaserTempC(bank, laser);
                   });
}

float CPicLaserArrayController::GetLaserTempK(std::uint8_t bank, std::uint8_t laser)
{
    return Guarded(kFile, __LINE__, "Error in method GetLaserTempK()",
                   [&]
                   {
                       CLocalLock lock(Lock());
                       return Part().GetLaserTempC(bank, laser) + 273.15f;
                   });
}

std::uint8_t CPicLaserArrayController::GetErrorCount()
{
    return Guarded(kFile, __LINE__, "Error in method GetErrorCount()",
                   [&]
                   {
                       CLocalLock lock(Lock());
                       return Part().GetErrorCount();
                   });
}

void CPicLaserArrayController::GetError(std::uint8_t& code, std::uint8_t& laser, std::uint8_t& kind)
{
    Guarded(kFile, __LINE__, "Error in method GetError()",
            [&]
            {
                CLocalLock lock(Lock());
                Part().GetError(code, laser, kind);
            });
}

void CPicLaserArrayController::MarkRangeGood()
{
    // The dashboard only shows the state; it never fails the check.
    try
    {
        const CRefPtr<IRefIdentifiable> object =
            SystemGetObject(ISystemDashboard::kId, ISystemDashboard::kName);
        if (auto* dashboard = dynamic_cast<ISystemDashboard*>(object.Get()))
        {
            const std::int32_t first = DepthRange() == 0 ? 1 : 5;
            for (std::int32_t laser = first; laser < first + 4; ++laser)
            {
                dashboard->ScannerLaser(laser, true);
            }
            dashboard->Commit();
        }
    }
    catch (...)
    {
        DiscardCurrentError();
    }
}

bool CPicLaserArrayController::CheckLaserErrors()
{
    CLocalLock lock(Lock());
    const std::uint8_t count = GetErrorCount();
    if (count == 0)
    {
        MarkRangeGood();
    }
    for (std::uint8_t i = 0; i < count; ++i)
    {
        std::uint8_t code = 0;
        std::uint8_t laser = 0;
        std::uint8_t kind = 0;
        GetError(code, laser, kind);
        if (laser < kLaserCount)
        {
            m_errorStates[laser] = kind == kOverCurrent || kind == kOverTemperature ? kind : kOtherError;
        }
    }
    for (const std::int32_t state : m_errorStates)
    {
        if (state != kNoError)
        {
            return false;
        }
    }
    return true;
}

std::int32_t CPicLaserArrayController::GetLaserErrorState(std::int32_t laser) const
{
    return laser >= 0 && laser < kLaserCount ? m_errorStates[static_cast<std::size_t>(laser)] : kNoError;
}

std::uint8_t CPicLaserArrayController::SetRawIntensity(std::uint8_t bank, std::uint8_t laser,
                                                       std::uint8_t intensity)
{
    return Guarded(kFile, __LINE__, "Error in method SetRawIntensity(,,)",
                   [&]() -> std::uint8_t
                   {
                       CLocalLock lock(Lock());
                       CheckLaserErrors();
                       const std::int32_t state = GetLaserErrorState(laser);
                       if (state != kNoError && intensity != 0)
                       {
                           throw NewError<CError>(nullptr, kFile, __LINE__,
                                                  "Laser %s error detected while setting the intensity for "
                                                  "laser #%d.",
                                                  ErrorStateName(state), laser);
                       }
                       return Part().SetRawIntensity(bank, laser, intensity) ? 1 : 0;
                   });
}

void CPicLaserArrayController::CheckHardware(std::uint32_t value, const char* method)
{
    // Switching lasers off stays possible whatever the boards report.
    if (!CheckLaserErrors() && value != 0)
    {
        throw NewError<CError>(nullptr, kFile, __LINE__,
                               "Laser hardware error detected in CPicLaserArrayController::%s()", method);
    }
    CheckRawIntensity(value, kFile, __LINE__);
}

void CPicLaserArrayController::SetRawIntensity(std::uint32_t value, std::int32_t laser)
{
    Guarded(kFile, __LINE__, "Error in method SetRawIntensity(,)",
            [&]
            {
                CLocalLock lock(Lock());
                CheckHardware(value, "SetRawIntensity");
                const auto raw = static_cast<std::uint8_t>(value);
                if (DepthRange() == 2)
                {
                    if (laser >= 0 && laser <= 0xFF)
                    {
                        Part().SetRawIntensity(0, static_cast<std::uint8_t>(laser), raw);
                    }
                    return;
                }
                for (const std::uint8_t physical : PhysicalLasers(DepthRange(), laser))
                {
                    Part().SetRawIntensity(0, physical, raw);
                }
            });
}

void CPicLaserArrayController::SetRawIntensityAll(std::uint32_t value, std::uint32_t group)
{
    Guarded(kFile, __LINE__, "Error in method SetRawIntensityAll(,)",
            [&]
            {
                CLocalLock lock(Lock());
                CheckHardware(value, "SetRawIntensityAll");
                Part().SetRawIntensityAll(static_cast<std::uint8_t>(value), group);
            });
}

std::uint8_t CPicLaserArrayController::SetCalibConst(std::uint8_t bank, std::uint8_t laser,
                                                     std::uint8_t current, std::uint8_t minimumPower)
{
    return Guarded(kFile, __LINE__, "Error in method SetCalibConst()",
                   [&]() -> std::uint8_t
                   {
                       CLocalLock lock(Lock());
                       return Part().SetCalibConst(bank, laser, current, minimumPower) ? 1 : 0;
                   });
}
