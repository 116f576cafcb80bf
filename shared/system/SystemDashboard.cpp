#include "shared/system/SystemDashboard.h"

#include "shared/platform/IPlatformFactory.h"
#include "shared/platform/IPlatformRegistry.h"
#include "shared/platform/IPlatformSystemInfo.h"
#include "shared/platform/PlatformFactory.h"
#include "shared/platform/RegExp.h"
#include "shared/system/IDebugOutput.h"
#include "shared/system/ISystemDashboardObserver.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/ValidatePointer.h"

#include <memory>

namespace
{
constexpr const char* kFile = "SystemDashboard";
constexpr const char* kStoreTopic = "Dashboard.Store";
constexpr const char* kReadTopic = "Dashboard.Read";
constexpr const char* kUpdateTopic = "Dashboard.Update";
constexpr std::uint32_t kMaxAllocatableToleranceKb = 10240;

// Reports what the caller's catch (...) caught under the operation's own message.
void ReportCurrent(int line, const char* message, std::int32_t severity, const char* topic)
{
    CError::HandleAndDelete(WrapCurrentError<CSystemDashboardError>(kFile, line, message), severity, topic);
}

CRefPtr<IPlatformFactory> Factory()
{
    CRefPtr<IPlatformFactory> factory = CPlatformFactory::GetCurrentOrSingleton();
    VALIDATE_POINTER_VX_v2(factory.Get(), 1);
    return factory;
}

void Assign(CLockedText& text, const char* value)
{
    if (value && *value)
    {
        text.SetText(value);
    }
    else
    {
        text.Empty();
    }
}

const char* Word(bool good)
{
    return good ? "1" : "2";
}
} // namespace

CSystemDashboard::CSystemDashboard() : CRefIdentifiable(kId, kName)
{
}

CSystemDashboard::~CSystemDashboard() = default;

CText CSystemDashboard::Copy(const CLockedText& text)
{
    std::unique_ptr<CTextLocalLock> lock(text.CreateLocalLock());
    return CText(text.GetText());
}

CRefPtr<IPlatformSystemInfo> CSystemDashboard::SystemInfo()
{
    std::lock_guard<std::mutex> guard(m_systemInfoGuard);
    return m_systemInfo;
}

CRefPtr<IPlatformRegistry> CSystemDashboard::OpenProduct(bool thisUser, bool readOnly)
{
    CRefPtr<IPlatformRegistry> registry = Factory()->CreateRegistry();
    VALIDATE_POINTER_VX_v2(registry.Get(), 1);
    registry->GotoProduct(thisUser, kCompany, kProduct, readOnly);
    return registry;
}

void CSystemDashboard::StoreValue(const char* section, const char* name, const char* value)
{
    (void)OpenProduct(false, false)->SetProperty(section, name, value);
}

