#include "device/controllers/CameraController.h"

#include "device/ImageDataListener.h"
#include "device/controllers/PartControllerSupport.h"
#include "device/parts/ADCFactory.h"
#include "device/parts/ADC_CCDFactory.h"
#include "device/parts/CCDFactory.h"
#include "device/parts/ImageSensorFactory.h"
#include "device/parts/LensFactory.h"
#include "device/parts/PartGuard.h"
#include "shared/system/IDebugOutput.h"
#include "shared/system/LocalLock.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/TypeConvert.h"
#include "shared/system/ValidatePointer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <set>
#include <vector>

namespace
{
constexpr const char* kFile = "CameraController";
constexpr const char* kArea = "CCameraController";
constexpr std::uint8_t kSubtractAmbient = 8;
constexpr double kKelvinOffset = 273.15;

// A line for the debug output, when there is one.
void Record(const char* area, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Record(const char* area, const char* format, ...)
{
    if (CRefPtr<IDebugOutput> output = SystemGetDebugOutput())
    {
        va_list args;
        va_start(args, format);
        const std::string text = FormatTextV(format, args);
        va_end(args);
        output->RecordComment(area, "%s", text.c_str());
    }
}

template <class T> T& Must(const CRefPtr<T>& part)
{
    VALIDATE_POINTER_VX_v2(part.Get(), 1);
    return *part;
}

[[noreturn]] void Fail(int line, const char* message)
{
    throw NewError<CError>(nullptr, kFile, line, "%s", message);
}

double Fahrenheit(double celsius)
{
    return celsius * 1.8 + 32.0;
}

// The mean byte value of a frame; the frame holds at least one byte.
std::uint32_t Mean(const IRawImageData& frame)
{
    const std::uint8_t* bytes = frame.GetBuffer(0);
    const std::uint32_t size = frame.GetSize();
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < size; ++i)
    {
        sum += bytes[i];
    }
    return static_cast<std::uint32_t>(sum / size);
}
} // namespace

CCameraController::CCameraController(std::uint32_t revision, const CRefPtr<IDeviceCommandMonitor>& monitor)
    : m_revision(revision), m_monitor(monitor), m_lock(PartControllerSupport::CreateControllerLock())
{
}

CCameraController::~CCameraController() = default;

CCameraController::SParts CCameraController::Parts() const
{
    std::lock_guard<std::mutex> guard(m_partsLock);
    return m_parts;
}

IImageSensor& CCameraController::ActiveSensor(SParts& parts) const
{
    Must(parts.imagerSensor);
    switch (m_activeImagerId.load())
    {
    case kLineImager:
        return Must(parts.ccdSensor);
    case kNearImager:
    case kFarImager:
        return *parts.imagerSensor;
    default:
        Fail(__LINE__, "Current Imager ID is Invalid!");
    }
}

IAnalogDigitalConverter& CCameraController::ActiveConverter(SParts& parts) const
{
    Must(parts.imagerConverter);
    switch (m_activeImagerId.load())
    {
    case kLineImager:
        return Must(parts.ccdConverter);
    case kNearImager:
    case kFarImager:
        return *parts.imagerConverter;
    default:
        Fail(__LINE__, "Current Imager ID is Invalid!");
    }
}

IImageSensor& CCameraController::ReportingSensor(SParts& parts) const
{
    return m_activeImagerId == kLineImager ? Must(parts.ccdSensor) : Must(parts.imagerSensor);
}

ILens& CCameraController::Lens(SParts& parts, bool nearLens) const
{
    return nearLens ? Must(parts.lens3) : Must(parts.lens4);
}

ILens& CCameraController::QueryLens(SParts& parts) const
{
    return Lens(parts, m_activeImagerId == kNearImager);
}

bool CCameraController::ActiveCameraIsNear(const char* message) const
{
    const std::int32_t id = m_activeImagerId;
    if (id != kNearImager && id != kFarImager)
    {
        Fail(__LINE__, message);
    }
    return id == kNearImager;
}

template <class Setter> void CCameraController::SetOnSensor(const char* context, int line, Setter&& setter)
{
    Guarded(kFile, line, context,
            [&]
            {
                CLocalLock lock(m_lock.get());
                m_refreshPending = true;
                SParts parts = Parts();
                setter(ActiveSensor(parts));
            });
}

template <class Getter>
auto CCameraController::GetFromSensor(const char* context, int line, bool refresh, Getter&& getter)
{
    return Guarded(kFile, line, context,
                   [&]
                   {
                       CLocalLock lock(m_lock.get());
                       if (refresh)
                       {
                           RefreshSettings();
                       }
                       SParts parts = Parts();
                       return getter(ActiveSensor(parts));
                   });
}

