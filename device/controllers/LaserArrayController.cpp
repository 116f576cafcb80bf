#include "device/controllers/LaserArrayController.h"

#include "device/controllers/PartControllerSupport.h"
#include "device/parts/LaserSourceFactory.h"
#include "device/parts/PartGuard.h"
#include "shared/system/LocalLock.h"
#include "shared/system/TypeConvert.h"
#include "shared/system/ValidatePointer.h"

#include <cstring>

namespace
{
constexpr const char* kFile = "LaserArrayController";

// Runs the body; a failure is logged with the context and goes no further.
template <class Body> void Logged(int line, const char* context, Body&& body) noexcept
{
    try
    {
        body();
    }
    catch (...)
    {
        CError::LogAndDelete(
            WrapCurrentError<CError>(kFile, line, context, EComText::Append, EUnknownText::Long));
    }
}
} // namespace

using PartControllerSupport::ThrowNotValidForRevision;

CLaserArrayController::CLaserArrayController(std::uint32_t revision,
                                             const CRefPtr<IDeviceCommandMonitor>& monitor)
    : m_monitor(monitor), m_revision(revision), m_lock(PartControllerSupport::CreateControllerLock())
{
}

CLaserArrayController::~CLaserArrayController() = default;

CLaserSource& CLaserArrayController::Part() const
{
    VALIDATE_POINTER_VX_v2(m_part.Get(), 1);
    return *m_part;
}

void CLaserArrayController::BasicTest(TestReport&)
{
}

void CLaserArrayController::ExpandedTest(std::int32_t, TestReport&)
{
}

void CLaserArrayController::Initialize()
{
    Guarded(kFile, __LINE__, "Error in method Initialize()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                m_part = nullptr;
                CRefPtr<CLaserSource> part = LaserSourceFactory::CreatePart(m_revision);
                VALIDATE_POINTER_VX_v2(part.Get(), 1);
                part->SetCommandMonitor(m_monitor);
                m_part = part;
            });
}

void CLaserArrayController::Shutdown()
{
    if (!HasPart())
    {
        return;
    }
    Logged(__LINE__, "Error in method Shutdown()",
           [&]
           {
               SetNormalizedIntensityAll(0, 0.0f);
               SetNormalizedIntensityAll(4, 0.0f);
           });
}

void CLaserArrayController::SetCalibration(const CRefPtr<IScannerCalibration>& calibration)
{
    Guarded(kFile, __LINE__, "Error in method SetCalibration()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                PartControllerSupport::CheckCalibration(calibration, IScannerCalibration::kLaserArray);
            });
}

std::uint8_t CLaserArrayController::GetLaserCount(std::uint8_t)
{
    ThrowNotValidForRevision("GetLaserCount()", kFile, __LINE__);
}

std::int32_t CLaserArrayController::GetTotalLaserCount()
{
    return m_laserCount;
}

std::int32_t CLaserArrayController::GetRawIntensity(std::int32_t laser)
{
    return Guarded(kFile, __LINE__, "Error in method GetRawIntensity()",
                   [&]
                   {
                       CLocalLock lock(m_lock.get());
                       return static_cast<std::int32_t>(
                           Part().GetRawIntensity(static_cast<std::uint32_t>(laser)));
                   });
}

float CLaserArrayController::GetNormalizedIntensity(std::int32_t laser)
{
    return Guarded(kFile, __LINE__, "Error in method GetNormalizedIntensity()",
                   [&]
                   {
                       CLocalLock lock(m_lock.get());
                       CLaserSource& part = Part();
                       const std::uint32_t maximum = part.GetMaxRawIntensity();
                       const std::uint32_t raw = part.GetRawIntensity(static_cast<std::uint32_t>(laser));
                       return maximum == 0 ? 0.0f : static_cast<float>(raw) / static_cast<float>(maximum);
                   });
}

void CLaserArrayController::SendCommand(BoardWords& words)
{
    Guarded(kFile, __LINE__, "Error in method SendCommand()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                CLaserSource& part = Part();
                // The board reads the words little-endian, whatever the host's order.
                std::uint8_t block[CLaserSource::kBlockSize] = {};
                static_assert(sizeof(block) == sizeof(std::uint32_t) * std::tuple_size_v<BoardWords>);
                for (std::size_t i = 0; i < words.size(); ++i)
                {
                    for (std::size_t b = 0; b < 4; ++b)
                    {
                        block[i * 4 + b] = static_cast<std::uint8_t>(words[i] >> (8 * b));
                    }
                }
                part.SendCommand(block);
                for (std::size_t i = 0; i < words.size(); ++i)
                {
                    words[i] = 0;
                    for (std::size_t b = 0; b < 4; ++b)
                    {
                        words[i] |= static_cast<std::uint32_t>(block[i * 4 + b]) << (8 * b);
                    }
                }
            });
}