HRESULT CSystemDashboard::Initialize()
{
    try
    {
        CRefPtr<IPlatformFactory> factory = Factory();
        CText text;
        factory->CreateGuid(text);
        m_instanceGuid = text;
        m_productName = kProductName;
        m_build = kBuild;

        CRefPtr<IPlatformRegistry> allUsers = OpenProduct(false, false);
        text.Empty();
        if (!allUsers->GetProperty("General", "Machine", text) || text.IsEmpty())
        {
            factory->CreateGuid(text);
            (void)allUsers->SetProperty("General", "Machine", text.GetText());
        }
        m_machineGuid = text;

        text = allUsers->GetProperty("General", "Renderer");
        Assign(m_renderer, text.IsEmpty() ? "Unknown" : text.GetText());
        Assign(m_suggestedBuild, allUsers->GetProperty("UpgradeHD", "Suggested").GetText());
        Assign(m_suggestedBuildDescription, allUsers->GetProperty("UpgradeHD", "Description").GetText());
        if (allUsers->GetProperty("UpgradeHD", "Topic", text))
        {
            m_suggestedBuildTopic = text.ToInt();
        }
        if (allUsers->GetProperty("UpgradeHD", "Size", text))
        {
            m_suggestedBuildSizeKb = text.ToInt();
        }
        if (allUsers->GetProperty("Startup", "Topic", text))
        {
            m_startupTopic = text.ToInt();
        }
        // Exactly "true": the flag unlocks developer functions, so no other spelling counts.
        m_developer = allUsers->GetProperty("General", "Developer").IsEqual("true");

        CRefPtr<IPlatformRegistry> thisUser = OpenProduct(true, false);
        text = thisUser->GetProperty("Support", "Username");
        Assign(m_username, text.IsEmpty() ? "guest" : text.GetText());
        Assign(m_supportPassword, thisUser->GetProperty("Support", "Password").GetText());
        Assign(m_supportUser, thisUser->GetProperty("Support", "User").GetText());
        m_graphicsAcceleration = thisUser->GetProperty("General", "AccelerationLevel").ToInt();

        CRefPtr<IPlatformSystemInfo> info = factory->CreateSystemInfo();
        VALIDATE_POINTER_VX_v2(info.Get(), 1);
        {
            std::lock_guard<std::mutex> guard(m_systemInfoGuard);
            m_systemInfo = info;
        }

        CText cpuName;
        CText cpuSpeed;
        info->GetCPUInfo(cpuName, cpuSpeed);
        CRegExp leadingBlanks("^[\\s]*(.*)");
        if (leadingBlanks.Match(cpuName.GetText() ? cpuName.GetText() : "") &&
            leadingBlanks.GetSnippetCount() > 1)
        {
            CText stripped;
            leadingBlanks.GetSnippetAtIndex(1, stripped);
            cpuName = stripped;
        }
        m_cpuType = cpuName;
        m_cpuSpeed = cpuSpeed.ToInt();

        CText machineName;
        info->GetComputerName(machineName);
        m_machineName = machineName;
        return Update();
    }
    catch (...)
    {
        ReportCurrent(__LINE__, "Error in method Initialize()", eSeverityBug, "Dashboard.Init");
        return E_FAIL;
    }
}

HRESULT CSystemDashboard::Update()
{
    try
    {
        CRefPtr<IPlatformSystemInfo> info = SystemInfo();
        VALIDATE_POINTER_VX_v2(info.Get(), 1);
        std::uint32_t totalPhysical = 0;
        std::uint32_t availablePhysical = 0;
        std::uint32_t totalVirtual = 0;
        std::uint32_t availableVirtual = 0;
        info->GetMemoryStatus(totalPhysical, availablePhysical, totalVirtual, availableVirtual);
        m_physicalRamTotal = static_cast<std::int32_t>(totalPhysical >> 10);
        m_physicalRamFree = static_cast<std::int32_t>(availablePhysical >> 10);
        m_virtualRamTotal = static_cast<std::int32_t>(totalVirtual >> 10);
        m_virtualRamFree = static_cast<std::int32_t>(availableVirtual >> 10);

        std::uint32_t freeForCaller = 0;
        std::uint32_t totalFree = 0;
        info->GetDiskSpace(freeForCaller, totalFree, nullptr);
        m_diskSpaceFree = static_cast<std::int32_t>(freeForCaller >> 10);

        CText osName;
        info->GetOSName(osName);
        m_operatingSystem = osName;

        std::int32_t width = 0;
        std::int32_t height = 0;
        info->GetScreenSize(width, height);
        m_screenWidth = width;
        m_screenHeight = height;
        return S_OK;
    }
    catch (...)
    {
        ReportCurrent(__LINE__, "Error in method Update()", eSeveritySilent, kUpdateTopic);
        return E_FAIL;
    }
}

void CSystemDashboard::MachineId(const char* guid)
{
    Assign(m_machineGuid, guid);
}

CText CSystemDashboard::MachineId()
{
    return Copy(m_machineGuid);
}

void CSystemDashboard::InstanceGuid(const char* guid)
{
    Assign(m_instanceGuid, guid);
}

CText CSystemDashboard::InstanceGuid()
{
    return Copy(m_instanceGuid);
}

void CSystemDashboard::Username(const char* name)
{
    Assign(m_username, name);
}

CText CSystemDashboard::Username()
{
    return Copy(m_username);
}