// Parts and lifecycle.

void CCameraController::BasicTest(TestReport&)
{
}

void CCameraController::Initialize()
{
    Guarded(kFile, __LINE__, "Error in Initialize()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                SParts old;
                {
                    std::lock_guard<std::mutex> guard(m_partsLock);
                    std::swap(old, m_parts);
                }
                old = SParts();
                SParts fresh;
                fresh.imagerSensor = ImageSensorFactory::CreatePart(m_revision);
                fresh.ccdSensor = CCDFactory::CreatePart(m_revision);
                fresh.imagerConverter = ADCFactory::CreatePart(m_revision);
                fresh.ccdConverter = ADC_CCDFactory::CreatePart(m_revision);
                fresh.lens3 = LensFactory::CreatePart(m_revision, kNearLensInches, false);
                fresh.lens4 = LensFactory::CreatePart(m_revision, kFarLensInches, false);
                Must(fresh.imagerSensor).SetCommandMonitor(m_monitor);
                Must(fresh.ccdSensor).SetCommandMonitor(m_monitor);
                Must(fresh.imagerConverter).SetCommandMonitor(m_monitor);
                Must(fresh.ccdConverter).SetCommandMonitor(m_monitor);
                Must(fresh.lens3).SetCommandMonitor(m_monitor);
                Must(fresh.lens4).SetCommandMonitor(m_monitor);
                std::lock_guard<std::mutex> guard(m_partsLock);
                m_parts = std::move(fresh);
            });
}

void CCameraController::Shutdown()
{
    Guarded(kFile, __LINE__, "Error in method Shutdown()",
            [&]
            {
                SParts parts = Parts();
                if (parts.imagerSensor)
                {
                    parts.imagerSensor->Stop();
                }
                else if (parts.ccdSensor)
                {
                    parts.ccdSensor->Stop();
                }
            });
}

void CCameraController::SetCalibration(const CRefPtr<IScannerCalibration>& calibration)
{
    Guarded(kFile, __LINE__, "Error in SetCalibration()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                PartControllerSupport::CheckCalibration(calibration, IScannerCalibration::kCamera);
            });
}

// Active imager.

void CCameraController::SetImageSensorID(std::int32_t id)
{
    Guarded(kFile, __LINE__, "Error in method SetImageSensorID()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                if (id != kLineImager && id != kNearImager && id != kFarImager)
                {
                    Fail(__LINE__, "Invalid Imager ID!");
                }
                m_refreshPending = true;
                SParts parts = Parts();
                Must(parts.imagerSensor);
                Must(parts.imagerConverter);
                parts.imagerSensor->SetImageSensorID(static_cast<std::uint32_t>(id));
                Must(parts.ccdSensor).SetImageSensorID(static_cast<std::uint32_t>(id));
                parts.imagerConverter->SetImageSensorID(id);
                m_activeImagerId = id;
            });
}

std::int32_t CCameraController::GetImageSensorID()
{
    return Guarded(kFile, __LINE__, "Error in method GetImageSensorID()",
                   [&]
                   {
                       SParts parts = Parts();
                       Must(parts.imagerSensor);
                       return m_activeImagerId.load();
                   });
}

// Settings protocol and imaging.

void CCameraController::SendSettings()
{
    Guarded(kFile, __LINE__, "Error in method SendSettings()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                SParts parts = Parts();
                Must(parts.imagerSensor);
                Must(parts.imagerConverter);
                if (m_imaging)
                {
                    Fail(__LINE__, "Imager is running during call to CCameraController::SendSettings");
                }
                ActiveSensor(parts).SendSettings();
                ActiveConverter(parts).SendSettings();
                m_refreshPending = true;
            });
}

void CCameraController::RefreshSettings()
{
    Guarded(kFile, __LINE__, "Error in method RefreshSettings()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                if (!m_refreshPending)
                {
                    return;
                }
                SParts parts = Parts();
                Must(parts.imagerSensor);
                Must(parts.imagerConverter);
                Must(parts.ccdSensor);
                Must(parts.ccdConverter);
                ActiveSensor(parts).RefreshSettings();
                ActiveConverter(parts).RefreshSettings();
                m_refreshPending = false;
                Record("@@@", " RefreshSettings......");
            });
}