std::uint8_t CLaserArrayController::GetBankCount()
{
    // This refusal words the revision differently from the others.
    throw NewError<CError>(nullptr, kFile, __LINE__, "Function GetBankCount() is not valid for this Rev!");
}

float CLaserArrayController::GetPhotoDiodeCurrent(std::uint8_t, std::uint8_t)
{
    ThrowNotValidForRevision("GetPhotoDiodeCurrent()", kFile, __LINE__);
}

float CLaserArrayController::GetLaserCurrent(std::uint8_t, std::uint8_t)
{
    ThrowNotValidForRevision("GetLaserCurrent()", kFile, __LINE__);
}

float CLaserArrayController::GetLaserTemp(std::uint8_t, std::uint8_t)
{
    ThrowNotValidForRevision("GetLaserTemp()", kFile, __LINE__);
}

float CLaserArrayController::GetLaserTempF(std::uint8_t, std::uint8_t)
{
    ThrowNotValidForRevision("GetLaserTempF()", kFile, __LINE__);
}

float CLaserArrayController::GetLaserTempC(std::uint8_t, std::uint8_t)
{
    ThrowNotValidForRevision("GetLaserTempC()", kFile, __LINE__);
}

float CLaserArrayController::GetLaserTempK(std::uint8_t, std::uint8_t)
{
    ThrowNotValidForRevision("GetLaserTempK()", kFile, __LINE__);
}

std::uint8_t CLaserArrayController::GetErrorCount()
{
    ThrowNotValidForRevision("GetErrorCount()", kFile, __LINE__);
}

void CLaserArrayController::GetError(std::uint8_t&, std::uint8_t&, std::uint8_t&)
{
    ThrowNotValidForRevision("GetError()", kFile, __LINE__);
}

void CLaserArrayController::RefreshSettings()
{
    Logged(__LINE__, "Error in method RefreshSettings()", [&] { Part().RefreshSettings(); });
}

bool CLaserArrayController::IsLaserBoardReady()
{
    return Guarded(kFile, __LINE__, "Error in method CLaserArrayController::IsLaserBoardReady()",
                   [&]
                   {
                       CLocalLock lock(m_lock.get());
                       return Part().IsLaserBoardReady();
                   });
}

std::uint8_t CLaserArrayController::SetRawIntensity(std::uint8_t, std::uint8_t, std::uint8_t)
{
    ThrowNotValidForRevision("SetRawIntensity(,,)", kFile, __LINE__);
}

void CLaserArrayController::SetRawIntensity(std::uint32_t value, std::int32_t laser)
{
    Guarded(kFile, __LINE__, "Error in method SetRawIntensity(,)",
            [&]
            {
                CLocalLock lock(m_lock.get());
                Part().SetRawIntensity(value, laser);
            });
}

void CLaserArrayController::SetRawIntensityAll(std::uint32_t value, std::uint32_t group)
{
    Guarded(kFile, __LINE__, "Error in method SetRawIntensityAll(,)",
            [&]
            {
                CLocalLock lock(m_lock.get());
                CheckRawIntensity(value, kFile, __LINE__);
                Part().SetRawIntensityAll(static_cast<std::uint8_t>(value), group);
            });
}

std::uint32_t CLaserArrayController::RawFromNormalized(float normalized)
{
    const float maximum = static_cast<float>(Part().GetMaxRawIntensity());
    return ToUINT(maximum * normalized, true);
}

void CLaserArrayController::CheckRawIntensity(std::uint32_t value, const char* file, int line)
{
    if (value > Part().GetMaxRawIntensity())
    {
        throw NewError<CError>(nullptr, file, line, "Invalid light source intensity requested(%d)",
                               static_cast<std::int32_t>(value));
    }
}

void CLaserArrayController::SetNormalizedIntensity(std::int32_t laser, float normalized)
{
    Guarded(kFile, __LINE__, "Error in method SetNormalizedIntensity()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                SetRawIntensity(RawFromNormalized(normalized), laser);
            });
}

void CLaserArrayController::SetNormalizedIntensityAll(std::uint32_t group, float normalized)
{
    Guarded(kFile, __LINE__, "Error in method SetNormalizedIntensityAll()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                SetRawIntensityAll(RawFromNormalized(normalized), group);
            });
}

std::uint8_t CLaserArrayController::SetCalibConst(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t)
{
    ThrowNotValidForRevision("SetCalibConst()", kFile, __LINE__);
}

void CLaserArrayController::SetDepthRange(std::int32_t range)
{
    CLocalLock lock(m_lock.get());
    m_depthRange = range;
}

void CLaserArrayController::AutoCalibrate(std::uint8_t bank)
{
    Guarded(kFile, __LINE__, "Error in method AutoCalibrate()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                Part().AutoCalibrate(bank);
            });
}
