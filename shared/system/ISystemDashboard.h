#pragma once

#include "compat/Export.h"
#include "compat/com/HResult.h"
#include "framework/ui_framework/IIdentity.h"
#include "framework/ui_framework/RefPtr.h"
#include "shared/system/Text.h"

#include <cstdint>

class ISystemDashboardObserver;

// The facts that describe the running system: machine, processor, memory, display, software,
// support account and the attached scanner. Modules write facts as they learn them and read them
// from any thread; after a set of changes a writer calls Commit, which tells the observer.
//
// A name with a value argument sets the fact, the same name without it reads it. Text getters
// return a copy taken under the text's own lock, so a reader never holds a text another thread
// may be replacing. Health statuses of lasers, cameras and lamp: 0 not checked, 1 good, 2 bad.
class ORVELLE_API ISystemDashboard : public virtual IRefIdentifiable
{
public:
    static constexpr std::int32_t kId = 4614;
    static constexpr const char* kName = "System Dashboard";

    static constexpr std::int32_t kNotChecked = 0;
    static constexpr std::int32_t kGood = 1;
    static constexpr std::int32_t kBad = 2;

    virtual HRESULT Initialize() = 0;
    // Re-reads memory, disk space, operating system and screen size.
    virtual HRESULT Update() = 0;
    virtual void MachineId(const char* guid) = 0;
    virtual CText MachineId() = 0;
    // New on every Initialize; names this run's activity log.
    virtual void InstanceGuid(const char* guid) = 0;
    virtual CText InstanceGuid() = 0;
    // The support account's user name.
    virtual void Username(const char* name) = 0;
    virtual CText Username() = 0;
    virtual void ProductName(const char* name) = 0;
    virtual CText ProductName() = 0;
    virtual void Build(const char* build) = 0;
    virtual CText Build() = 0;
    // The upgrade the support service suggests; these setters also store the value in the registry.
    virtual void SuggestedBuild(const char* build) = 0;
    virtual CText SuggestedBuild() = 0;
    virtual void SuggestedBuildDescription(const char* description) = 0;
    virtual CText SuggestedBuildDescription() = 0;
    virtual void SuggestedBuildTopic(std::int32_t topic) = 0;
    virtual std::int32_t SuggestedBuildTopic() = 0;
    virtual void SuggestedBuildSizeKb(std::int32_t sizeKb) = 0;
    virtual std::int32_t SuggestedBuildSizeKb() = 0;
    virtual bool Developer() = 0;
    // Also stored in the registry.
    virtual void Renderer(const char* renderer) = 0;
    virtual CText Renderer() = 0;
    virtual void CpuType(const char* type) = 0;
    virtual CText CpuType() = 0;
    // MHz.
    virtual void CpuSpeed(std::int32_t mhz) = 0;
    virtual std::int32_t CpuSpeed() = 0;
    // Memory and disk figures in MB.
    virtual void PhysicalRamTotal(std::int32_t mb) = 0;
    virtual std::int32_t PhysicalRamTotal() = 0;
    virtual void PhysicalRamFree(std::int32_t mb) = 0;
    virtual std::int32_t PhysicalRamFree() = 0;
    virtual void VirtualRamTotal(std::int32_t mb) = 0;
    virtual std::int32_t VirtualRamTotal() = 0;
    virtual void VirtualRamFree(std::int32_t mb) = 0;
    virtual std::int32_t VirtualRamFree() = 0;
    virtual void DiskSpaceFree(std::int32_t mb) = 0;
    virtual std::int32_t DiskSpaceFree() = 0;
    // Estimated afresh on every call.
    virtual std::int32_t MaxAllocatable() = 0;
    virtual void OperatingSystem(const char* name) = 0;
    virtual CText OperatingSystem() = 0;
    virtual void ScreenWidth(std::int32_t pixels) = 0;
    virtual std::int32_t ScreenWidth() = 0;
    virtual void ScreenHeight(std::int32_t pixels) = 0;
    virtual std::int32_t ScreenHeight() = 0;
    virtual void GraphicsAcceleration(std::int32_t level) = 0;
    virtual std::int32_t GraphicsAcceleration() = 0;
    virtual void ScannerSerial(const char* serial) = 0;
    virtual CText ScannerSerial() = 0;
    virtual void ScannerAttached(bool attached) = 0;
    virtual bool ScannerAttached() = 0;
    virtual void ScannerReady(bool ready) = 0;
    virtual bool ScannerReady() = 0;
    virtual void PositionerReady(bool ready) = 0;
    virtual bool PositionerReady() = 0;
    // MB per second.
    virtual void UsbSpeed(float speed) = 0;
    virtual float UsbSpeed() = 0;
    // Health per scanner serial, kept in the registry only.
    virtual void ScannerLaser(std::int32_t index, bool good) = 0;
    virtual std::int32_t ScannerLaser(std::int32_t index) = 0;
    // Degrees Celsius.
    virtual void ScannerTemperature(float celsius) = 0;
    virtual float ScannerTemperature() = 0;
    virtual void ScannerCamera(std::int32_t index, bool good) = 0;
    virtual std::int32_t ScannerCamera(std::int32_t index) = 0;
    virtual void ScannerLamp(bool good) = 0;
    virtual std::int32_t ScannerLamp() = 0;
    // Also stored in the registry.
    virtual void StartupTopic(std::int32_t topic) = 0;
    virtual std::int32_t StartupTopic() = 0;
    // Kept in its place for callers of the interface; always false.
    virtual bool ReservedQuery(std::int32_t first, std::int32_t second) = 0;
    // Always empty.
    virtual void AttachedObject(CRefPtr<IRefCounted>& object) = 0;
    // Held without a reference.
    virtual void Observer(ISystemDashboardObserver* observer) = 0;
    virtual ISystemDashboardObserver* Observer() = 0;
    // A secret: kept in memory for the support client, never logged and never written as XML.
    virtual void SupportPassword(const char* password) = 0;
    virtual CText SupportPassword() = 0;
    virtual void SupportUser(const char* user) = 0;
    virtual CText SupportUser() = 0;
    // The computer's network name, read by Initialize.
    virtual CText MachineName() = 0;
    virtual void Commit() = 0;
    // Kept in its place for callers of the interface; does nothing.
    virtual void ReservedNotice(std::int32_t first, std::int32_t second) = 0;
};
