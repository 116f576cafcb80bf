#include "device/controllers/ScannerConfigController.h"

#include "device/IDevice.h"
#include "device/controllers/PartControllerSupport.h"
#include "device/parts/PartGuard.h"
#include "device/parts/ScannerConfigFactory.h"
#include "device/parts/Temperature.h"
#include "shared/system/LocalLock.h"
#include "shared/system/ValidatePointer.h"

namespace
{
constexpr const char* kFile = "ScannerConfigController";
} // namespace

CScannerConfigController::CScannerConfigController(std::uint32_t revision,
                                                   const CRefPtr<IDeviceCommandMonitor>& monitor)
    : m_monitor(monitor), m_revision(revision)
{
    m_lock = PartControllerSupport::CreateControllerLock("Error in method CScannerConfigController()");
}

CScannerConfigController::~CScannerConfigController() = default;

IScannerConfig& CScannerConfigController::Part() const
{
    ThrowIfNull(m_config.Get());
    return *m_config;
}

CRefPtr<IScanComm> CScannerConfigController::ScanComm() const
{
    ThrowIfNull(m_monitor.Get());
    CRefPtr<IScanComm> comm = m_monitor->GetScanComm();
    ThrowIfNull(comm.Get());
    return comm;
}

void CScannerConfigController::BasicTest(TestReport&)
{
}

void CScannerConfigController::ExpandedTest(std::int32_t, TestReport&)
{
}

void CScannerConfigController::Initialize()
{
    CLocalLock lock(m_lock.get());
    Guarded(kFile, __LINE__, "Error in method Initialize()",
            [&]
            {
                m_config = nullptr;
                m_config = PartControllerSupport::AttachPart(ScannerConfigFactory::CreatePart(m_revision),
                                                             m_monitor);
            });
}

void CScannerConfigController::Shutdown()
{
}

void CScannerConfigController::SetCalibration(const CRefPtr<IScannerCalibration>& calibration)
{
    CLocalLock lock(m_lock.get());
    Guarded(kFile, __LINE__, "Error in method SetCalibration()",
            [&]
            { PartControllerSupport::CheckCalibration(calibration, IScannerCalibration::kScannerConfig); });
}

void CScannerConfigController::LoadFirmware(const char* path)
{
    CLocalLock lock(m_lock.get());
    Guarded(kFile, __LINE__, "Executing CScannerConfigController::LoadFirmware()",
            [&] { ScanComm()->LoadFirmware(path); });
}

void CScannerConfigController::ResetDevice()
{
    CLocalLock lock(m_lock.get());
    CRefPtr<IScanComm> comm = ScanComm();
    comm->StopReadThread(kStopReadThreadTimeoutMs, true);
    comm->Reset();
}

void CScannerConfigController::ResetPipe(std::uint8_t pipe)
{
    CLocalLock lock(m_lock.get());
    ScanComm()->ResetPipe(pipe);
}

std::string CScannerConfigController::GetConfigInfoString(std::string& text)
{
    CLocalLock lock(m_lock.get());
    text = ScanComm()->GetConfigInfoString();
    return text;
}

std::uint32_t CScannerConfigController::GetHardwareRevision()
{
    CLocalLock lock(m_lock.get());
    return Guarded(kFile, __LINE__, "Error in method GetHardwareRevision()",
                   [&]
                   {
                       Part();
                       return m_revision;
                   });
}

std::uint32_t CScannerConfigController::GetFirmwareRevision()
{
    CLocalLock lock(m_lock.get());
    return Guarded(kFile, __LINE__, "Error in method GetFirmwareRevision()",
                   [&]
                   {
                       Part();
                       CRefPtr<IDevice> device = ScanComm()->GetDevice();
                       ThrowIfNull(device.Get());
                       return static_cast<std::uint32_t>(device->GetVersionWord1());
                   });
}

void CScannerConfigController::EnableScannerWDT()
{
    CLocalLock lock(m_lock.get());
    Part().EnableScannerWDT();
}

void CScannerConfigController::ServiceScannerWDT()
{
    CLocalLock lock(m_lock.get());
    Part().ServiceScannerWDT();
}

void CScannerConfigController::SetScannerLogo(std::uint8_t logo)
{
    CLocalLock lock(m_lock.get());
    Part().SetScannerLogo(logo);
}

void CScannerConfigController::EnableScannerUpdateLB()
{
    CLocalLock lock(m_lock.get());
    Part().EnableScannerUpdateLB();
}

void CScannerConfigController::EnableScannerUpdateTT()
{
    CLocalLock lock(m_lock.get());
    Part().EnableScannerUpdateTT();
}

double CScannerConfigController::GetPowerSupplyVoltage(std::uint32_t supply)
{
    CLocalLock lock(m_lock.get());
    return Part().GetPowerSupplyVoltage(supply);
}

double CScannerConfigController::GetMainboardTempK()
{
    CLocalLock lock(m_lock.get());
    return Part().GetMainboardTempK();
}

double CScannerConfigController::GetMainboardTempC()
{
    CLocalLock lock(m_lock.get());
    return Guarded(kFile, __LINE__, "Error in methodCScannerConfig::GetMainboardTempC()",
                   [&] { return Part().GetMainboardTempK() - kKelvinAtZeroCelsius; });
}

double CScannerConfigController::GetMainboardTempF()
{
    CLocalLock lock(m_lock.get());
    return (Part().GetMainboardTempK() - kKelvinAtZeroCelsius) * 1.8 + 32.0;
}

void CScannerConfigController::EnablePowerManagement(bool enable)
{
    CLocalLock lock(m_lock.get());
    Guarded(kFile, __LINE__, "Error in method EnablePowerManagement()",
            [&] { Part().EnablePowerManagement(enable); });
}
