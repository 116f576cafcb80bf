#include "device/controllers/ScannerController.h"

#include "device/IDevice.h"
#include "device/USBDeviceServices.h"
#include "device/controllers/CameraControllerFactory.h"
#include "device/controllers/ColorFilterControllerFactory.h"
#include "device/controllers/DiffuseSourceControllerFactory.h"
#include "device/controllers/FanControllerFactory.h"
#include "device/controllers/LaserArrayControllerFactory.h"
#include "device/controllers/PandriveControllerFactory.h"
#include "device/controllers/PartControllerSupport.h"
#include "device/controllers/PersistentStoreControllerFactory.h"
#include "device/controllers/ScannerConfigControllerFactory.h"
#include "device/controllers/TurntableControllerFactory.h"
#include "device/parts/PartGuard.h"
#include "shared/platform/IPlatformRegistry.h"
#include "shared/platform/PlatformFactory.h"
#include "shared/system/LocalLock.h"
#include "shared/system/Text.h"
#include "shared/system/ValidatePointer.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace
{
constexpr const char* kFile = "ScannerController";
constexpr std::uint32_t kSupportedRevisions[] = {0, 1, 0x100, 0x101, 0x102, 0x103, 0x104, 0x200, 0x300};

// Polls the condition every step until it holds (0) or the time-out has passed (-1); the
// condition is tested before every pause.
template <class Condition> std::int32_t WaitUntil(std::uint32_t timeoutMs, Condition condition)
{
    std::uint32_t elapsed = 0;
    do
    {
        if (condition())
        {
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(CScannerController::kWaitStepMs));
        elapsed += CScannerController::kWaitStepMs;
    } while (elapsed < timeoutMs);
    return -1;
}
} // namespace

// The ten part controllers. BootUp and Shutdown replace them under the boot lock; every other
// caller takes a reference under the short guard and works on that.
struct CScannerController::SParts
{
    mutable std::mutex guard;
    CRefPtr<IPandriveController> pandrive;
    CRefPtr<IColorFilterController> colorFilter;
    CRefPtr<ICameraController> camera;
    CRefPtr<ILaserArrayController> laserArray;
    CRefPtr<IDiffuseSourceController> diffuseSource;
    CRefPtr<ITurntableController> turntable;
    CRefPtr<ITurntableController> turntable2;
    CRefPtr<IPersistentStoreController> persistentStore;
    CRefPtr<IScannerConfigController> config;
    CRefPtr<IFanController> fan;

    template <class T> CRefPtr<T> Get(CRefPtr<T> SParts::*member) const
    {
        std::lock_guard<std::mutex> lock(guard);
        return this->*member;
    }
};

bool CScannerController::IsSupportedRevision(std::uint32_t revision)
{
    return std::find(std::begin(kSupportedRevisions), std::end(kSupportedRevisions), revision) !=
           std::end(kSupportedRevisions);
}

CScannerController::CScannerController(const CRefPtr<IScanComm>& comm, std::uint32_t revision)
    : m_parts(std::make_unique<SParts>()), m_comm(comm), m_revision(revision)
{
    m_lock = PartControllerSupport::CreateControllerLock("Error in method CScannerController()");
}

CScannerController::~CScannerController()
{
    try
    {
        EnableThermalManagement(false);
    }
    catch (...)
    {
        CError::LogAndDelete(
            WrapCurrentError<CError>(kFile, __LINE__, "Error in method ~CScannerController()"));
    }
    if (m_comm)
    {
        m_comm->SetStatusListener(nullptr);
    }
}

CRefPtr<IScanComm> CScannerController::Comm() const
{
    ThrowIfNull(m_comm.Get());
    return m_comm;
}

