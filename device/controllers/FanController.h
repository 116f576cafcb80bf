#pragma once

#include "device/IDeviceCommandMonitor.h"
#include "device/controllers/IFanController.h"
#include "device/parts/IFan.h"
#include "framework/ui_framework/RefCounted.h"

#include <cstdint>

// The fan switch. It takes no lock of its own: the fan's commands carry no reply and the command
// monitor serialises them.
class ORVELLE_API CFanController : public IFanController, public virtual CRefCounted
{
public:
    CFanController(std::uint32_t revision, const CRefPtr<IDeviceCommandMonitor>& monitor);
    ~CFanController() override;

    void BasicTest(TestReport& report) override;
    void ExpandedTest(std::int32_t argument, TestReport& report) override;
    void Initialize() override;
    void Shutdown() override;
    void SetCalibration(const CRefPtr<IScannerCalibration>& calibration) override;

    void Spin(std::int32_t percent) override;
    void Stop() override;
    void EnableScannerAutoManage(bool enable, double threshold) override;

private:
    CRefPtr<IFan> m_fan;
    CRefPtr<IDeviceCommandMonitor> m_monitor;
    std::uint32_t m_revision = 0;
};