void CCameraController::Start(const CRefPtr<IImageDataListener>& listener)
{
    Guarded(kFile, __LINE__, "Error in Start()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                SendSettings();
                m_imaging = true;
                SParts parts = Parts();
                IImageSensor& sensor = ActiveSensor(parts);
                try
                {
                    sensor.Start(listener);
                }
                catch (...)
                {
                    // An imager that did not start must not block the next SendSettings: stop
                    // whatever part of the start reached the scanner and clear the flag.
                    m_imaging = false;
                    try
                    {
                        sensor.Stop();
                    }
                    catch (...)
                    {
                        DiscardCurrentError();
                    }
                    throw;
                }
            });
}

void CCameraController::Stop()
{
    Guarded(kFile, __LINE__, "Error in Stop()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                SParts parts = Parts();
                Must(parts.imagerSensor);
                m_imaging = false;
                ActiveSensor(parts).Stop();
            });
}

void CCameraController::WaitForImagingCompletion(std::uint32_t timeoutMs)
{
    Guarded(kFile, __LINE__, "Error in WaitForImagingCompletion()",
            [&]
            {
                SParts parts = Parts();
                Must(parts.imagerSensor);
                ActiveSensor(parts).WaitForImagingCompletion(timeoutMs);
            });
}

CRefPtr<IRawImageData> CCameraController::CaptureImage()
{
    return Guarded(kFile, __LINE__, "Error in method CaptureImage()",
                   [&]
                   {
                       CLocalLock lock(m_lock.get());
                       SendSettings();
                       CRefPtr<CImageDataListener> listener = new CImageDataListener();
                       Start(CRefPtr<IImageDataListener>(listener));
                       CRefPtr<IRawImageData> frame;
                       try
                       {
                           const auto wait =
                               static_cast<std::int32_t>(std::min<std::uint32_t>(m_frameWaitMs, 0x7FFFFFFF));
                           // The first frame after a start is never a clean exposure.
                           frame = listener->GetImage(wait);
                           frame = listener->GetImage(wait);
                       }
                       catch (...)
                       {
                           // A failed wait must not leave the imager running for the next caller.
                           try
                           {
                               Stop();
                           }
                           catch (...)
                           {
                               DiscardCurrentError();
                           }
                           throw;
                       }
                       Stop();
                       return frame;
                   });
}

// Sensor and converter queries.

void CCameraController::GetMaxImageSize(std::int32_t& width, std::int32_t& height)
{
    Guarded(kFile, __LINE__, "Error in method GetMaxImageSize()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                SParts parts = Parts();
                IImageSensor& sensor = ActiveSensor(parts);
                width = static_cast<std::int32_t>(sensor.GetMaxX());
                height = static_cast<std::int32_t>(sensor.GetMaxY());
            });
}

void CCameraController::GetDefaultROI(std::int32_t& x1, std::int32_t& y1, std::int32_t& x2, std::int32_t& y2)
{
    GetFromSensor("Error in GetDefaultROI()", __LINE__, false,
                  [&](IImageSensor& sensor) { sensor.GetDefaultROI(x1, y1, x2, y2); });
}

void CCameraController::GetCurrentROI(std::int32_t& x1, std::int32_t& x2, std::int32_t& y1, std::int32_t& y2)
{
    GetFromSensor("Error in GetCurrentROI()", __LINE__, true,
                  [&](IImageSensor& sensor) { sensor.GetROI(x1, y1, x2, y2); });
}

std::int32_t CCameraController::GetColorChannelCount()
{
    return GetFromSensor("Error in GetColorChannelCount()", __LINE__, true,
                         [](IImageSensor& sensor)
                         { return static_cast<std::int32_t>(sensor.GetColorChannelCount()); });
}

double CCameraController::GetPhysicalPixelSize()
{
    return GetFromSensor("Error in GetPhysicalPixelSize()", __LINE__, false,
                         [](IImageSensor& sensor) { return sensor.GetPhysicalPixelSize(); });
}

double CCameraController::GetPhysicalChannelSeparation()
{
    return GetFromSensor("Error in GetPhysicalChannelSeparation()", __LINE__, false,
                         [](IImageSensor& sensor) { return sensor.GetPhysicalChannelSeparation(); });
}

std::int32_t CCameraController::GetExpectedNoise()
{
    return GetFromSensor("Error in GetExpectedNoise()", __LINE__, false,
                         [](IImageSensor& sensor)
                         { return static_cast<std::int32_t>(sensor.GetExpectedNoise()); });
}

double CCameraController::GetMaxGain()
{
    return Guarded(kFile, __LINE__, "Error in GetMaxGain()",
                   [&]
                   {
                       SParts parts = Parts();
                       return static_cast<double>(ActiveConverter(parts).GetMaxGain());
                   });
}