void CScannerController::BootUp(bool downloadFirmware, bool enableWatchdog)
{
    try
    {
        CLocalLock lock(m_lock.get());
        if (!m_comm && m_monitor)
        {
            m_comm = m_monitor->GetScanComm();
        }
        if (!m_comm)
        {
            throw NewError<CError>(nullptr, kFile, __LINE__, "%s",
                                   "Boot files and//or Scan Comm Pointers are null");
        }
        if (!m_booted)
        {
            BuildParts();
        }
        if (downloadFirmware && !m_firmwareLoaded)
        {
            UpdateFirmware(enableWatchdog);
        }
    }
    catch (CError* error)
    {
        throw NewError<CError>(error, kFile, __LINE__, "%s", "Executing CScannerController::BootUp()");
    }
}

void CScannerController::BuildParts()
{
    CRefPtr<CDeviceCommandMonitor> monitor = new CDeviceCommandMonitor();
    m_monitor = monitor;
    monitor->SetScanComm(m_comm);
    m_comm->SetStatusListener(CRefPtr<IScanCommStatusListener>(monitor));

    CRefPtr<IDevice> device = m_comm->GetDevice();
    ThrowIfNull(device.Get());
    m_comm->GetHWRev(device);
    const std::uint32_t revision = device->GetHardwareRevision();
    m_revision = revision;
    if (!IsSupportedRevision(revision))
    {
        throw NewError<CError>(nullptr, kFile, __LINE__,
                               "Unreconized scanner revision (0x%x) in CScannerController::BootUp", revision);
    }
    monitor->Initialize();

    const CRefPtr<IDeviceCommandMonitor> shared(monitor);
    SParts built;
    built.pandrive = PandriveControllerFactory::CreateController(revision, shared);
    built.colorFilter = ColorFilterControllerFactory::CreateController(revision, shared);
    built.camera = CameraControllerFactory::CreateController(revision, shared);
    built.laserArray = LaserArrayControllerFactory::CreateController(revision, shared);
    built.diffuseSource = DiffuseSourceControllerFactory::CreateController(revision, shared);
    built.turntable = TurntableControllerFactory::CreateController(revision, shared);
    built.turntable2 = TurntableControllerFactory::CreateController(revision, shared);
    built.persistentStore = PersistentStoreControllerFactory::CreateController(revision, shared);
    built.config = ScannerConfigControllerFactory::CreateController(revision, shared);
    built.fan = FanControllerFactory::CreateController(revision, shared);

    built.pandrive->Initialize();
    built.colorFilter->Initialize();
    built.camera->Initialize();
    built.laserArray->Initialize();
    built.diffuseSource->Initialize();
    built.turntable->Initialize(kTurntableMotor);
    built.turntable2->Initialize(kTurntable2Motor);
    built.persistentStore->Initialize();
    built.config->Initialize();
    built.fan->Initialize();

    {
        std::lock_guard<std::mutex> guard(m_parts->guard);
        m_parts->pandrive = built.pandrive;
        m_parts->colorFilter = built.colorFilter;
        m_parts->camera = built.camera;
        m_parts->laserArray = built.laserArray;
        m_parts->diffuseSource = built.diffuseSource;
        m_parts->turntable = built.turntable;
        m_parts->turntable2 = built.turntable2;
        m_parts->persistentStore = built.persistentStore;
        m_parts->config = built.config;
        m_parts->fan = built.fan;
    }
    m_booted = true;
}

void CScannerController::UpdateFirmware(bool enableWatchdog)
{
    const std::string bootCode = m_comm->FirmwarePathName("BL");
    CSerialNmbr serialNumber;
    std::uint32_t bootCodeVersion = 0;
    if (CRefPtr<IDevice> device = m_comm->GetDevice())
    {
        serialNumber = device->GetSerialNumber();
        bootCodeVersion = static_cast<std::uint32_t>(device->GetBootCodeVersion());
    }
    CRefPtr<IPersistentStoreController> store = GetPersistentStoreController();
    ThrowIfNull(store.Get());
    if (store->UpdateBootCode(bootCode.c_str(), serialNumber, bootCodeVersion, false))
    {
        m_comm->Reset();
    }
    DownloadFwApp();
    if (enableWatchdog)
    {
        CRefPtr<IScannerConfigController> config = GetScannerConfigController();
        ThrowIfNull(config.Get());
        config->EnableScannerWDT();
    }
}

