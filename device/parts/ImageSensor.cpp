#include "device/parts/ImageSensor.h"

#include "device/parts/PartCommands.h"

#include <algorithm>

namespace
{
constexpr const char* kFile = "ImageSensor";

// IMAGER_RUN.
constexpr std::size_t kRunOptions = 8;
constexpr std::size_t kRunMode = 10;
constexpr std::size_t kRunSensorId = 11;
constexpr std::size_t kRunPeriod = 12;
constexpr std::size_t kRunDsp = 15;
constexpr std::size_t kRunExposure = 16;
constexpr std::size_t kRunCombine = 18;
constexpr std::uint8_t kRunSubtractAmbient = 0x08;
} // namespace

std::uint32_t CImageSensor::RowLimit() const
{
    return m_imagingMode >= 2 && m_imagingMode <= 4 ? kReducedRows : m_maxY;
}

CRefPtr<IScanComm> CImageSensor::Comm()
{
    CRefPtr<IScanComm> comm = Monitor().GetScanComm();
    VALIDATE_POINTER_VX_v2(comm.Get(), 1);
    return comm;
}

void CImageSensor::Shutdown()
{
    Guarded(kFile, __LINE__, "Error in method Shutdown()",
            [&]
            {
                try
                {
                    static_cast<void>(Monitor());
                }
                catch (...)
                {
                    DiscardCurrentError();
                    return;
                }
                if (CRefPtr<IScanComm> comm = Monitor().GetScanComm())
                {
                    comm->StopImaging();
                }
            });
}

void CImageSensor::Stop()
{
    Guarded(kFile, __LINE__, "Error in method Stop()", [&] { Comm()->StopImaging(); });
}

void CImageSensor::Reserved()
{
}

void CImageSensor::TransferSettings(bool fromDevice, DeviceCommand& packet)
{
    Guarded(kFile, __LINE__, "Error in method TransferSettings()",
            [&]
            {
                if (fromDevice)
                {
                    return;
                }
                packet.SetU8(kRunOptions, m_imagingOptions);
                packet.SetU8(kRunMode, static_cast<std::uint8_t>(m_runMode));
                packet.SetU8(kRunSensorId, m_sensorId);
                packet.SetU8(kRunPeriod, static_cast<std::uint8_t>(m_exposurePeriod));
                packet.SetU8(kRunDsp, m_dspOptions);
                packet.SetU8(kRunExposure, static_cast<std::uint8_t>(m_exposureTime));
                packet.SetU8(kRunCombine,
                             static_cast<std::uint8_t>((m_combinePixels & 3) |
                                                       (m_subtractAmbient ? kRunSubtractAmbient : 0)));
            });
}

void CImageSensor::StartImaging(const CRefPtr<IImageDataListener>& listener, bool setTransmitRate,
                                const char* file)
{
    Guarded(file, __LINE__, "Error in method Start()",
            [&]
            {
                DeviceCommand packet = DeviceCommand::Make(kCmdImagerRun);
                TransferSettings(false, packet);
                IDeviceCommandMonitor& monitor = Monitor();
                if (setTransmitRate)
                {
                    Comm()->SetReadInterval(m_transmitRate);
                }
                const std::string text = FormatText(
                    "CImager ::> Start imaging.\n PARAMETERS: Mode: %s , PixCombine: %d , SubtractAmb: "
                    "%d , Exposure: %d , Options: 0x%X",
                    RunModeName(m_runMode), m_combinePixels, m_subtractAmbient ? 1 : 0,
                    static_cast<std::int32_t>(m_exposurePeriod), m_imagingOptions);
                Guarded(file, __LINE__, "Sending start command to the scanner",
                        [&] { monitor.StartImaging(packet, listener, 0, text.c_str()); });
            });
}

void CImageSensor::Start(const CRefPtr<IImageDataListener>& listener)
{
    StartImaging(listener, true, kFile);
}

DeviceCommand CImageSensor::ImagerSetPacket(std::uint16_t firstStart, std::uint16_t firstSpan,
                                            std::uint16_t secondStart, std::uint16_t secondSpan,
                                            bool withMode) const
{
    DeviceCommand packet = DeviceCommand::Make(kCmdImagerSet);
    packet.SetU16(kFirstStart, firstStart);
    packet.SetU16(kFirstSpan, firstSpan);
    for (std::size_t i = 0; i < 3; ++i)
    {
        // Third value first.
        packet.SetU16(kFirstTriple + 2 * i, m_firstTriple[2 - i]);
        packet.SetU16(kSecondTriple + 2 * i, static_cast<std::uint16_t>(-m_secondTriple[2 - i]));
    }
    packet.SetU16(kSecondStart, secondStart);
    packet.SetU16(kSecondSpan, secondSpan);
    packet.SetU16(kTransmitRate, m_transmitRate);
    packet.SetU32(kDataRate, m_dataRate);
    packet.SetU8(kSensorId, m_sensorId);
    if (withMode)
    {
        packet.SetU8(kImagingMode, m_imagingMode);
    }
    return packet;
}

void CImageSensor::TakeTriples(const DeviceCommand& reply)
{
    for (std::size_t i = 0; i < 3; ++i)
    {
        m_firstTriple[2 - i] = reply.U16(kFirstTriple + 2 * i);
        m_secondTriple[2 - i] = static_cast<std::uint16_t>(-reply.U16(kSecondTriple + 2 * i));
    }
}

DeviceCommand CImageSensor::ImagerGetPacket() const
{
    DeviceCommand packet = DeviceCommand::Make(kCmdImagerGet);
    packet.SetU8(kSensorId, m_sensorId);
    return packet;
}

void CImageSensor::SendSettings()
{
    Guarded(kFile, __LINE__, "Error in method SendSettings()",
            [&]
            {
                const auto limit = static_cast<std::int32_t>(RowLimit());
                m_x2 = std::min(std::max(m_x2, 0), static_cast<std::int32_t>(m_maxX));
                m_x1 = std::min(std::max(m_x1, 0), m_x2);
                m_y2 = std::min(std::max(m_y2, 0), limit);
                m_y1 = std::min(std::max(m_y1, 0), m_y2);
                const DeviceCommand packet = ImagerSetPacket(
                    static_cast<std::uint16_t>(m_x1), static_cast<std::uint16_t>(m_x2 - m_x1),
                    static_cast<std::uint16_t>(limit - m_y2), static_cast<std::uint16_t>(m_y2 - m_y1), true);
                SendPartCommand(Monitor(), packet, "CImager::> Updating imager settings.", kFile, __LINE__,
                                "Sending settings to the scanner");
            });
}