std::uint32_t CCameraController::GetGainBitResolution()
{
    return Guarded(kFile, __LINE__, "Error in GetGainBitResolution()",
                   [&]
                   {
                       SParts parts = Parts();
                       return ToUINT(ActiveConverter(parts).GetGainBitResolution(), true);
                   });
}

void CCameraController::GetCurrentGain(float& red, float& green, float& blue)
{
    Guarded(kFile, __LINE__, "Error in GetCurrentGain()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                RefreshSettings();
                SParts parts = Parts();
                ActiveConverter(parts).GetCurrentGain(red, green, blue);
            });
}

double CCameraController::GetMinOffset()
{
    return Guarded(kFile, __LINE__, "Error in GetMinOffset()",
                   [&]
                   {
                       SParts parts = Parts();
                       return static_cast<double>(ActiveConverter(parts).GetMinOffset());
                   });
}

double CCameraController::GetMaxOffset()
{
    return Guarded(kFile, __LINE__, "Error in GetMaxOffset()",
                   [&]
                   {
                       SParts parts = Parts();
                       return static_cast<double>(ActiveConverter(parts).GetMaxOffset());
                   });
}

std::uint32_t CCameraController::GetOffsetBitResolution()
{
    return Guarded(kFile, __LINE__, "Error in GetOffsetBitResolution()",
                   [&]
                   {
                       SParts parts = Parts();
                       return ToUINT(ActiveConverter(parts).GetOffsetBitResolution(), true);
                   });
}

void CCameraController::GetCurrentOffset(float& o1, float& o2, float& o3, float& o4)
{
    Guarded(kFile, __LINE__, "Error in GetCurrentOffset()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                RefreshSettings();
                SParts parts = Parts();
                Must(parts.imagerSensor);
                ActiveConverter(parts).GetCurrentOffset(o1, o2, o3, o4);
            });
}

// Exposure and sensor queries.

std::uint32_t CCameraController::GetMinimumExposureTime()
{
    return Guarded(kFile, __LINE__, "Error in GetMinimumExposureTime()",
                   [&]
                   {
                       SParts parts = Parts();
                       return static_cast<std::uint32_t>(ActiveSensor(parts).GetMinimumExposureTime());
                   });
}

std::uint32_t CCameraController::GetMaximumExposureTime()
{
    return Guarded(kFile, __LINE__, "Error in GetMaximumExposureTime()",
                   [&]
                   {
                       SParts parts = Parts();
                       return static_cast<std::uint32_t>(ActiveSensor(parts).GetMaximumExposureTime());
                   });
}

std::uint32_t CCameraController::GetExposureCount()
{
    return GetFromSensor("Error in GetExposureCount()", __LINE__, true,
                         [](IImageSensor& sensor) { return sensor.GetExposureCount(); });
}

std::uint32_t CCameraController::GetExposureTime()
{
    return GetFromSensor("Error in GetExposureTime()", __LINE__, true,
                         [](IImageSensor& sensor) { return sensor.GetExposureTime(); });
}

double CCameraController::GetExposureTimeNormalized()
{
    return Guarded(kFile, __LINE__, "Error in GetExposureTimeNormalized()",
                   [&]
                   {
                       CLocalLock lock(m_lock.get());
                       const std::uint32_t time = GetExposureTime();
                       const std::uint32_t maximum = GetMaximumExposureTime();
                       return maximum == 0 ? 0.0 : static_cast<double>(time) / static_cast<double>(maximum);
                   });
}

std::uint32_t CCameraController::GetExposurePeriod()
{
    return GetFromSensor("Error in GetExposurePeriod()", __LINE__, true,
                         [](IImageSensor& sensor) { return sensor.GetExposurePeriod(); });
}

std::int32_t CCameraController::GetSettleTime()
{
    return m_settleTime;
}

std::uint32_t CCameraController::GetExposureSteps()
{
    return Guarded(kFile, __LINE__, "Error in GetExposureSteps()",
                   [&]
                   {
                       SParts parts = Parts();
                       return ActiveSensor(parts).GetExposureSteps();
                   });
}

std::uint8_t CCameraController::GetCombinePixels()
{
    return GetFromSensor("Error in GetCombinePixels()", __LINE__, true,
                         [](IImageSensor& sensor) { return sensor.GetCombinePixels(); });
}

bool CCameraController::GetSubtractAmbient()
{
    return GetFromSensor("Error in GetSubtractAmbient()", __LINE__, true,
                         [](IImageSensor& sensor)
                         { return (sensor.GetImagingOptions() & kSubtractAmbient) != 0; });
}

