#pragma once

#include "device/IDeviceCommandMonitor.h"
#include "device/controllers/IDiffuseSourceController.h"
#include "device/controllers/PartHolder.h"
#include "device/parts/ILightSource.h"
#include "shared/platform/IPlatformInfiniteLock.h"

#include <memory>

// The diffuse light controller: one light source (number 0) behind the controller's lock. Shutdown
// switches the lights off and never fails.
class ORVELLE_API CDiffuseSourceController : public IDiffuseSourceController, public CRefCounted
{
public:
    CDiffuseSourceController(std::uint32_t revision, const CRefPtr<IDeviceCommandMonitor>& monitor);
    ~CDiffuseSourceController() override;

    void BasicTest(TestReport& report) override;
    void ExpandedTest(std::int32_t argument, TestReport& report) override;
    void Initialize() override;
    void Shutdown() override;
    void SetCalibration(const CRefPtr<IScannerCalibration>& calibration) override;

    std::int32_t GetRawIntensity() override;
    float GetNormalizedIntensity() override;
    void SetRawIntensity(std::int32_t raw) override;
    void SetNormalizedIntensity(float normalized) override;
    double GetReading1() override;
    double GetReading2() override;
    double GetReading3() override;
    void RefreshSettings() override;

private:
    CPartHolder<ILightSource> m_part;
    CRefPtr<IDeviceCommandMonitor> m_monitor;
    std::uint32_t m_revision = 0;
    // Empty when it could not be made; every locked operation then fails.
    std::unique_ptr<IPlatformInfiniteLock> m_lock;
};
