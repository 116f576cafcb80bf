#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefCounted.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The 160-byte sub-frame header that begins every record of the scanner's image pipe: what the
// record carries, the image geometry and camera settings, and a snapshot of the scanner's state.
// Getters take the sub-frame index unless they always read sub-frame 0; per-sub-frame setters take
// (value, index). Every failure is raised as a CError.
class ORVELLE_API IScanlineHeader : public virtual IRefCounted
{
public:
    static constexpr std::size_t kSubFrameSize = 160;

    virtual std::uint16_t GetMagicWord() const = 0;
    // Message info type: 1 status only, 2 linear image, 3 and 4 area image.
    virtual std::uint8_t GetInfoWord() const = 0;
    // The count the device wrote into sub-frame 0; 0 when there is no sub-frame.
    virtual std::uint16_t GetSubFrameCount() const = 0;
    virtual std::uint32_t GetLength(std::uint32_t index) const = 0;
    virtual std::uint32_t GetSequenceNumber(std::uint32_t index) const = 0;
    virtual std::uint32_t GetTimeStamp(std::uint32_t index) const = 0;
    // Lasers 0 to 3 share one status word, lasers 4 to 7 the other.
    virtual std::uint16_t GetLaserCommStatus(std::int32_t laser) const = 0;
    virtual std::uint16_t GetStatusWord(std::int32_t word) const = 0;
    virtual std::uint32_t GetColorsPerScan(std::uint32_t index) const = 0;
    virtual std::uint16_t GetRowsToSkip(std::uint32_t index) const = 0;
    virtual std::uint16_t GetRowsToSend(std::uint32_t index) const = 0;
    virtual std::uint16_t GetColumnsToSkip(std::uint32_t index) const = 0;
    virtual std::uint16_t GetColumnsToSend(std::uint32_t index) const = 0;
    virtual std::uint8_t GetFrameOptions(std::uint32_t index) const = 0;
    virtual std::uint8_t GetColorOptions(std::uint32_t index) const = 0;
    virtual std::uint8_t GetColorOptions2(std::uint32_t index) const = 0;
    virtual std::uint32_t GetExposureTime(std::uint32_t index) const = 0;
    virtual std::uint32_t GetExposureType(std::uint32_t index) const = 0;
    virtual std::uint16_t GetLineCombineCount(std::uint32_t index) const = 0;
    virtual std::uint16_t GetLineCombineDivisor(std::uint32_t index) const = 0;
    virtual std::uint16_t GetPixelCombinePairs(std::uint32_t index) const = 0;
    virtual std::uint16_t GetPixelCombineShift(std::uint32_t index) const = 0;
    // The "A" positions are sent in millionths and given back in whole units.
    virtual double GetLaserTowerPosA(std::uint32_t index) const = 0;
    virtual double GetColorFilterPosA(std::uint32_t index) const = 0;
    virtual double GetTurntablePosA(std::uint32_t index) const = 0;
    virtual double GetTurntable2PosA(std::uint32_t index) const = 0;
    virtual std::uint8_t GetCameraType(std::uint32_t index) const = 0;
    virtual std::uint8_t GetFilterRef(std::uint32_t index) const = 0;
    virtual std::uint8_t GetFilterID(std::uint32_t index) const = 0;
    virtual std::uint32_t GetScanlineFrameOptions(std::uint32_t index) const = 0;
    virtual std::uint8_t GetStatusByteB() const = 0;
    virtual std::uint8_t GetStatusByteA() const = 0;
    virtual std::uint32_t GetQuadratureReference(std::uint32_t index) const = 0;
    virtual std::uint32_t GetColorFilterPos(std::uint32_t index) const = 0;
    virtual std::uint32_t GetPeripheralStatus(std::uint32_t index) const = 0;
    virtual std::uint32_t GetPeripheralStatus2(std::uint32_t index) const = 0;
    virtual std::uint32_t GetPanMotorPos(std::uint32_t index) const = 0;
    virtual std::uint32_t GetTurntablePos(std::uint32_t index) const = 0;
    virtual std::uint32_t GetTurntable2Pos(std::uint32_t index) const = 0;
    // The pan drive's quadrature count.
    virtual std::uint32_t GetApertureMotorPos(std::uint32_t index) const = 0;
    virtual std::uint32_t GetQuadratureCountEnd(std::uint32_t index) const = 0;
    virtual std::uint16_t GetPanMotorSpeed(std::uint32_t index) const = 0;
    // Motors 1 (laser tower / pan drive), 2 (colour wheel), 6 and 7 (turntables) report a status word.
    virtual std::uint16_t GetMotorStatus(std::int32_t motor, std::uint32_t index) const = 0;
    virtual std::uint32_t GetSystemStatus(std::uint32_t index) const = 0;
    virtual std::int32_t GetCurrentMotor() const = 0;
    // Bit 1 of the motor's status word in sub-frame 0: the motor is moving.
    virtual bool GetMotorStatusBit1(std::int32_t motor) const = 0;
    virtual bool IsMotorMoving(std::int32_t motor, std::uint32_t index) const = 0;