void CScannerController::DownloadFwApp()
{
    Guarded(kFile, __LINE__, "Error executing CScannerController::DownloadFwApp().",
            [&]
            {
                const std::string firmware = Comm()->FirmwarePathName("DL");
                CRefPtr<IScannerConfigController> config = GetScannerConfigController();
                ThrowIfNull(config.Get());
                config->LoadFirmware(firmware.c_str());
                m_firmwareLoaded = true;
                EnableThermalManagement(true);
            });
}

void CScannerController::Shutdown()
{
    try
    {
        CLocalLock lock(m_lock.get());
        EnableThermalManagement(false);
        SParts parts;
        {
            std::lock_guard<std::mutex> guard(m_parts->guard);
            std::swap(parts.pandrive, m_parts->pandrive);
            std::swap(parts.colorFilter, m_parts->colorFilter);
            std::swap(parts.camera, m_parts->camera);
            std::swap(parts.laserArray, m_parts->laserArray);
            std::swap(parts.diffuseSource, m_parts->diffuseSource);
            std::swap(parts.turntable, m_parts->turntable);
            std::swap(parts.turntable2, m_parts->turntable2);
            std::swap(parts.persistentStore, m_parts->persistentStore);
            std::swap(parts.config, m_parts->config);
            std::swap(parts.fan, m_parts->fan);
        }
        m_booted = false;
        m_firmwareLoaded = false;
        IScannerPartController* const order[] = {parts.pandrive.Get(),      parts.colorFilter.Get(),
                                                 parts.camera.Get(),        parts.laserArray.Get(),
                                                 parts.diffuseSource.Get(), parts.turntable.Get(),
                                                 parts.turntable2.Get(),    parts.persistentStore.Get(),
                                                 parts.fan.Get(),           parts.config.Get()};
        for (IScannerPartController* controller : order)
        {
            if (controller)
            {
                controller->Shutdown();
            }
        }
        if (m_comm)
        {
            m_comm->StopReadThread(kStopReadThreadTimeoutMs, true);
        }
    }
    catch (CError* error)
    {
        throw NewError<CError>(error, kFile, __LINE__, "%s", "Error in CScannerController::Shutdown()");
    }
}

void CScannerController::ResetScanner()
{
    Shutdown();
    std::this_thread::sleep_for(std::chrono::milliseconds(kWaitStepMs));
    Comm()->Reset();
}

#define ORVELLE_PART_GETTER(Name, Interface, member)                                                         \
    CRefPtr<Interface> CScannerController::Name()                                                            \
    {                                                                                                        \
        return m_parts->Get(&SParts::member);                                                                \
    }

ORVELLE_PART_GETTER(GetPandriveController, IPandriveController, pandrive)
ORVELLE_PART_GETTER(GetColorFilterController, IColorFilterController, colorFilter)
ORVELLE_PART_GETTER(GetCameraController, ICameraController, camera)
ORVELLE_PART_GETTER(GetLaserArrayController, ILaserArrayController, laserArray)
ORVELLE_PART_GETTER(GetDiffuseSourceController, IDiffuseSourceController, diffuseSource)
ORVELLE_PART_GETTER(GetTurntableController, ITurntableController, turntable)
ORVELLE_PART_GETTER(GetTurntable2Controller, ITurntableController, turntable2)
ORVELLE_PART_GETTER(GetPersistentStoreController, IPersistentStoreController, persistentStore)
ORVELLE_PART_GETTER(GetScannerConfigController, IScannerConfigController, config)
ORVELLE_PART_GETTER(GetFanController, IFanController, fan)
#undef ORVELLE_PART_GETTER

std::uint32_t CScannerController::GetHardwareRevision()
{
    return m_revision;
}