std::uint8_t CCameraController::BitsPerSample()
{
    return Guarded(kFile, __LINE__, "Error in BitsPerSample()",
                   [&]
                   {
                       SParts parts = Parts();
                       return ActiveSensor(parts).BitsPerSample();
                   });
}

double CCameraController::ReservedQueryA(std::int32_t)
{
    return 0.0;
}

double CCameraController::ReservedQueryB(std::int32_t, std::int32_t, std::int32_t)
{
    return 0.0;
}

double CCameraController::ReservedQueryC(std::int32_t)
{
    return 0.0;
}

std::uint32_t CCameraController::ReservedQueryD()
{
    return 65535;
}

std::uint32_t CCameraController::ReservedQueryE()
{
    return 0xE666;
}

std::uint8_t CCameraController::GetImagingMode()
{
    return Guarded(kFile, __LINE__, "Error in method GetImagingMode()",
                   [&]
                   {
                       CLocalLock lock(m_lock.get());
                       SParts parts = Parts();
                       return ReportingSensor(parts).GetImagingMode();
                   });
}

std::uint16_t CCameraController::GetTransmitRate()
{
    return Guarded(kFile, __LINE__, "Error in method GetTransmitRate()",
                   [&]
                   {
                       CLocalLock lock(m_lock.get());
                       SParts parts = Parts();
                       return ReportingSensor(parts).GetTransmitRate();
                   });
}

std::uint32_t CCameraController::GetDataRate()
{
    return Guarded(kFile, __LINE__, "Error in method GetDataRate()",
                   [&]
                   {
                       CLocalLock lock(m_lock.get());
                       SParts parts = Parts();
                       return ReportingSensor(parts).GetDataRate();
                   });
}

std::uint32_t CCameraController::GetImageModeCount()
{
    return m_revision < 258 ? 1 : 4;
}

// Settings.

void CCameraController::SetROI(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2)
{
    SetOnSensor("Error in SetROI()", __LINE__,
                [&](IImageSensor& sensor)
                {
                    sensor.SetROI(x1, y1, x2, y2);
                    Record(kArea, "@@@ CCameraController::SetROI: X1=%d Y1=%d X2=%d Y2=%d", x1, y1, x2, y2);
                });
}

void CCameraController::SetGain(float red, float green, float blue)
{
    Guarded(kFile, __LINE__, "Error in SetGain()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                m_refreshPending = true;
                SParts parts = Parts();
                Must(parts.ccdConverter);
                ActiveConverter(parts).SetGain(red, green, blue);
                Record(kArea, "@@@ CCameraController::SetGain: R=%.4f G=%.4f B=%.4f", red, green, blue);
            });
}

void CCameraController::SetOffset(float o1, float o2, float o3, float o4)
{
    Guarded(kFile, __LINE__, "Error in SetOffset()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                m_refreshPending = true;
                SParts parts = Parts();
                ActiveConverter(parts).SetOffset(o1, o2, o3, o4);
            });
}

void CCameraController::SetExposureCount(std::uint32_t count)
{
    SetOnSensor("Error in SetExposureCount()", __LINE__,
                [&](IImageSensor& sensor) { sensor.SetExposureCount(count); });
}

void CCameraController::SetExposureTime(std::uint32_t time)
{
    Record(kArea, "SetExposureTime: %u, imager: %d", time, m_activeImagerId.load());
    SetOnSensor("Error in SetExposureTime()", __LINE__,
                [&](IImageSensor& sensor) { sensor.SetExposureTime(time); });
}

void CCameraController::SetExposureTimeNormalized(double fraction)
{
    Guarded(kFile, __LINE__, "Error in SetExposureTimeNormalized()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                Record(kArea, "SetExposureTimeNormalized: %.6lf", fraction);
                m_refreshPending = true;
                SParts parts = Parts();
                const double maximum = ActiveSensor(parts).GetMaximumExposureTime();
                SetExposureTime(ToUINT(fraction * maximum, true));
            });
}

void CCameraController::SetSettleTime(std::int32_t time)
{
    Guarded(kFile, __LINE__, "Error in SetSettleTime()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                m_refreshPending = true;
                m_settleTime = time;
            });
}

void CCameraController::SetExposureSteps(std::uint32_t steps)
{
    SetOnSensor("Error in SetExposureSteps()", __LINE__,
                [&](IImageSensor& sensor) { sensor.SetExposureSteps(steps); });
}

void CCameraController::SetExposurePeriod(std::uint32_t period)
{
    SetOnSensor("Error in SetExposurePeriod()", __LINE__,
                [&](IImageSensor& sensor) { sensor.SetExposurePeriod(period); });
}