    // Analog readings of sub-frame 0: temperatures in degrees Celsius, voltages in volts.
    virtual double GetLaserTemp4to7C() const = 0;
    virtual double GetLaserTemp0to3C() const = 0;
    virtual double GetFarLensTempC() const = 0;
    virtual double GetNearLensTempC() const = 0;
    virtual double GetMainboardTempC() const = 0;
    virtual double GetPowerSupply0Volts() const = 0;
    virtual double GetPowerSupply1Volts() const = 0;
    virtual double GetPowerSupply2Volts() const = 0;
    virtual double GetPowerSupply3Volts() const = 0;
    // The next four are in thousandths, of what is not known.
    virtual double GetAnalogReading10() const = 0;
    virtual double GetAnalogReading11() const = 0;
    virtual double GetAnalogReading12() const = 0;
    virtual double GetAnalogReading13() const = 0;
    // The diffuse lights' readings, sent in millionths.
    virtual double GetDiffuseLightReadingB() const = 0;
    virtual double GetDiffuseLightReadingA() const = 0;
    // Raw analog result 0 to 17 of sub-frame 0.
    virtual std::uint16_t GetAnalogResults(std::int32_t result) const = 0;

    // The serialised form: a 32-bit sub-frame count n, then n blocks of 160 bytes. Read and Write
    // use a file descriptor and return the bytes moved.
    virtual std::uint32_t Read(int fileDescriptor) = 0;
    virtual std::uint32_t Write(int fileDescriptor) const = 0;
    virtual std::uint32_t GetSerializedSize() const = 0;
    // Fails unless expectedSize is exactly GetSerializedSize; returns the byte after the last one written.
    virtual std::uint8_t* Serialize(std::uint8_t* destination, std::uint32_t expectedSize) const = 0;
    virtual std::uint32_t SerializeToBuffer(std::vector<std::uint8_t>& buffer) const = 0;
    // Takes no more than size bytes from source; returns the bytes consumed.
    virtual std::uint32_t Deserialize(const std::uint8_t* source, std::size_t size) = 0;

    virtual void SetMagicWord(std::uint16_t value) = 0;
    virtual void SetSubFrameCount(std::uint16_t value) = 0;
    // Values of 256 and more do not fit the field and are refused.
    virtual void SetInfoWord(std::uint32_t value) = 0;
    virtual void SetLength(std::uint32_t value, std::uint32_t index) = 0;
    virtual void SetSequenceNumber(std::uint32_t value, std::uint32_t index) = 0;
    virtual void SetTimeStamp(std::uint32_t value, std::uint32_t index) = 0;
    virtual void SetColumnsToSkip(std::uint16_t value, std::uint32_t index) = 0;
    virtual void SetColumnsToSend(std::uint16_t value, std::uint32_t index) = 0;
    virtual void SetRowsToSkip(std::uint16_t value, std::uint32_t index) = 0;
    virtual void SetRowsToSend(std::uint16_t value, std::uint32_t index) = 0;
    virtual void SetFrameOptions(std::uint8_t value, std::uint32_t index) = 0;
    virtual void SetColorOptions(std::uint8_t value, std::uint32_t index) = 0;
    virtual void SetExposureTime(std::uint32_t value, std::uint32_t index) = 0;
    virtual void SetExposureType(std::uint32_t value, std::uint32_t index) = 0;
    virtual void SetLineCombineCount(std::uint16_t value, std::uint32_t index) = 0;
    virtual void SetLineCombineDivisor(std::uint16_t value, std::uint32_t index) = 0;
    virtual void SetPixelCombinePairs(std::uint16_t value, std::uint32_t index) = 0;
    virtual void SetPixelCombineShift(std::uint16_t value, std::uint32_t index) = 0;
    virtual void SetCameraType(std::uint8_t value, std::uint32_t index) = 0;
    // Sets the filter reference (the name the scanner's software has always used).
    virtual void filterRef(std::uint8_t value, std::uint32_t index) = 0;
    virtual void SetFilterID(std::uint8_t value, std::uint32_t index) = 0;
    virtual void SetScanlineFrameOptions(std::uint32_t value, std::uint32_t index) = 0;
    virtual void SetQuadratureReference(std::uint32_t value, std::uint32_t index) = 0;
    virtual void SetColorFilterPos(std::uint32_t value, std::uint32_t index) = 0;
    virtual void SetPeripheralStatus(std::uint32_t value, std::uint32_t index) = 0;
    virtual void SetPeripheralStatus2(std::uint32_t value, std::uint32_t index) = 0;
    virtual void SetPanMotorPos(std::uint32_t value, std::uint32_t index) = 0;
    virtual void SetTurntablePos(std::uint32_t value, std::uint32_t index) = 0;
    virtual void SetTurntable2Pos(std::uint32_t value, std::uint32_t index) = 0;
    virtual void SetApertureMotorPos(std::uint32_t value, std::uint32_t index) = 0;
    virtual void SetQuadratureCountEnd(std::uint32_t value, std::uint32_t index) = 0;
    virtual void SetPanMotorSpeed(std::uint16_t value, std::uint32_t index) = 0;
    virtual void SetMotorStatus(std::uint16_t value, std::int32_t motor, std::uint32_t index) = 0;
    virtual void SetSystemStatus(std::uint32_t value, std::uint32_t index) = 0;
    virtual void SetCurrentMotor(std::int32_t motor) = 0;
    // Only the low 8 bits of the value are kept.
    virtual void SetAnalogResults(std::uint16_t value, std::int32_t result) = 0;

    // Takes over another header's fields through its getters; the status words, status bytes and
    // the "A" positions keep what this header had.
    virtual void Copy(const IScanlineHeader* other) = 0;
    // Takes sub-frame index from a record that begins with a 160-byte header.
    virtual void Populate(const std::uint8_t* buffer, std::size_t size, std::uint32_t index) = 0;
    // The same for a record known to carry one sub-frame.
    virtual void Populate(const std::uint8_t* buffer, std::size_t size) = 0;
};