DeviceCommand CScannerController::Query(std::uint8_t type)
{
    const DeviceCommand command = DeviceCommand::Make(type);
    DeviceCommand reply;
    Comm()->CommandResponse(command, reply);
    if (reply.U8(DeviceCommand::kInfoOffset) != 0 || reply.U8(DeviceCommand::kTypeOffset) != type)
    {
        throw NewError<CError>(
            nullptr, kFile, __LINE__,
            "The scanner refused command %u (reply to %u, info %u); nothing is taken from it", type,
            reply.U8(DeviceCommand::kTypeOffset), reply.U8(DeviceCommand::kInfoOffset));
    }
    return reply;
}

std::uint32_t CScannerController::GetFirmwareVersions(std::uint32_t& arm, std::uint32_t& scanner,
                                                      std::uint32_t& steppers, std::uint32_t& dsp)
{
    const DeviceCommand reply = Query(kCmdVersions);
    arm = reply.U32(8);
    scanner = reply.U32(12);
    steppers = reply.U32(16);
    dsp = reply.U32(20);
    return dsp;
}

void CScannerController::QueryPairs(std::uint32_t values[6])
{
    const DeviceCommand reply41 = Query(kCmdBlock41);
    const DeviceCommand reply42 = Query(kCmdBlock42);
    const DeviceCommand reply40 = Query(kCmdBlock40);
    const DeviceCommand* const order[] = {&reply40, &reply41, &reply42};
    for (std::size_t i = 0; i < 3; ++i)
    {
        values[2 * i] = order[i]->U32(16);
        values[2 * i + 1] = order[i]->U32(12);
    }
}

std::uint32_t CScannerController::QueryWords(std::uint32_t values[3])
{
    const DeviceCommand reply41 = Query(kCmdBlock41);
    const DeviceCommand reply42 = Query(kCmdBlock42);
    const DeviceCommand reply40 = Query(kCmdBlock40);
    values[0] = reply40.U32(8);
    values[1] = reply41.U32(8);
    values[2] = reply42.U32(8);
    return values[0];
}

std::uint32_t CScannerController::QueryBlock(std::uint8_t type, std::uint32_t values[5])
{
    const DeviceCommand reply = Query(type);
    constexpr std::size_t kOffsets[5] = {8, 16, 12, 24, 20};
    for (std::size_t i = 0; i < 5; ++i)
    {
        values[i] = reply.U32(kOffsets[i]);
    }
    return values[4];
}

std::uint32_t CScannerController::QueryBlock40(std::uint32_t values[5])
{
    return QueryBlock(kCmdBlock40, values);
}

std::uint32_t CScannerController::QueryBlock43(std::uint32_t values[5])
{
    return QueryBlock(kCmdBlock43, values);
}

std::uint32_t CScannerController::QueryBlock41(std::uint32_t values[5])
{
    return QueryBlock(kCmdBlock41, values);
}

std::uint32_t CScannerController::QueryBlock42(std::uint32_t values[5])
{
    return QueryBlock(kCmdBlock42, values);
}

std::uint32_t CScannerController::QueryDeviceWord()
{
    return Query(kCmdDeviceWord).U32(8);
}

std::uint32_t CScannerController::GetDeviceInfoWord()
{
    CRefPtr<IDevice> device = Comm()->GetDevice();
    ThrowIfNull(device.Get());
    return static_cast<std::uint32_t>(device->GetInfoWord());
}

float CScannerController::TestUsbTransferRate()
{
    if (!m_comm)
    {
        throw NewError<CError>(
            nullptr, kFile, __LINE__, "%s",
            "CScannerController::TestUsbTransferRate was called before a Scancomm was present.");
    }
    return m_comm->TestDataRate();
}

std::int32_t CScannerController::WaitForTurntable(CRefPtr<ITurntableController> turntable,
                                                  std::uint32_t timeoutMs, const char* context)
{
    return Guarded(kFile, __LINE__, context,
                   [&]
                   {
                       ThrowIfNull(turntable.Get());
                       return WaitUntil(timeoutMs, [&] { return turntable->IsTurntableConnected() != 0; });
                   });
}

