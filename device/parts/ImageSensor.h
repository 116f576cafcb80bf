#pragma once

#include "device/parts/IImageSensor.h"

// What both imagers share: the IMAGER_SET and IMAGER_RUN packets, starting and stopping the
// stream of frames.
class ORVELLE_API CImageSensor : public IImageSensor
{
public:
    // Stops imaging when a monitor with a comm object is there; nothing otherwise.
    void Shutdown() override;
    // Imaging starts with the comm object's status period set to the transmit rate.
    void Start(const CRefPtr<IImageDataListener>& listener) override;
    void Stop() override;
    // Clamps the stored region to the sensor (rows to 1024 in imaging modes 2 to 4) and sends it.
    void SendSettings() override;
    virtual void Reserved();
    // Fills an IMAGER_RUN packet from the settings; reading them back is left to each sensor's
    // RefreshSettings, so fromDevice changes nothing.
    virtual void TransferSettings(bool fromDevice, DeviceCommand& packet);

protected:
    // IMAGER_SET and IMAGER_GET fields.
    static constexpr std::size_t kFirstStart = 10;
    static constexpr std::size_t kFirstSpan = 12;
    static constexpr std::size_t kFirstTriple = 14;
    static constexpr std::size_t kSecondTriple = 20;
    static constexpr std::size_t kSecondStart = 26;
    static constexpr std::size_t kSecondSpan = 28;
    static constexpr std::size_t kTransmitRate = 34;
    static constexpr std::size_t kDataRate = 36;
    static constexpr std::size_t kSensorId = 40;
    static constexpr std::size_t kImagingMode = 41;
    static constexpr std::uint32_t kReducedRows = 1024;

    // The rows the sensor reads out in the imaging mode.
    std::uint32_t RowLimit() const;
    // The IMAGER_SET packet: the first axis's start and span at 10 and 12, the second's at 26 and 28,
    // the channel triples, the rates and the sensor ID; the imaging mode only when asked.
    DeviceCommand ImagerSetPacket(std::uint16_t firstStart, std::uint16_t firstSpan,
                                  std::uint16_t secondStart, std::uint16_t secondSpan, bool withMode) const;
    // The channel triples as an IMAGER_GET reply holds them.
    void TakeTriples(const DeviceCommand& reply);
    DeviceCommand ImagerGetPacket() const;
    void StartImaging(const CRefPtr<IImageDataListener>& listener, bool setTransmitRate, const char* file);
    CRefPtr<IScanComm> Comm();
};
