#include "device/controllers/NullColorFilterController.h"

#include "shared/system/Error.h"

namespace
{
[[noreturn]] void Refuse(int line)
{
    throw NewError(nullptr, "NullColorFilterController", line, "%s",
                   "No color filter is installed for this device revision");
}
} // namespace

CNullColorFilterController::CNullColorFilterController(std::uint32_t revision,
                                                       const CRefPtr<IDeviceCommandMonitor>&)
    : m_revision(revision)
{
}

void CNullColorFilterController::BasicTest(TestReport&)
{
    Refuse(__LINE__);
}
void CNullColorFilterController::ExpandedTest(std::int32_t, TestReport&)
{
    Refuse(__LINE__);
}
void CNullColorFilterController::Initialize()
{
}
void CNullColorFilterController::Shutdown()
{
}
void CNullColorFilterController::SetCalibration(const CRefPtr<IScannerCalibration>&)
{
    Refuse(__LINE__);
}
void CNullColorFilterController::GoRelative(double, double)
{
    Refuse(__LINE__);
}
void CNullColorFilterController::GoRelative(double, std::int32_t)
{
    Refuse(__LINE__);
}
void CNullColorFilterController::GoRelative(std::int32_t, std::int32_t)
{
    Refuse(__LINE__);
}
void CNullColorFilterController::GoAbsolute(double, double)
{
    Refuse(__LINE__);
}
void CNullColorFilterController::GoAbsolute(double, std::int32_t)
{
    Refuse(__LINE__);
}
void CNullColorFilterController::GoAbsolute(std::int32_t, std::int32_t)
{
    Refuse(__LINE__);
}
void CNullColorFilterController::Stop()
{
    Refuse(__LINE__);
}
void CNullColorFilterController::Wait(std::int32_t)
{
    Refuse(__LINE__);
}
std::int32_t CNullColorFilterController::ToSteps(double)
{
    Refuse(__LINE__);
}
void CNullColorFilterController::GoLocateHome()
{
    Refuse(__LINE__);
}
void CNullColorFilterController::GoEdgeCheck()
{
    Refuse(__LINE__);
}
std::int32_t CNullColorFilterController::GetPosition()
{
    Refuse(__LINE__);
}
std::int32_t CNullColorFilterController::GetStepsPerRev()
{
    Refuse(__LINE__);
}
std::int32_t CNullColorFilterController::GetMaxSpeed()
{
    Refuse(__LINE__);
}
std::int32_t CNullColorFilterController::GetMinSpeed()
{
    Refuse(__LINE__);
}
std::int32_t CNullColorFilterController::GetDefaultSpeed()
{
    Refuse(__LINE__);
}
std::int32_t CNullColorFilterController::GetParkPosition()
{
    Refuse(__LINE__);
}
bool CNullColorFilterController::IsMoving()
{
    Refuse(__LINE__);
}
std::int32_t CNullColorFilterController::GetHomeReference()
{
    Refuse(__LINE__);
}
bool CNullColorFilterController::GetIsStalled()
{
    Refuse(__LINE__);
}
bool CNullColorFilterController::GetIsEdgeError()
{
    Refuse(__LINE__);
}
std::uint8_t CNullColorFilterController::GetMotorStatusFlag()
{
    Refuse(__LINE__);
}
void CNullColorFilterController::SetStallDetection(bool)
{
    Refuse(__LINE__);
}
bool CNullColorFilterController::HasColorFilter()
{
    return false;
}
std::int32_t CNullColorFilterController::GetFilterCount()
{
    Refuse(__LINE__);
}
const SFilterDescriptor* CNullColorFilterController::GetFilterDescriptor(std::int32_t)
{
    Refuse(__LINE__);
}
std::int32_t CNullColorFilterController::MoveToFilter(std::int32_t, bool)
{
    Refuse(__LINE__);
}
std::int32_t CNullColorFilterController::GetCurrentFilterIndex()
{
    Refuse(__LINE__);
}
void CNullColorFilterController::SetFilterSpeed(std::int32_t)
{
    Refuse(__LINE__);
}