std::int32_t CScannerController::WaitForTurntableReady(std::uint32_t timeoutMs)
{
    return WaitForTurntable(GetTurntableController(), timeoutMs,
                            "Error in CScannerController::INT WaitForTurntableReady()");
}

std::int32_t CScannerController::WaitForTurntable2Ready(std::uint32_t timeoutMs)
{
    return WaitForTurntable(GetTurntable2Controller(), timeoutMs,
                            "Error in CScannerController::INT WaitForTurntable2Ready()");
}

std::int32_t CScannerController::WaitForLaserBoardReady(std::uint32_t timeoutMs)
{
    return Guarded(kFile, __LINE__, "Error in CScannerController::INT WaitForLaserBoardReady()",
                   [&]
                   {
                       return WaitUntil(timeoutMs,
                                        [&]
                                        {
                                            CRefPtr<ILaserArrayController> lasers = GetLaserArrayController();
                                            return lasers && m_comm && m_comm->IsAttached() &&
                                                   lasers->IsLaserBoardReady();
                                        });
                   });
}

std::string CScannerController::FirmwarePathName(const char* suffix)
{
    return Guarded(kFile, __LINE__, "Error executing CScannerController::FirmwarePathName().",
                   [&]
                   {
                       CRefPtr<IPlatformFactory> factory = CPlatformFactory::GetCurrentOrSingleton();
                       ThrowIfNull(factory.Get());
                       CRefPtr<IPlatformRegistry> registry(factory->CreateRegistry());
                       ThrowIfNull(registry.Get());
                       registry->GotoProduct(false, "Varnholt", "Orvelle", true);
                       const CText setting = registry->GetProperty("General", "FwPath");
                       return CUSBDeviceServices::FirmwarePathFromSetting(
                           setting.GetText(), [&] { return m_revision.load(); }, suffix);
                   });
}

void CScannerController::SetDepthRange(std::int32_t range)
{
    Guarded(kFile, __LINE__, "Error in method SetDepthRange()",
            [&]
            {
                CRefPtr<ICameraController> camera = GetCameraController();
                CRefPtr<ILaserArrayController> lasers = GetLaserArrayController();
                if (range >= 0 && range <= 2)
                {
                    ThrowIfNull(camera.Get());
                    ThrowIfNull(lasers.Get());
                    camera->SetImageSensorID(range == 0 ? 3 : 4);
                    lasers->SetDepthRange(range);
                }
                CRefPtr<IColorFilterController> filter = GetColorFilterController();
                ThrowIfNull(filter.Get());
                if (filter->HasColorFilter())
                {
                    filter->SetFilterSpeed(range);
                }
            });
}

void CScannerController::StartFirmwareLogging(const char* path)
{
    if (m_comm)
    {
        m_comm->StartLogging(path);
    }
}

void CScannerController::StopFirmwareLogging()
{
    if (m_comm)
    {
        m_comm->StopLogging();
    }
}

void CScannerController::EnableCommandLog(bool enable, const char* fileName)
{
    if (CRefPtr<CDeviceCommandMonitor> monitor = m_monitor)
    {
        monitor->SetWriteThrough(enable);
        if (fileName)
        {
            monitor->SetLogFileName(fileName);
        }
    }
}

void CScannerController::EnableThermalManagement(bool enable)
{
    CRefPtr<IFanController> fan = GetFanController();
    if (!fan)
    {
        return;
    }
    CRefPtr<ICameraController> camera = GetCameraController();
    if (camera && camera->HasLensHeater(true))
    {
        fan->EnableScannerAutoManage(enable, kHeatedLensFanThresholdF);
        camera->SetLensHeater(true, true);
        camera->SetLensHeater(true, false);
        return;
    }
    fan->EnableScannerAutoManage(enable, kFanThresholdF);
}

