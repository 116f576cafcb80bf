#include "device/controllers/FanController.h"

#include "device/controllers/PartControllerSupport.h"
#include "device/parts/FanFactory.h"
#include "device/parts/PartGuard.h"
#include "shared/system/ValidatePointer.h"

namespace
{
constexpr const char* kFile = "FanController";
} // namespace

CFanController::CFanController(std::uint32_t revision, const CRefPtr<IDeviceCommandMonitor>& monitor)
    : m_monitor(monitor), m_revision(revision)
{
}

CFanController::~CFanController() = default;

void CFanController::BasicTest(TestReport&)
{
}

void CFanController::ExpandedTest(std::int32_t, TestReport&)
{
}

void CFanController::Initialize()
{
    Guarded(kFile, __LINE__, "Error in method Initialize()",
            [&]
            {
                m_fan = nullptr;
                m_fan = PartControllerSupport::AttachPart(FanFactory::CreatePart(m_revision), m_monitor);
            });
}

void CFanController::Shutdown()
{
}

void CFanController::SetCalibration(const CRefPtr<IScannerCalibration>&)
{
}

void CFanController::Spin(std::int32_t percent)
{
    Guarded(kFile, __LINE__, "Error in method CFanController::Spin()",
            [&]
            {
                ThrowIfNull(m_fan.Get());
                // A negative power is the least the fan runs at.
                m_fan->Spin(percent < 0 ? 0U : static_cast<std::uint32_t>(percent));
            });
}

void CFanController::Stop()
{
    Guarded(kFile, __LINE__, "Error in method CFanController::Stop()",
            [&]
            {
                ThrowIfNull(m_fan.Get());
                m_fan->Stop();
            });
}

void CFanController::EnableScannerAutoManage(bool enable, double threshold)
{
    Guarded(kFile, __LINE__, "Error in method CFanController::EnableScannerAutoManage()",
            [&]
            {
                ThrowIfNull(m_fan.Get());
                m_fan->AutoManage(enable, threshold);
            });
}
