#pragma once

#include "device/IDeviceCommandMonitor.h"
#include "device/controllers/IColorFilterController.h"

// Stands in for the colour filter controller on scanners without a wheel: every operation but
// Initialize, Shutdown and HasColorFilter refuses with "No color filter is installed for this device
// revision" and touches nothing.
class ORVELLE_API CNullColorFilterController : public IColorFilterController, public CRefCounted
{
public:
    // The monitor is not kept.
    CNullColorFilterController(std::uint32_t revision, const CRefPtr<IDeviceCommandMonitor>& monitor);

    void BasicTest(TestReport& report) override;
    void ExpandedTest(std::int32_t argument, TestReport& report) override;
    void Initialize() override;
    void Shutdown() override;
    void SetCalibration(const CRefPtr<IScannerCalibration>& calibration) override;

    void GoRelative(double degrees, double speed) override;
    void GoRelative(double degrees, std::int32_t speed) override;
    void GoRelative(std::int32_t steps, std::int32_t speed) override;
    void GoAbsolute(double degrees, double speed) override;
    void GoAbsolute(double degrees, std::int32_t speed) override;
    void GoAbsolute(std::int32_t steps, std::int32_t speed) override;
    void Stop() override;
    void Wait(std::int32_t timeoutMs) override;
    std::int32_t ToSteps(double degrees) override;
    void GoLocateHome() override;
    void GoEdgeCheck() override;
    std::int32_t GetPosition() override;
    std::int32_t GetStepsPerRev() override;
    std::int32_t GetMaxSpeed() override;
    std::int32_t GetMinSpeed() override;
    std::int32_t GetDefaultSpeed() override;
    std::int32_t GetParkPosition() override;
    bool IsMoving() override;
    std::int32_t GetHomeReference() override;
    bool GetIsStalled() override;
    bool GetIsEdgeError() override;
    std::uint8_t GetMotorStatusFlag() override;
    void SetStallDetection(bool on) override;
    bool HasColorFilter() override;
    std::int32_t GetFilterCount() override;
    const SFilterDescriptor* GetFilterDescriptor(std::int32_t index) override;
    std::int32_t MoveToFilter(std::int32_t name, bool wait) override;
    std::int32_t GetCurrentFilterIndex() override;
    void SetFilterSpeed(std::int32_t speed) override;

private:
    std::uint32_t m_revision = 0;
};