std::unique_ptr<std::uint8_t[]> CScannerController::ReadDeviceMemory(std::uint32_t& address,
                                                                     std::uint32_t& length,
                                                                     std::uint8_t target, std::uint8_t kind)
{
    CRefPtr<IScanComm> comm = Comm();
    const auto request =
        [&](std::uint8_t viaPipe, std::uint32_t at, std::uint32_t count, DeviceCommand& reply)
    {
        DeviceCommand command = DeviceCommand::Make(DeviceCommand::kBulkTransfer);
        command.SetU8(DeviceCommand::kBulkKindOffset, kind);
        command.SetU8(DeviceCommand::kBulkOperationOffset, DeviceCommand::kBulkRead);
        command.SetU8(DeviceCommand::kBulkTargetOffset, target);
        command.SetU8(DeviceCommand::kBulkViaPipeOffset, viaPipe);
        command.SetU32(DeviceCommand::kBulkAddressOffset, at);
        command.SetU32(DeviceCommand::kBulkLengthOffset, count);
        return comm->RetrieveData(&command, &reply);
    };
    DeviceCommand reply;
    if (kind <= 1)
    {
        std::unique_ptr<std::uint8_t[]> data = request(1, address, length, reply);
        address = reply.U32(DeviceCommand::kBulkAddressOffset);
        length = data ? reply.U32(DeviceCommand::kBulkLengthOffset) : 0;
        return data;
    }
    // Byte-wide memories answer a byte behind: the first reply is one byte longer than asked, and
    // each further byte comes as the second of a two-byte read.
    std::unique_ptr<std::uint8_t[]> data = request(1, address, length + 1, reply);
    address = reply.U32(DeviceCommand::kBulkAddressOffset);
    const std::uint32_t replied = reply.U32(DeviceCommand::kBulkLengthOffset);
    if (!data || replied < 2)
    {
        length = 0;
        return data;
    }
    // Never more than was asked for, whatever the reply claims.
    length = std::min(replied - 1, length);
    data[0] = data[1];
    for (std::uint32_t i = 1; i < length; ++i)
    {
        DeviceCommand byteReply;
        const std::unique_ptr<std::uint8_t[]> pair = request(0, address + i, 2, byteReply);
        if (!pair || byteReply.U32(DeviceCommand::kBulkLengthOffset) < 2)
        {
            throw NewError<CError>(nullptr, kFile, __LINE__,
                                   "No data for byte %u of the device memory read at 0x%08X", i, address);
        }
        data[i] = pair[1];
    }
    return data;
}

void CScannerController::WriteDeviceMemory(std::uint32_t address, std::uint32_t length,
                                           const std::uint8_t* data, std::uint8_t target, std::uint8_t kind,
                                           std::uint8_t)
{
    CRefPtr<IScanComm> comm = Comm();
    if (length > 0)
    {
        ThrowIfNull(data);
    }
    const auto send =
        [&](std::uint8_t viaPipe, std::uint32_t at, std::uint32_t count, const std::uint8_t* bytes)
    {
        DeviceCommand command = DeviceCommand::Make(DeviceCommand::kBulkTransfer);
        command.SetU8(DeviceCommand::kBulkKindOffset, kind);
        command.SetU8(DeviceCommand::kBulkOperationOffset, DeviceCommand::kBulkWrite);
        command.SetU8(DeviceCommand::kBulkTargetOffset, target);
        command.SetU8(DeviceCommand::kBulkViaPipeOffset, viaPipe);
        command.SetU32(DeviceCommand::kBulkAddressOffset, at);
        command.SetU32(DeviceCommand::kBulkLengthOffset, count);
        DeviceCommand reply;
        comm->SendData(&command, &reply, bytes);
    };
    if (kind <= 1)
    {
        send(1, address, length, data);
        return;
    }
    for (std::uint32_t i = 0; i < length; ++i)
    {
        send(0, address + i, 1, data + i);
    }
}

void CScannerController::SendFirmwareLogCommand(std::uint32_t value)
{
    DeviceCommand command = DeviceCommand::Make(kCmdFirmwareLog);
    command.SetU32(8, value);
    Comm()->Command(command);
}