void CCameraController::SetCombinePixels(std::uint32_t combine)
{
    SetOnSensor("Error in SetCombinePixels()", __LINE__,
                [&](IImageSensor& sensor) { sensor.SetCombinePixels(static_cast<std::uint8_t>(combine)); });
}

void CCameraController::SetSubtractAmbient(bool subtract)
{
    SetOnSensor("Error in SetSubtractAmbient()", __LINE__,
                [&](IImageSensor& sensor) { sensor.SetImagingOptions(subtract ? kSubtractAmbient : 0); });
}

void CCameraController::SetImageReduce(bool reduce)
{
    SetOnSensor("Error in method SetImageReduce()", __LINE__,
                [&](IImageSensor& sensor) { sensor.SetImageReduce(reduce); });
}

void CCameraController::SetTransmitRate(std::uint16_t rate)
{
    SetOnSensor("Error in method SetTransmitRate()", __LINE__,
                [&](IImageSensor& sensor) { sensor.SetTransmitRate(rate); });
}

void CCameraController::SetDataRate(std::uint32_t rate)
{
    SetOnSensor("Error in method SetDataRate()", __LINE__,
                [&](IImageSensor& sensor) { sensor.SetDataRate(rate); });
}

void CCameraController::SetDSPOptions(std::uint8_t options)
{
    SetOnSensor("Error in method SetDSPOptions()", __LINE__,
                [&](IImageSensor& sensor) { sensor.SetDSPOptions(options); });
}

void CCameraController::SetImagingMode(std::uint32_t mode)
{
    SetOnSensor("Error in method SetImagingMode()", __LINE__,
                [&](IImageSensor& sensor)
                {
                    const auto low = static_cast<std::uint8_t>(mode);
                    sensor.SetImagingMode(low);
                    Record("@@@", "SetImageMode: %d", low);
                });
}

// Registers.

std::uint8_t CCameraController::ReadSensorRegister(std::uint8_t reg, std::int32_t imagerId)
{
    CLocalLock lock(m_lock.get());
    SParts parts = Parts();
    return Must(parts.imagerSensor).GetCameraRegisterValue(reg, static_cast<std::uint32_t>(imagerId));
}

void CCameraController::WriteSensorRegister(std::uint8_t reg, std::uint8_t value, std::int32_t imagerId)
{
    CLocalLock lock(m_lock.get());
    SParts parts = Parts();
    m_refreshPending = true;
    Must(parts.imagerSensor).SetCameraRegisterValue(reg, value, static_cast<std::uint32_t>(imagerId));
    RefreshSettings();
}

std::uint8_t CCameraController::ReadConverterRegister(std::uint32_t reg)
{
    CLocalLock lock(m_lock.get());
    SParts parts = Parts();
    return Must(parts.ccdConverter).GetCameraRegisterValue(reg);
}

void CCameraController::WriteConverterRegister(std::uint32_t reg, std::uint32_t value)
{
    CLocalLock lock(m_lock.get());
    SParts parts = Parts();
    m_refreshPending = true;
    Must(parts.ccdConverter).SetRegisterValue(reg, value);
    RefreshSettings();
}

// Lenses and temperatures.

double CCameraController::GetFullFieldAngle(std::int32_t unit)
{
    return Guarded(kFile, __LINE__, "Error in GetFullFieldAngle()",
                   [&]
                   {
                       SParts parts = Parts();
                       return QueryLens(parts).GetFullFieldAngle(unit);
                   });
}

double CCameraController::GetNominalFocalLength(std::int32_t unit)
{
    return Guarded(kFile, __LINE__, "Error in GetNominalFocalLength()",
                   [&]
                   {
                       SParts parts = Parts();
                       return QueryLens(parts).GetNominalFocalLength(unit);
                   });
}

double CCameraController::GetNominalDepth(std::int32_t unit)
{
    return Guarded(kFile, __LINE__, "Error in GetNominalDepth()",
                   [&]
                   {
                       SParts parts = Parts();
                       return QueryLens(parts).GetNominalDistance(unit);
                   });
}

bool CCameraController::HasLensHeater(bool nearLens)
{
    SParts parts = Parts();
    return Lens(parts, nearLens).HasLensHeater();
}

bool CCameraController::ActiveCameraHasLensHeater()
{
    return Guarded(
        kFile, __LINE__, "Error checking for active camera lens heater.",
        [&]
        { return HasLensHeater(ActiveCameraIsNear("Unknown checker active camera ID for lens heater.")); });
}

void CCameraController::SetLensHeater(bool on, bool nearLens)
{
    SParts parts = Parts();
    Lens(parts, nearLens).SetLensHeaterTargetTempC(on);
}

