#pragma once

#include "device/IScanlineHeader.h"
#include "shared/system/Error.h"

#include <array>
#include <memory>

ORVELLE_DECLARE_ERROR(CZoranUSB2ScanlineHeaderError, CError);

// A copy of one sub-frame header as the USB 2 scanner sends it. The object holds sub-frame 0 only,
// while its count says how many sub-frames the device announced; indexes other than 0 are refused.
// It has no lock: the read thread fills it before anyone else sees it and nobody changes it later.
class CZoranUSB2ScanlineHeader : public IScanlineHeader, public virtual CRefCounted
{
public:
    CZoranUSB2ScanlineHeader();
    // Populates sub-frame 0 from the buffer; a buffer that cannot be taken is logged and leaves the
    // header empty.
    CZoranUSB2ScanlineHeader(const std::uint8_t* buffer, std::size_t size);
    ~CZoranUSB2ScanlineHeader() override;

    std::uint16_t GetMagicWord() const override;
    std::uint8_t GetInfoWord() const override;
    std::uint16_t GetSubFrameCount() const override;
    std::uint32_t GetLength(std::uint32_t index) const override;
    std::uint32_t GetSequenceNumber(std::uint32_t index) const override;
    std::uint32_t GetTimeStamp(std::uint32_t index) const override;
    std::uint16_t GetLaserCommStatus(std::int32_t laser) const override;
    std::uint16_t GetStatusWord(std::int32_t word) const override;
    std::uint32_t GetColorsPerScan(std::uint32_t index) const override;
    std::uint16_t GetRowsToSkip(std::uint32_t index) const override;
    std::uint16_t GetRowsToSend(std::uint32_t index) const override;
    std::uint16_t GetColumnsToSkip(std::uint32_t index) const override;
    std::uint16_t GetColumnsToSend(std::uint32_t index) const override;
    std::uint8_t GetFrameOptions(std::uint32_t index) const override;
    std::uint8_t GetColorOptions(std::uint32_t index) const override;
    std::uint8_t GetColorOptions2(std::uint32_t index) const override;
    std::uint32_t GetExposureTime(std::uint32_t index) const override;
    std::uint32_t GetExposureType(std::uint32_t index) const override;
    std::uint16_t GetLineCombineCount(std::uint32_t index) const override;
    std::uint16_t GetLineCombineDivisor(std::uint32_t index) const override;
    std::uint16_t GetPixelCombinePairs(std::uint32_t index) const override;
    std::uint16_t GetPixelCombineShift(std::uint32_t index) const override;
    double GetLaserTowerPosA(std::uint32_t index) const override;
    double GetColorFilterPosA(std::uint32_t index) const override;
    double GetTurntablePosA(std::uint32_t index) const override;
    double GetTurntable2PosA(std::uint32_t index) const override;
    std::uint8_t GetCameraType(std::uint32_t index) const override;
    std::uint8_t GetFilterRef(std::uint32_t index) const override;
    std::uint8_t GetFilterID(std::uint32_t index) const override;
    std::uint32_t GetScanlineFrameOptions(std::uint32_t index) const override;
    std::uint8_t GetStatusByteB() const override;
    std::uint8_t GetStatusByteA() const override;
    std::uint32_t GetQuadratureReference(std::uint32_t index) const override;
    std::uint32_t GetColorFilterPos(std::uint32_t index) const override;
    std::uint32_t GetPeripheralStatus(std::uint32_t index) const override;
    std::uint32_t GetPeripheralStatus2(std::uint32_t index) const override;
    std::uint32_t GetPanMotorPos(std::uint32_t index) const override;
    std::uint32_t GetTurntablePos(std::uint32_t index) const override;
    std::uint32_t GetTurntable2Pos(std::uint32_t index) const override;
    std::uint32_t GetApertureMotorPos(std::uint32_t index) const override;
    std::uint32_t GetQuadratureCountEnd(std::uint32_t index) const override;
    std::uint16_t GetPanMotorSpeed(std::uint32_t index) const override;
    std::uint16_t GetMotorStatus(std::int32_t motor, std::uint32_t index) const override;
    std::uint32_t GetSystemStatus(std::uint32_t index) const override;
    std::int32_t GetCurrentMotor() const override;
    bool GetMotorStatusBit1(std::int32_t motor) const override;
    bool IsMotorMoving(std::int32_t motor, std::uint32_t index) const override;