void CSystemDashboard::ProductName(const char* name)
{
    Assign(m_productName, name);
}

CText CSystemDashboard::ProductName()
{
    return Copy(m_productName);
}

void CSystemDashboard::Build(const char* build)
{
    Assign(m_build, build);
}

CText CSystemDashboard::Build()
{
    return Copy(m_build);
}

void CSystemDashboard::SuggestedBuild(const char* build)
{
    try
    {
        Assign(m_suggestedBuild, build);
        StoreValue("UpgradeHD", "Suggested", build ? build : "");
    }
    catch (...)
    {
        ReportCurrent(__LINE__, "Error in method CSystemDashboard::SuggestedBuild()", eSeveritySilent,
                      kStoreTopic);
    }
}

CText CSystemDashboard::SuggestedBuild()
{
    return Copy(m_suggestedBuild);
}

void CSystemDashboard::SuggestedBuildDescription(const char* description)
{
    try
    {
        Assign(m_suggestedBuildDescription, description);
        StoreValue("UpgradeHD", "Description", description ? description : "");
    }
    catch (...)
    {
        ReportCurrent(__LINE__, "Error in method CSystemDashboard::SuggestedBuildDescription()",
                      eSeveritySilent, kStoreTopic);
    }
}

CText CSystemDashboard::SuggestedBuildDescription()
{
    return Copy(m_suggestedBuildDescription);
}

void CSystemDashboard::SuggestedBuildTopic(std::int32_t topic)
{
    try
    {
        m_suggestedBuildTopic = topic;
        StoreValue("UpgradeHD", "Topic", FormatText("%d", topic).c_str());
    }
    catch (...)
    {
        ReportCurrent(__LINE__, "Error in method CSystemDashboard::SuggestedBuildTopic()", eSeveritySilent,
                      kStoreTopic);
    }
}

std::int32_t CSystemDashboard::SuggestedBuildTopic()
{
    return m_suggestedBuildTopic;
}

void CSystemDashboard::SuggestedBuildSizeKb(std::int32_t sizeKb)
{
    try
    {
        m_suggestedBuildSizeKb = sizeKb;
        StoreValue("UpgradeHD", "Size", FormatText("%d", sizeKb).c_str());
    }
    catch (...)
    {
        ReportCurrent(__LINE__, "Error in method CSystemDashboard::SuggestedBuildSizeKb()", eSeveritySilent,
                      kStoreTopic);
    }
}

std::int32_t CSystemDashboard::SuggestedBuildSizeKb()
{
    return m_suggestedBuildSizeKb;
}

bool CSystemDashboard::Developer()
{
    return m_developer;
}

void CSystemDashboard::Renderer(const char* renderer)
{
    try
    {
        Assign(m_renderer, renderer);
        StoreValue("General", "Renderer", renderer ? renderer : "");
    }
    catch (...)
    {
        ReportCurrent(__LINE__, "Error in method CSystemDashboard::Renderer()", eSeveritySilent, kStoreTopic);
    }
}

CText CSystemDashboard::Renderer()
{
    return Copy(m_renderer);
}

void CSystemDashboard::CpuType(const char* type)
{
    Assign(m_cpuType, type);
}

CText CSystemDashboard::CpuType()
{
    return Copy(m_cpuType);
}

void CSystemDashboard::CpuSpeed(std::int32_t mhz)
{
    m_cpuSpeed = mhz;
}

std::int32_t CSystemDashboard::CpuSpeed()
{
    return m_cpuSpeed;
}

void CSystemDashboard::PhysicalRamTotal(std::int32_t mb)
{
    m_physicalRamTotal = mb;
}

std::int32_t CSystemDashboard::PhysicalRamTotal()
{
    return m_physicalRamTotal;
}

void CSystemDashboard::PhysicalRamFree(std::int32_t mb)
{
    m_physicalRamFree = mb;
}

std::int32_t CSystemDashboard::PhysicalRamFree()
{
    return m_physicalRamFree;
}

void CSystemDashboard::VirtualRamTotal(std::int32_t mb)
{
    m_virtualRamTotal = mb;
}

