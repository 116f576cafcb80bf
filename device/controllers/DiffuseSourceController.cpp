#include "device/controllers/DiffuseSourceController.h"

#include "device/controllers/PartControllerSupport.h"
#include "device/parts/DiffuseSourceFactory.h"
#include "device/parts/PartGuard.h"
#include "shared/system/LocalLock.h"

#include <cmath>
#include <limits>

namespace
{
constexpr const char* kFile = "DiffuseSourceController";
constexpr std::int32_t kSource = 0;
} // namespace

CDiffuseSourceController::CDiffuseSourceController(std::uint32_t revision,
                                                   const CRefPtr<IDeviceCommandMonitor>& monitor)
    : m_monitor(monitor), m_revision(revision)
{
    try
    {
        m_lock = PartControllerSupport::CreateControllerLock();
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError(kFile, __LINE__, "Error in method CDiffuseSourceController()"));
    }
}

CDiffuseSourceController::~CDiffuseSourceController() = default;

void CDiffuseSourceController::BasicTest(TestReport&)
{
}

void CDiffuseSourceController::ExpandedTest(std::int32_t, TestReport&)
{
}

void CDiffuseSourceController::Initialize()
{
    Guarded(kFile, __LINE__, "Error in method Initialize()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                m_part.Set(nullptr);
                m_part.Set(PartControllerSupport::AttachPart(DiffuseSourceFactory::CreatePart(m_revision),
                                                             m_monitor));
            });
}

void CDiffuseSourceController::Shutdown()
{
    try
    {
        if (CRefPtr<ILightSource> part = m_part.Get())
        {
            part->SetRawIntensity(0, kSource);
        }
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError(kFile, __LINE__, "Error in method Shutdown()"));
    }
}

void CDiffuseSourceController::SetCalibration(const CRefPtr<IScannerCalibration>& calibration)
{
    Guarded(kFile, __LINE__, "Error in method SetCalibration()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                PartControllerSupport::CheckCalibration(calibration, IScannerCalibration::kDiffuseLight);
            });
}

std::int32_t CDiffuseSourceController::GetRawIntensity()
{
    return Guarded(kFile, __LINE__, "Error in method GetRawIntensity()",
                   [&]
                   {
                       CLocalLock lock(m_lock.get());
                       return static_cast<std::int32_t>(m_part.Checked()->GetRawIntensity(kSource));
                   });
}

float CDiffuseSourceController::GetNormalizedIntensity()
{
    return Guarded(kFile, __LINE__, "Error in method GetNormalizedIntensity()",
                   [&]
                   {
                       CLocalLock lock(m_lock.get());
                       CRefPtr<ILightSource> part = m_part.Checked();
                       return static_cast<float>(part->GetRawIntensity(kSource)) /
                              static_cast<float>(part->GetMaxRawIntensity());
                   });
}

void CDiffuseSourceController::SetRawIntensity(std::int32_t raw)
{
    Guarded(kFile, __LINE__, "Error in method SetRawIntensity()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                m_part.Checked()->SetRawIntensity(static_cast<std::uint32_t>(raw), kSource);
            });
}

void CDiffuseSourceController::SetNormalizedIntensity(float normalized)
{
    Guarded(kFile, __LINE__, "Error in method SetNormalizedIntensity()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                const long double product =
                    static_cast<long double>(static_cast<float>(m_part.Checked()->GetMaxRawIntensity())) *
                    normalized;
                // A negative or undefined intensity is refused here instead of wrapping into a huge
                // raw value; one above the maximum is left to the lights to refuse.
                if (!(product >= 0.0L && product <= std::numeric_limits<std::int32_t>::max()))
                {
                    throw NewError(nullptr, kFile, __LINE__, "Invalid light source intensity requested(%g)",
                                   static_cast<double>(normalized));
                }
                SetRawIntensity(static_cast<std::int32_t>(std::trunc(product)));
            });
}

double CDiffuseSourceController::GetReading1()
{
    CLocalLock lock(m_lock.get());
    return m_part.Checked()->GetReadingMilli();
}

double CDiffuseSourceController::GetReading2()
{
    CLocalLock lock(m_lock.get());
    return m_part.Checked()->GetReading();
}

double CDiffuseSourceController::GetReading3()
{
    CLocalLock lock(m_lock.get());
    return m_part.Checked()->GetAuxReading();
}

void CDiffuseSourceController::RefreshSettings()
{
    Guarded(kFile, __LINE__, "Error in method RefreshSettings()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                m_part.Checked()->RefreshSettings();
            });
}