    double GetLaserTemp4to7C() const override;
    double GetLaserTemp0to3C() const override;
    double GetFarLensTempC() const override;
    double GetNearLensTempC() const override;
    double GetMainboardTempC() const override;
    double GetPowerSupply0Volts() const override;
    double GetPowerSupply1Volts() const override;
    double GetPowerSupply2Volts() const override;
    double GetPowerSupply3Volts() const override;
    double GetAnalogReading10() const override;
    double GetAnalogReading11() const override;
    double GetAnalogReading12() const override;
    double GetAnalogReading13() const override;
    double GetDiffuseLightReadingB() const override;
    double GetDiffuseLightReadingA() const override;
    std::uint16_t GetAnalogResults(std::int32_t result) const override;

    std::uint32_t Read(int fileDescriptor) override;
    std::uint32_t Write(int fileDescriptor) const override;
    std::uint32_t GetSerializedSize() const override;
    std::uint8_t* Serialize(std::uint8_t* destination, std::uint32_t expectedSize) const override;
    std::uint32_t SerializeToBuffer(std::vector<std::uint8_t>& buffer) const override;
    std::uint32_t Deserialize(const std::uint8_t* source, std::size_t size) override;

    void SetMagicWord(std::uint16_t value) override;
    void SetSubFrameCount(std::uint16_t value) override;
    void SetInfoWord(std::uint32_t value) override;
    void SetLength(std::uint32_t value, std::uint32_t index) override;
    void SetSequenceNumber(std::uint32_t value, std::uint32_t index) override;
    void SetTimeStamp(std::uint32_t value, std::uint32_t index) override;
    void SetColumnsToSkip(std::uint16_t value, std::uint32_t index) override;
    void SetColumnsToSend(std::uint16_t value, std::uint32_t index) override;
    void SetRowsToSkip(std::uint16_t value, std::uint32_t index) override;
    void SetRowsToSend(std::uint16_t value, std::uint32_t index) override;
    void SetFrameOptions(std::uint8_t value, std::uint32_t index) override;
    void SetColorOptions(std::uint8_t value, std::uint32_t index) override;
    void SetExposureTime(std::uint32_t value, std::uint32_t index) override;
    void SetExposureType(std::uint32_t value, std::uint32_t index) override;
    void SetLineCombineCount(std::uint16_t value, std::uint32_t index) override;
    void SetLineCombineDivisor(std::uint16_t value, std::uint32_t index) override;
    void SetPixelCombinePairs(std::uint16_t value, std::uint32_t index) override;
    void SetPixelCombineShift(std::uint16_t value, std::uint32_t index) override;
    void SetCameraType(std::uint8_t value, std::uint32_t index) override;
    void filterRef(std::uint8_t value, std::uint32_t index) override;
    void SetFilterID(std::uint8_t value, std::uint32_t index) override;
    void SetScanlineFrameOptions(std::uint32_t value, std::uint32_t index) override;
    void SetQuadratureReference(std::uint32_t value, std::uint32_t index) override;
    void SetColorFilterPos(std::uint32_t value, std::uint32_t index) override;
    void SetPeripheralStatus(std::uint32_t value, std::uint32_t index) override;
    void SetPeripheralStatus2(std::uint32_t value, std::uint32_t index) override;
    void SetPanMotorPos(std::uint32_t value, std::uint32_t index) override;
    void SetTurntablePos(std::uint32_t value, std::uint32_t index) override;
    void SetTurntable2Pos(std::uint32_t value, std::uint32_t index) override;
    void SetApertureMotorPos(std::uint32_t value, std::uint32_t index) override;
    void SetQuadratureCountEnd(std::uint32_t value, std::uint32_t index) override;
    void SetPanMotorSpeed(std::uint16_t value, std::uint32_t index) override;
    void SetMotorStatus(std::uint16_t value, std::int32_t motor, std::uint32_t index) override;
    void SetSystemStatus(std::uint32_t value, std::uint32_t index) override;
    void SetCurrentMotor(std::int32_t motor) override;
    void SetAnalogResults(std::uint16_t value, std::int32_t result) override;

    void Copy(const IScanlineHeader* other) override;
    void Populate(const std::uint8_t* buffer, std::size_t size, std::uint32_t index) override;
    void Populate(const std::uint8_t* buffer, std::size_t size) override;

private:
    using Block = std::array<std::uint8_t, kSubFrameSize>;

    // The block of a checked sub-frame index, for getters and for setters.
    const Block& BlockToRead(std::uint32_t index, const char* operation) const;
    Block& BlockToWrite(std::uint32_t index, const char* operation);
    // Sub-frame 0 for the accessors that take no index.
    const Block& FirstBlock(const char* operation) const;
    Block& EnsureBlock();
    void CopyFrom(const IScanlineHeader& other);

    std::unique_ptr<Block> m_block;
    std::uint32_t m_count = 0;
};