std::int32_t CSystemDashboard::VirtualRamTotal()
{
    return m_virtualRamTotal;
}

void CSystemDashboard::VirtualRamFree(std::int32_t mb)
{
    m_virtualRamFree = mb;
}

std::int32_t CSystemDashboard::VirtualRamFree()
{
    return m_virtualRamFree;
}

void CSystemDashboard::DiskSpaceFree(std::int32_t mb)
{
    m_diskSpaceFree = mb;
}

std::int32_t CSystemDashboard::DiskSpaceFree()
{
    return m_diskSpaceFree;
}

std::int32_t CSystemDashboard::MaxAllocatable()
{
    CRefPtr<IPlatformSystemInfo> info = SystemInfo();
    if (!info)
    {
        return 0;
    }
    return static_cast<std::int32_t>(info->GetMaxAllocatable(kMaxAllocatableToleranceKb) / 1024);
}

void CSystemDashboard::OperatingSystem(const char* name)
{
    Assign(m_operatingSystem, name);
}

CText CSystemDashboard::OperatingSystem()
{
    return Copy(m_operatingSystem);
}

void CSystemDashboard::ScreenWidth(std::int32_t pixels)
{
    m_screenWidth = pixels;
}

std::int32_t CSystemDashboard::ScreenWidth()
{
    return m_screenWidth;
}

void CSystemDashboard::ScreenHeight(std::int32_t pixels)
{
    m_screenHeight = pixels;
}

std::int32_t CSystemDashboard::ScreenHeight()
{
    return m_screenHeight;
}

void CSystemDashboard::GraphicsAcceleration(std::int32_t level)
{
    m_graphicsAcceleration = level;
}

std::int32_t CSystemDashboard::GraphicsAcceleration()
{
    return m_graphicsAcceleration;
}

void CSystemDashboard::ScannerSerial(const char* serial)
{
    try
    {
        Assign(m_scannerSerial, serial);
    }
    catch (...)
    {
        ReportCurrent(__LINE__, "Error in method CSystemDashboard::ScannerSerial()", eSeveritySilent,
                      kStoreTopic);
    }
}

CText CSystemDashboard::ScannerSerial()
{
    return Copy(m_scannerSerial);
}

void CSystemDashboard::ScannerAttached(bool attached)
{
    m_scannerAttached = attached;
}

bool CSystemDashboard::ScannerAttached()
{
    return m_scannerAttached;
}

void CSystemDashboard::ScannerReady(bool ready)
{
    m_scannerReady = ready;
}

bool CSystemDashboard::ScannerReady()
{
    return m_scannerReady;
}

void CSystemDashboard::PositionerReady(bool ready)
{
    m_positionerReady = ready;
}

bool CSystemDashboard::PositionerReady()
{
    return m_positionerReady;
}

void CSystemDashboard::UsbSpeed(float speed)
{
    m_usbSpeed = speed;
}

float CSystemDashboard::UsbSpeed()
{
    return m_usbSpeed;
}

std::int32_t CSystemDashboard::ReadHealth(const char* subKey, const char* name)
{
    const CText serial = ScannerSerial();
    const std::string section =
        FormatText("Scanners\\%s%s", serial.GetText() ? serial.GetText() : "", subKey);
    CText value;
    if (!OpenProduct(false, true)->GetProperty(section.c_str(), name, value) || value.IsEmpty())
    {
        return kNotChecked;
    }
    return value.ToInt();
}

void CSystemDashboard::StoreHealth(const char* subKey, const char* name, bool good)
{
    const CText serial = ScannerSerial();
    const std::string section =
        FormatText("Scanners\\%s%s", serial.GetText() ? serial.GetText() : "", subKey);
    StoreValue(section.c_str(), name, Word(good));
}

void CSystemDashboard::ScannerLaser(std::int32_t index, bool good)
{
    try
    {
        CRefPtr<IDebugOutput> output = SystemGetDebugOutput();
        if (output)
        {
            output->RecordComment("Dashboard.Changed", "Scanner laser %d set to be: %s", index,
                                  good ? "OK" : "BAD");
        }
        StoreHealth("\\Lasers", FormatText("%d", index).c_str(), good);
    }
    catch (...)
    {
        ReportCurrent(__LINE__, "Error in method CSystemDashboard::ScannerLaser()", eSeveritySilent,
                      kStoreTopic);
    }
}

