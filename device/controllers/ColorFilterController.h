#pragma once

#include "device/IDeviceCommandMonitor.h"
#include "device/controllers/IColorFilterController.h"
#include "device/controllers/PartHolder.h"
#include "shared/platform/IPlatformInfiniteLock.h"

#include <atomic>
#include <memory>

// The colour filter wheel's controller (revisions from 0x300 on). Moves and queries hold the
// controller's lock; Stop, Shutdown, Wait and the filter list do not, so that a stop from another
// thread reaches the wheel and turns the wait it interrupts into a normal return.
class ORVELLE_API CColorFilterController : public IColorFilterController, public CRefCounted
{
public:
    static constexpr std::int32_t kFilterWaitMs = 30000;
    static constexpr std::int32_t kSelfTestWaitMs = 90000;

    CColorFilterController(std::uint32_t revision, const CRefPtr<IDeviceCommandMonitor>& monitor);
    ~CColorFilterController() override;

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
    CPartHolder<IColorFilter> m_part;
    std::atomic<std::int32_t> m_currentFilterIndex{-1};
    std::atomic<std::int32_t> m_filterSpeed{0};
    CRefPtr<IDeviceCommandMonitor> m_monitor;
    std::uint32_t m_revision = 0;
    std::unique_ptr<IPlatformInfiniteLock> m_lock;
    std::atomic<bool> m_stopped{false};
};
