#pragma once

#include "framework/ui_framework/RefIdentifiable.h"
#include "framework/ui_framework/RefPtr.h"
#include "shared/system/Error.h"
#include "shared/system/ISystemDashboard.h"
#include "shared/system/LockedText.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class IPlatformRegistry;
class IPlatformSystemInfo;

ORVELLE_DECLARE_ERROR(CSystemDashboardError, CError);

// The system object 4614 "System Dashboard" (see ISystemDashboard).
//
// Facts are read from the registry by Initialize and from the system information by Initialize and
// Update. The upgrade, start-up topic and renderer are written back to the all-users product key when
// set; laser, camera and lamp health lives only there, under the scanner's serial. Each text has its
// own lock and every number and flag is atomic, so there is no dashboard-wide lock: a reader may see
// one fact from before and another from after a change.
//
// Operations report their failures to the error manager and return normally.
class CSystemDashboard : public CRefIdentifiable, public ISystemDashboard
{
public:
    static constexpr const char* kProductName = "Orvelle HD";
    static constexpr const char* kBuild = "1.0.3";
    static constexpr const char* kCompany = "Varnholt";
    static constexpr const char* kProduct = "Orvelle";

    CSystemDashboard();
    ~CSystemDashboard() override;

    HRESULT Initialize() override;
    HRESULT Update() override;
    void MachineId(const char* guid) override;
    CText MachineId() override;
    void InstanceGuid(const char* guid) override;
    CText InstanceGuid() override;
    void Username(const char* name) override;
    CText Username() override;
    void ProductName(const char* name) override;
    CText ProductName() override;
    void Build(const char* build) override;
    CText Build() override;
    void SuggestedBuild(const char* build) override;
    CText SuggestedBuild() override;
    void SuggestedBuildDescription(const char* description) override;
    CText SuggestedBuildDescription() override;
    void SuggestedBuildTopic(std::int32_t topic) override;
    std::int32_t SuggestedBuildTopic() override;
    void SuggestedBuildSizeKb(std::int32_t sizeKb) override;
    std::int32_t SuggestedBuildSizeKb() override;
    bool Developer() override;
    void Renderer(const char* renderer) override;
    CText Renderer() override;
    void CpuType(const char* type) override;
    CText CpuType() override;
    void CpuSpeed(std::int32_t mhz) override;
    std::int32_t CpuSpeed() override;
    void PhysicalRamTotal(std::int32_t mb) override;
    std::int32_t PhysicalRamTotal() override;
    void PhysicalRamFree(std::int32_t mb) override;
    std::int32_t PhysicalRamFree() override;
    void VirtualRamTotal(std::int32_t mb) override;
    std::int32_t VirtualRamTotal() override;
    void VirtualRamFree(std::int32_t mb) override;
    std::int32_t VirtualRamFree() override;
    void DiskSpaceFree(std::int32_t mb) override;
    std::int32_t DiskSpaceFree() override;
    std::int32_t MaxAllocatable() override;
    void OperatingSystem(const char* name) override;
    CText OperatingSystem() override;
    void ScreenWidth(std::int32_t pixels) override;
    std::int32_t ScreenWidth() override;
    void ScreenHeight(std::int32_t pixels) override;
    std::int32_t ScreenHeight() override;
    void GraphicsAcceleration(std::int32_t level) override;
    std::int32_t GraphicsAcceleration() override;
    void ScannerSerial(const char* serial) override;
    CText ScannerSerial() override;
    void ScannerAttached(bool attached) override;
    bool ScannerAttached() override;
    void ScannerReady(bool ready) override;
    bool ScannerReady() override;
    void PositionerReady(bool ready) override;
    bool PositionerReady() override;
    void UsbSpeed(float speed) override;
    float UsbSpeed() override;
    void ScannerLaser(std::int32_t index, bool good) override;
    std::int32_t ScannerLaser(std::int32_t index) override;
    void ScannerTemperature(float celsius) override;
    float ScannerTemperature() override;
    void ScannerCamera(std::int32_t index, bool good) override;
    std::int32_t ScannerCamera(std::int32_t index) override;
    void ScannerLamp(bool good) override;
    std::int32_t ScannerLamp() override;
    void StartupTopic(std::int32_t topic) override;
    std::int32_t StartupTopic() override;
    bool ReservedQuery(std::int32_t first, std::int32_t second) override;
    void AttachedObject(CRefPtr<IRefCounted>& object) override;
    void Observer(ISystemDashboardObserver* observer) override;
    ISystemDashboardObserver* Observer() override;
    void SupportPassword(const char* password) override;
    CText SupportPassword() override;
    void SupportUser(const char* user) override;
    CText SupportUser() override;
    CText MachineName() override;
    void Commit() override;
    void ReservedNotice(std::int32_t first, std::int32_t second) override;

private:
    // A registry object on the product key, for this user or all users.
    static CRefPtr<IPlatformRegistry> OpenProduct(bool thisUser, bool readOnly);
    // Stores a value under the all-users product key; the result of the write is not checked.
    static void StoreValue(const char* section, const char* name, const char* value);
    // The stored health of a part of the current scanner; 0 when nothing is stored.
    std::int32_t ReadHealth(const char* subKey, const char* name);
    void StoreHealth(const char* subKey, const char* name, bool good);
    static CText Copy(const CLockedText& text);
    CRefPtr<IPlatformSystemInfo> SystemInfo();

    CLockedText m_machineGuid;
    CLockedText m_instanceGuid;
    CLockedText m_username;
    CLockedText m_productName;
    CLockedText m_build;
    CLockedText m_suggestedBuild;
    CLockedText m_suggestedBuildDescription;
    CLockedText m_cpuType;
    CLockedText m_renderer;
    CLockedText m_operatingSystem;
    CLockedText m_scannerSerial;
    CLockedText m_supportPassword;
    CLockedText m_supportUser;
    CLockedText m_machineName;
    std::atomic<std::int32_t> m_cpuSpeed{0};
    std::atomic<std::int32_t> m_physicalRamTotal{0};
    std::atomic<std::int32_t> m_physicalRamFree{0};
    std::atomic<std::int32_t> m_virtualRamTotal{0};
    std::atomic<std::int32_t> m_virtualRamFree{0};
    std::atomic<std::int32_t> m_diskSpaceFree{0};
    std::atomic<std::int32_t> m_screenWidth{0};
    std::atomic<std::int32_t> m_screenHeight{0};
    std::atomic<std::int32_t> m_graphicsAcceleration{0};
    std::atomic<std::int32_t> m_suggestedBuildTopic{0};
    std::atomic<std::int32_t> m_suggestedBuildSizeKb{0};
    std::atomic<std::int32_t> m_startupTopic{0};
    std::atomic<float> m_usbSpeed{0.0f};
    std::atomic<float> m_scannerTemperature{0.0f};
    std::atomic<bool> m_scannerAttached{false};
    std::atomic<bool> m_scannerReady{false};
    std::atomic<bool> m_positionerReady{false};
    std::atomic<bool> m_developer{false};
    std::atomic<ISystemDashboardObserver*> m_observer{nullptr};
    // Set by Initialize, read by Update and MaxAllocatable, possibly on other threads.
    std::mutex m_systemInfoGuard;
    CRefPtr<IPlatformSystemInfo> m_systemInfo;
};