std::int32_t CSystemDashboard::ScannerLaser(std::int32_t index)
{
    try
    {
        return ReadHealth("\\Lasers", FormatText("%d", index).c_str());
    }
    catch (...)
    {
        ReportCurrent(__LINE__, "Error in method CSystemDashboard::ScannerLaser()", eSeveritySilent,
                      kReadTopic);
        return kNotChecked;
    }
}

void CSystemDashboard::ScannerTemperature(float celsius)
{
    m_scannerTemperature = celsius;
}

float CSystemDashboard::ScannerTemperature()
{
    return m_scannerTemperature;
}

void CSystemDashboard::ScannerCamera(std::int32_t index, bool good)
{
    try
    {
        StoreHealth("\\Cameras", FormatText("%d", index).c_str(), good);
    }
    catch (...)
    {
        ReportCurrent(__LINE__, "Error in method CSystemDashboard::ScannerCamera()", eSeveritySilent,
                      kStoreTopic);
    }
}

std::int32_t CSystemDashboard::ScannerCamera(std::int32_t index)
{
    try
    {
        return ReadHealth("\\Cameras", FormatText("%d", index).c_str());
    }
    catch (...)
    {
        ReportCurrent(__LINE__, "Error in method CSystemDashboard::ScannerCamera()", eSeveritySilent,
                      kReadTopic);
        return kNotChecked;
    }
}

void CSystemDashboard::ScannerLamp(bool good)
{
    try
    {
        StoreHealth("", "Lamp", good);
    }
    catch (...)
    {
        ReportCurrent(__LINE__, "Error in method CSystemDashboard::ScannerLamp()", eSeveritySilent,
                      kStoreTopic);
    }
}

std::int32_t CSystemDashboard::ScannerLamp()
{
    try
    {
        return ReadHealth("", "Lamp");
    }
    catch (...)
    {
        ReportCurrent(__LINE__, "Error in method CSystemDashboard::ScannerLamp()", eSeveritySilent,
                      kReadTopic);
        return kNotChecked;
    }
}

void CSystemDashboard::StartupTopic(std::int32_t topic)
{
    try
    {
        m_startupTopic = topic;
        StoreValue("Startup", "Topic", FormatText("%d", topic).c_str());
    }
    catch (...)
    {
        ReportCurrent(__LINE__, "Error in method CSystemDashboard::StartupTopic()", eSeveritySilent,
                      kStoreTopic);
    }
}

std::int32_t CSystemDashboard::StartupTopic()
{
    return m_startupTopic;
}

bool CSystemDashboard::ReservedQuery(std::int32_t, std::int32_t)
{
    return false;
}

void CSystemDashboard::AttachedObject(CRefPtr<IRefCounted>& object)
{
    object.Release();
}

void CSystemDashboard::Observer(ISystemDashboardObserver* observer)
{
    m_observer = observer;
}

ISystemDashboardObserver* CSystemDashboard::Observer()
{
    return m_observer;
}

void CSystemDashboard::SupportPassword(const char* password)
{
    Assign(m_supportPassword, password);
}

CText CSystemDashboard::SupportPassword()
{
    return Copy(m_supportPassword);
}

void CSystemDashboard::SupportUser(const char* user)
{
    Assign(m_supportUser, user);
}

CText CSystemDashboard::SupportUser()
{
    return Copy(m_supportUser);
}

CText CSystemDashboard::MachineName()
{
    return Copy(m_machineName);
}

void CSystemDashboard::Commit()
{
    try
    {
        if (ISystemDashboardObserver* observer = m_observer)
        {
            observer->OnDashboardChanged();
        }
    }
    catch (...)
    {
        ReportCurrent(__LINE__, "Error in method CSystemDashboard::Commit()", eSeveritySilent, kUpdateTopic);
    }
}

void CSystemDashboard::ReservedNotice(std::int32_t, std::int32_t)
{
}