bool CCameraController::WaitForLensTemperature(bool nearLens, std::uint32_t timeoutMs)
{
    SParts parts = Parts();
    return Lens(parts, nearLens).WaitForTemp(timeoutMs);
}

bool CCameraController::WaitForActiveCameraTemperature(std::uint32_t timeoutMs)
{
    return Guarded(kFile, __LINE__, "Error waiting for active camera temperature to be in range.",
                   [&]
                   {
                       return WaitForLensTemperature(
                           ActiveCameraIsNear("Unknown active camera ID for temp stabilization."), timeoutMs);
                   });
}

double CCameraController::TemperatureC(bool nearLens) const
{
    SParts parts = Parts();
    return Lens(parts, nearLens).GetLensTempC();
}

double CCameraController::GetActiveCameraTemperatureC()
{
    return Guarded(kFile, __LINE__, "Error retrieving active camera temperature(C).",
                   [&] {
                       return TemperatureC(
                           ActiveCameraIsNear("Unknown active camera ID for camera temp(C) retrieval."));
                   });
}

double CCameraController::GetActiveCameraTemperatureF()
{
    return Guarded(kFile, __LINE__, "Error retrieving active camera temperature(F).",
                   [&]
                   {
                       return Fahrenheit(TemperatureC(
                           ActiveCameraIsNear("Unknown active camera ID for camera temp(F) retrieval.")));
                   });
}

double CCameraController::GetCamera3TemperatureK()
{
    return TemperatureC(true) + kKelvinOffset;
}

double CCameraController::GetCamera3TemperatureC()
{
    return TemperatureC(true);
}

double CCameraController::GetCamera3TemperatureF()
{
    return Fahrenheit(TemperatureC(true));
}

double CCameraController::GetCamera4TemperatureK()
{
    return TemperatureC(false) + kKelvinOffset;
}

double CCameraController::GetCamera4TemperatureC()
{
    return TemperatureC(false);
}

double CCameraController::GetCamera4TemperatureF()
{
    return Fahrenheit(TemperatureC(false));
}

void CCameraController::SetLens3HeaterTargets(double targetC, double secondC)
{
    SParts parts = Parts();
    Lens(parts, true).SetLensHeaterTemps(targetC, secondC);
}

void CCameraController::SetLens4HeaterTargets(double targetC, double secondC)
{
    SParts parts = Parts();
    Lens(parts, false).SetLensHeaterTemps(targetC, secondC);
}

void CCameraController::SetLensHeaterParameters(bool nearLens, double targetC, double secondC, double a,
                                                double b, std::int32_t n)
{
    SParts parts = Parts();
    ILens& lens = Lens(parts, nearLens);
    lens.SetLensHeaterTemps(targetC, secondC);
    lens.SetLensHeaterParams(a, b, n);
}

void CCameraController::GetLensHeaterParameters(bool nearLens, double& targetC, double& secondC, double& a,
                                                double& b, std::int32_t& n)
{
    SParts parts = Parts();
    ILens& lens = Lens(parts, nearLens);
    lens.GetLensHeaterTemps(targetC, secondC);
    lens.GetLensHeaterParams(a, b, n);
}

// Sensor type and self tests.

CRefPtr<IRawImageData> CCameraController::CaptureFrame()
{
    CRefPtr<IRawImageData> frame = CaptureImage();
    if (!frame || frame->GetSize() == 0 || !frame->GetBuffer(0))
    {
        Fail(__LINE__, "No image arrived from the imager.");
    }
    return frame;
}

std::uint32_t CCameraController::MeanOfOneFrame(double fraction)
{
    SetExposureTimeNormalized(fraction);
    return Mean(*CaptureFrame());
}

bool CCameraController::IsMonochrome(float exposure)
{
    return Guarded(
        kFile, __LINE__, "Error determining monochromacity.",
        [&]
        {
            const std::int32_t id = m_activeImagerId;
            if (id == kLineImager)
            {
                return false;
            }
            if (id != kNearImager && id != kFarImager)
            {
                Fail(__LINE__, "Current Imager ID is Invalid!");
            }
            // A camera that is too dark at one fraction and too bright at its double would send
            // the search back and forth for ever: every fraction is tried once at most.
            std::set<float> tried;
            float x = exposure;
            for (std::uint32_t attempt = 0; attempt < kBrightnessTries && tried.insert(x).second; ++attempt)
            {
                SetGain(1.0f, 1.0f, 1.0f);
                SetExposureTimeNormalized(x);
                CaptureImage();
                std::array<float, 4> channels{};
                for (std::size_t i = 0; i < channels.size(); ++i)
                {
                    channels[i] = ReadSensorRegister(static_cast<std::uint8_t>(5 + i), id);
                }
                const float green = (channels[1] + channels[2]) * 0.5f;
                const float hi = std::max({channels[0], green, channels[3]});
                const float lo = std::min({channels[0], green, channels[3]});
                const float tolerance = std::max(hi * 0.0078125f * 15.0f, 0.9f);
                if (hi < 10.0f && x < 1.0f)
                {
                    x = std::min(x * 2.0f, 1.0f);
                }
                else if (hi > 128.0f && x > 0.0001f)
                {
                    x = std::max(x * 0.5f, 0.0001f);
                }
                else if (hi >= 10.0f && hi <= 128.0f)
                {
                    return hi - lo <= tolerance;
                }
                else
                {
                    break;
                }
            }
            Fail(__LINE__,
                 "Cannot achieve acceptable brightness for dynamic determination of RGB v. Monochrome "
                 "sensor.");
        });
}

void CCameraController::ExpandedTest(std::int32_t, TestReport& report)
{
    Guarded(kFile, __LINE__, "Error in ExpandedTest()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                const std::uint32_t value = MeanOfOneFrame(0.0);
                const bool passed = value <= 128;
                report.SetPassed(passed);
                report.SetValue(static_cast<float>(value));
                report.SetResult(passed ? "Imager has passed extended test."
                                        : "Imager has failed extended test!");
            });
}

void CCameraController::SaturationPointTest(std::int32_t, TestReport& report)
{
    Guarded(kFile, __LINE__, "Error in SaturationPointTest()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                const std::uint32_t value = MeanOfOneFrame(1.0);
                const bool passed = value > 127;
                report.SetValue(static_cast<float>(value));
                report.SetPassed(passed);
                report.SetResult(passed ? "Imager has passed saturation test."
                                        : "Imager has failed saturation test!");
            });
}

void CCameraController::PixelVariationTest(std::int32_t, TestReport& report)
{
    Guarded(kFile, __LINE__, "Error in PixelVariationTest()",
            [&]
            {
                CLocalLock lock(m_lock.get());
                SetExposureTimeNormalized(0.3);
                const CRefPtr<IRawImageData> frame = CaptureFrame();
                const std::uint8_t* bytes = frame->GetBuffer(0);
                const std::uint32_t size = frame->GetSize();
                std::uint64_t sum = 0;
                for (std::uint32_t i = 0; i + 1 < size; ++i)
                {
                    sum += static_cast<std::uint64_t>(std::abs(bytes[i] - bytes[i + 1]));
                }
                const auto value = static_cast<std::uint32_t>(sum / size);
                const bool passed = value < 3;
                report.SetPassed(passed);
                report.SetResult(passed ? "Imager has passed pixel variation test."
                                        : "Imager has failed pixel variation test!");
                report.SetValue(static_cast<float>(value));
            });
}

void CCameraController::NoiseTest(std::int32_t, TestReport& report)
{
    Guarded(kFile, __LINE__, "Error in NoiseTest()",
            [&]
            {
                constexpr std::size_t kFrames = 8;
                CLocalLock lock(m_lock.get());
                SetExposureTimeNormalized(0.3);
                std::vector<CRefPtr<IRawImageData>> frames;
                for (std::size_t i = 0; i < kFrames; ++i)
                {
                    frames.push_back(CaptureFrame());
                }
                const std::uint32_t size = frames[1]->GetSize();
                for (const CRefPtr<IRawImageData>& frame : frames)
                {
                    if (frame->GetSize() != size)
                    {
                        Fail(__LINE__, "The frames of the noise test differ in size.");
                    }
                }
                std::uint8_t* average = frames[0]->GetBuffer(0);
                const std::uint8_t* second = frames[1]->GetBuffer(0);
                std::uint64_t sum = 0;
                for (std::uint32_t i = 0; i < size; ++i)
                {
                    std::uint32_t total = 0;
                    for (const CRefPtr<IRawImageData>& frame : frames)
                    {
                        total += frame->GetBuffer(0)[i];
                    }
                    average[i] = static_cast<std::uint8_t>(total / kFrames);
                    sum += static_cast<std::uint64_t>(std::abs(average[i] - second[i]));
                }
                const auto value = static_cast<std::uint32_t>(sum / size);
                const bool passed = value < 11;
                report.SetPassed(passed);
                report.SetResult(passed ? "Imager has passed noise test." : "Imager has failed noise test!");
                report.SetValue(static_cast<float>(value));
            });
}
