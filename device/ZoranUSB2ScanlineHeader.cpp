#include "device/ZoranUSB2ScanlineHeader.h"

#include "shared/system/TypeConvert.h"
#include "shared/system/ValidatePointer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <type_traits>
#include <unistd.h>
#include <utility>

namespace
{
constexpr const char* kFile = "ZoranUSB2ScanlineHeader";
constexpr std::size_t kBlockSize = IScanlineHeader::kSubFrameSize;
constexpr std::size_t kCountSize = 4;
// The object holds sub-frame 0 and nothing more.
constexpr std::uint32_t kMaxHeldSubFrames = 1;

using Block = std::array<std::uint8_t, kBlockSize>;

// One little-endian field of the sub-frame header; its place is checked when the field is named.
template <class T, std::size_t Offset> struct SField
{
    static_assert(std::is_integral_v<T>);
    static_assert(Offset + sizeof(T) <= kBlockSize, "field lies outside the sub-frame header");
    using Type = T;
    static constexpr std::size_t kOffset = Offset;
};

// A run of Count equal fields; At checks the element index.
template <class T, std::size_t Offset, std::size_t Count> struct SFieldArray
{
    static_assert(Offset + Count * sizeof(T) <= kBlockSize, "fields lie outside the sub-frame header");
    static constexpr std::size_t kCount = Count;
    static constexpr bool Contains(std::int32_t i) { return i >= 0 && static_cast<std::size_t>(i) < Count; }
    static constexpr std::size_t OffsetOf(std::int32_t i)
    {
        return Offset + static_cast<std::size_t>(i) * sizeof(T);
    }
};

// The sub-frame header as the device sends it.
constexpr SField<std::uint16_t, 0> kMagicWord;
constexpr SField<std::uint8_t, 2> kInfoWord;
constexpr SField<std::uint32_t, 4> kLength;
constexpr SField<std::uint32_t, 8> kSequenceNumber;
constexpr SField<std::uint32_t, 12> kTimeStamp;
constexpr SField<std::uint16_t, 16> kRowsToSkip;
constexpr SField<std::uint16_t, 18> kColumnsToSkip;
constexpr SField<std::uint16_t, 20> kRowsToSend;
constexpr SField<std::uint16_t, 22> kColumnsToSend;
constexpr SField<std::uint16_t, 24> kSubFrameCount;
constexpr SField<std::uint8_t, 29> kColorOptions2;
constexpr SField<std::uint8_t, 30> kFrameOptions;
constexpr SField<std::uint8_t, 31> kColorOptions;
constexpr SField<std::uint32_t, 32> kExposureTime;
constexpr SField<std::uint16_t, 40> kLineCombineCount;
constexpr SField<std::uint16_t, 42> kLineCombineDivisor;
constexpr SField<std::uint16_t, 44> kPixelCombinePairs;
constexpr SField<std::uint16_t, 46> kPixelCombineShift;
constexpr SField<std::int32_t, 48> kLaserTowerPosA;
constexpr SField<std::int32_t, 52> kColorFilterPosA;
constexpr SField<std::int32_t, 56> kTurntablePosA;
constexpr SField<std::int32_t, 60> kTurntable2PosA;
constexpr SField<std::uint8_t, 69> kCameraType;
constexpr SField<std::uint8_t, 70> kFilterRef;
constexpr SField<std::uint8_t, 71> kFilterId;
constexpr SField<std::uint32_t, 72> kQuadratureReference;
constexpr SField<std::uint32_t, 76> kApertureMotorPos;
constexpr SField<std::uint32_t, 80> kQuadratureCountEnd;
constexpr SField<std::uint32_t, 84> kColorFilterPos;
// Words 2 and 3 carry the communication status of lasers 0 to 3 and 4 to 7.
using StatusWords = SFieldArray<std::uint16_t, 88, 4>;
constexpr std::int32_t kLaserStatusWord = 2;
constexpr std::int32_t kLasersPerStatusWord = 4;
constexpr std::int32_t kLaserCount = 8;
constexpr SField<std::uint32_t, 96> kPanMotorPos;
constexpr SField<std::uint32_t, 100> kTurntablePos;
constexpr SField<std::uint16_t, 104> kLaserTowerStatus;
constexpr SField<std::uint16_t, 106> kColorWheelStatus;
constexpr SField<std::uint16_t, 108> kTurntable1Status;
constexpr SField<std::uint16_t, 110> kTurntable2Status;
constexpr SField<std::uint16_t, 112> kPanMotorSpeed;
constexpr SField<std::uint8_t, 114> kStatusByteA;
constexpr SField<std::uint8_t, 115> kStatusByteB;
constexpr SField<std::uint32_t, 116> kSystemStatus;
constexpr SField<std::uint32_t, 120> kTurntable2Pos;
using AnalogResults = SFieldArray<std::uint16_t, 124, 18>;
static_assert(AnalogResults::OffsetOf(0) + AnalogResults::kCount * 2 == kBlockSize);

// The analog readings that have a known scale; all of them lie among the analog results.
constexpr SField<std::uint16_t, 130> kDiffuseLightReadingB;
constexpr SField<std::uint16_t, 132> kLaserTemp4to7;
constexpr SField<std::uint16_t, 134> kLaserTemp0to3;
constexpr SField<std::uint16_t, 136> kNearLensTemp;
constexpr SField<std::uint16_t, 138> kFarLensTemp;
constexpr SField<std::uint16_t, 140> kAnalogReading12;
constexpr SField<std::uint16_t, 142> kAnalogReading13;
constexpr SField<std::uint16_t, 144> kPowerSupply0;
constexpr SField<std::uint16_t, 146> kPowerSupply1;
constexpr SField<std::uint16_t, 148> kPowerSupply2;
constexpr SField<std::uint16_t, 150> kPowerSupply3;
constexpr SField<std::uint16_t, 152> kAnalogReading10;
constexpr SField<std::uint16_t, 154> kDiffuseLightReadingA;
constexpr SField<std::uint16_t, 156> kMainboardTemp;
constexpr SField<std::uint16_t, 158> kAnalogReading11;

constexpr std::uint16_t kMotorMovingBit = 0x2;

template <class T> T LoadBytes(const std::uint8_t* bytes)
{
    using U = std::make_unsigned_t<T>;
    U value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
    {
        value = static_cast<U>(value | static_cast<U>(static_cast<U>(bytes[i]) << (8 * i)));
    }
    return static_cast<T>(value);
}

template <class T> void StoreBytes(std::uint8_t* bytes, T value)
{
    using U = std::make_unsigned_t<T>;
    for (std::size_t i = 0; i < sizeof(T); ++i)
    {
        bytes[i] = static_cast<std::uint8_t>(static_cast<U>(value) >> (8 * i));
    }
}

template <class T> T LoadAt(const Block& block, std::size_t offset)
{
    return LoadBytes<T>(block.data() + offset);
}

template <class T> void StoreAt(Block& block, std::size_t offset, T value)
{
    StoreBytes<T>(block.data() + offset, value);
}

template <class F> typename F::Type Load(const Block& block, F)
{
    return LoadAt<typename F::Type>(block, F::kOffset);
}

template <class F> void Store(Block& block, F, typename F::Type value)
{
    StoreAt<typename F::Type>(block, F::kOffset, value);
}

template <class F> double Millionths(const Block& block, F field)
{
    return static_cast<double>(Load(block, field)) / 1000000.0;
}

template <class F> double Thousandths(const Block& block, F field)
{
    return static_cast<double>(Load(block, field)) / 1000.0;
}

// Temperatures come in tenths of a kelvin.
template <class F> double Celsius(const Block& block, F field)
{
    return (static_cast<double>(Load(block, field)) - 2730.0) / 10.0;
}

// The offset of a motor's status word; 0 for a motor that reports none.
std::size_t MotorStatusOffset(std::int32_t motor)
{
    switch (motor)
    {
    case 1:
        return decltype(kLaserTowerStatus)::kOffset;
    case 2:
        return decltype(kColorWheelStatus)::kOffset;
    case 7:
        return decltype(kTurntable1Status)::kOffset;
    case 6:
        return decltype(kTurntable2Status)::kOffset;
    default:
        return 0;
    }
}

[[noreturn]] void Fail(int line, const char* message)
{
    throw NewError<CZoranUSB2ScanlineHeaderError>(nullptr, kFile, line, "%s", message);
}

[[noreturn]] void FailWrapped(int line, const char* message)
{
    throw WrapCurrentError<CZoranUSB2ScanlineHeaderError>(kFile, line, message, EComText::Append,
                                                          EUnknownText::Short);
}

constexpr const char* kUnsupportedPeripheral = "Status info requested for unsupported scanner peripheral.";

// A record must hold a whole sub-frame header before any field of it is read.
void CheckRecord(const std::uint8_t* buffer, std::size_t size)
{
    if (!buffer)
    {
        Fail(__LINE__, "NULL buffer pointer in CZoranUSB2ScanlineHeader::Populate");
    }
    if (size < kBlockSize)
    {
        throw NewError<CZoranUSB2ScanlineHeaderError>(
            nullptr, kFile, __LINE__,
            "Short sub-frame header in CZoranUSB2ScanlineHeader::Populate: %zu of %zu bytes", size,
            kBlockSize);
    }
}

// A serialised count this object can hold; a larger one would need blocks it does not have.
void CheckSerializedCount(std::uint32_t count, const char* operation)
{
    if (count > kMaxHeldSubFrames)
    {
        throw NewError<CZoranUSB2ScanlineHeaderError>(
            nullptr, kFile, __LINE__,
            "Invalid sub-frame count (%u) in CZoranUSB2ScanlineHeader::%s: at most %u sub-frame can be held",
            count, operation, kMaxHeldSubFrames);
    }
}

// Moves exactly size bytes with ::read or ::write unless the file ends or fails first; returns the
// bytes moved.
template <class Byte, class Transfer>
std::size_t TransferFully(Transfer transfer, int fileDescriptor, Byte* buffer, std::size_t size)
{
    std::size_t done = 0;
    while (done < size)
    {
        const ssize_t moved = transfer(fileDescriptor, buffer + done, size - done);
        if (moved < 0 && errno == EINTR)
        {
            continue;
        }
        if (moved <= 0)
        {
            break;
        }
        done += static_cast<std::size_t>(moved);
    }
    return done;
}
} // namespace

CZoranUSB2ScanlineHeader::CZoranUSB2ScanlineHeader() = default;

CZoranUSB2ScanlineHeader::CZoranUSB2ScanlineHeader(const std::uint8_t* buffer, std::size_t size)
{
    try
    {
        Populate(buffer, size, 0);
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CZoranUSB2ScanlineHeaderError>(
            kFile, __LINE__, "Error constructing CZoranUSB2ScanlineHeader from a buffer", EComText::Append,
            EUnknownText::Short));
    }
}

CZoranUSB2ScanlineHeader::~CZoranUSB2ScanlineHeader() = default;

const CZoranUSB2ScanlineHeader::Block& CZoranUSB2ScanlineHeader::BlockToRead(std::uint32_t index,
                                                                             const char* operation) const
{
    if (index >= m_count || index >= kMaxHeldSubFrames || !m_block)
    {
        throw NewError<CZoranUSB2ScanlineHeaderError>(
            nullptr, kFile, __LINE__, "Invalid sub-frame index in CZoranUSB2ScanlineHeader::%s", operation);
    }
    return *m_block;
}

CZoranUSB2ScanlineHeader::Block& CZoranUSB2ScanlineHeader::BlockToWrite(std::uint32_t index,
                                                                        const char* operation)
{
    if (index >= m_count)
    {
        throw NewError<CZoranUSB2ScanlineHeaderError>(
            nullptr, kFile, __LINE__, "Invalid sub-frame index in CZoranUSB2ScanlineHeader::%s", operation);
    }
    if (index >= kMaxHeldSubFrames || !m_block)
    {
        throw NewError<CZoranUSB2ScanlineHeaderError>(
            nullptr, kFile, __LINE__, "Invalid sub-frame CZoranUSB2ScanlineHeader::%s", operation);
    }
    return *m_block;
}

const CZoranUSB2ScanlineHeader::Block& CZoranUSB2ScanlineHeader::FirstBlock(const char* operation) const
{
    if (!m_block)
    {
        throw NewError<CZoranUSB2ScanlineHeaderError>(
            nullptr, kFile, __LINE__, "No sub-frame header available in CZoranUSB2ScanlineHeader::%s",
            operation);
    }
    return *m_block;
}

CZoranUSB2ScanlineHeader::Block& CZoranUSB2ScanlineHeader::EnsureBlock()
{
    if (!m_block)
    {
        m_block = std::make_unique<Block>();
    }
    return *m_block;
}

std::uint16_t CZoranUSB2ScanlineHeader::GetMagicWord() const
{
    return Load(FirstBlock("GetMagicWord"), kMagicWord);
}

std::uint8_t CZoranUSB2ScanlineHeader::GetInfoWord() const
{
    if (!m_block)
    {
        Fail(__LINE__, "No sub-frame header available CZoranUSB2ScanlineHeader::GetInfoWord");
    }
    return Load(*m_block, kInfoWord);
}

std::uint16_t CZoranUSB2ScanlineHeader::GetSubFrameCount() const
{
    return m_block ? Load(*m_block, kSubFrameCount) : 0;
}

std::uint32_t CZoranUSB2ScanlineHeader::GetLength(std::uint32_t index) const
{
    return Load(BlockToRead(index, "GetLength"), kLength);
}

std::uint32_t CZoranUSB2ScanlineHeader::GetSequenceNumber(std::uint32_t index) const
{
    return Load(BlockToRead(index, "GetSequenceNumber"), kSequenceNumber);
}

std::uint32_t CZoranUSB2ScanlineHeader::GetTimeStamp(std::uint32_t index) const
{
    return Load(BlockToRead(index, "GetTimeStamp"), kTimeStamp);
}

std::uint16_t CZoranUSB2ScanlineHeader::GetLaserCommStatus(std::int32_t laser) const
{
    if (laser < 0 || laser >= kLaserCount)
    {
        throw NewError<CZoranUSB2ScanlineHeaderError>(
            nullptr, kFile, __LINE__,
            "Invlaid laser index (%d) was passed to CZoranUSB2ScanlineHeader:: GetLaserCommStatus()", laser);
    }
    const Block& block = FirstBlock("GetLaserCommStatus");
    return LoadAt<std::uint16_t>(block,
                                 StatusWords::OffsetOf(kLaserStatusWord + laser / kLasersPerStatusWord));
}

std::uint16_t CZoranUSB2ScanlineHeader::GetStatusWord(std::int32_t word) const
{
    if (!StatusWords::Contains(word))
    {
        throw NewError<CZoranUSB2ScanlineHeaderError>(
            nullptr, kFile, __LINE__,
            "Invalid status word index (%d) in CZoranUSB2ScanlineHeader::GetStatusWord", word);
    }
    return LoadAt<std::uint16_t>(FirstBlock("GetStatusWord"), StatusWords::OffsetOf(word));
}

std::uint32_t CZoranUSB2ScanlineHeader::GetColorsPerScan(std::uint32_t index) const
{
    BlockToRead(index, "GetColorsPerScan");
    return 3;
}

std::uint16_t CZoranUSB2ScanlineHeader::GetRowsToSkip(std::uint32_t index) const
{
    return Load(BlockToRead(index, "GetRowsToSkip"), kRowsToSkip);
}

std::uint16_t CZoranUSB2ScanlineHeader::GetRowsToSend(std::uint32_t index) const
{
    return Load(BlockToRead(index, "GetRowsToSend"), kRowsToSend);
}

std::uint16_t CZoranUSB2ScanlineHeader::GetColumnsToSkip(std::uint32_t index) const
{
    return Load(BlockToRead(index, "GetColumnsToSkip"), kColumnsToSkip);
}

std::uint16_t CZoranUSB2ScanlineHeader::GetColumnsToSend(std::uint32_t index) const
{
    return Load(BlockToRead(index, "GetColumnsToSend"), kColumnsToSend);
}

std::uint8_t CZoranUSB2ScanlineHeader::GetFrameOptions(std::uint32_t index) const
{
    return Load(BlockToRead(index, "GetFrameOptions"), kFrameOptions);
}

std::uint8_t CZoranUSB2ScanlineHeader::GetColorOptions(std::uint32_t index) const
{
    return Load(BlockToRead(index, "GetColorOptions"), kColorOptions);
}

std::uint8_t CZoranUSB2ScanlineHeader::GetColorOptions2(std::uint32_t index) const
{
    return Load(BlockToRead(index, "GetColorOptions2"), kColorOptions2);
}

std::uint32_t CZoranUSB2ScanlineHeader::GetExposureTime(std::uint32_t index) const
{
    return Load(BlockToRead(index, "GetExposureTime"), kExposureTime);
}

std::uint32_t CZoranUSB2ScanlineHeader::GetExposureType(std::uint32_t) const
{
    Fail(__LINE__, "Not supported");
}

std::uint16_t CZoranUSB2ScanlineHeader::GetLineCombineCount(std::uint32_t index) const
{
    return Load(BlockToRead(index, "GetLineCombineCount"), kLineCombineCount);
}

std::uint16_t CZoranUSB2ScanlineHeader::GetLineCombineDivisor(std::uint32_t index) const
{
    return Load(BlockToRead(index, "GetLineCombineDivisor"), kLineCombineDivisor);
}

std::uint16_t CZoranUSB2ScanlineHeader::GetPixelCombinePairs(std::uint32_t index) const
{
    return Load(BlockToRead(index, "GetPixelCombinePairs"), kPixelCombinePairs);
}

std::uint16_t CZoranUSB2ScanlineHeader::GetPixelCombineShift(std::uint32_t index) const
{
    return Load(BlockToRead(index, "GetPixelCombineShift"), kPixelCombineShift);
}

double CZoranUSB2ScanlineHeader::GetLaserTowerPosA(std::uint32_t index) const
{
    return Millionths(BlockToRead(index, "GetLaserTowerPosA"), kLaserTowerPosA);
}

double CZoranUSB2ScanlineHeader::GetColorFilterPosA(std::uint32_t index) const
{
    return Millionths(BlockToRead(index, "GetColorFilterPosA"), kColorFilterPosA);
}

double CZoranUSB2ScanlineHeader::GetTurntablePosA(std::uint32_t index) const
{
    return Millionths(BlockToRead(index, "GetTurntablePosA"), kTurntablePosA);
}

double CZoranUSB2ScanlineHeader::GetTurntable2PosA(std::uint32_t index) const
{
    return Millionths(BlockToRead(index, "GetTurntable2PosA"), kTurntable2PosA);
}

std::uint8_t CZoranUSB2ScanlineHeader::GetCameraType(std::uint32_t index) const
{
    return Load(BlockToRead(index, "GetCameraType"), kCameraType);
}

std::uint8_t CZoranUSB2ScanlineHeader::GetFilterRef(std::uint32_t index) const
{
    return Load(BlockToRead(index, "GetFilterRef"), kFilterRef);
}

std::uint8_t CZoranUSB2ScanlineHeader::GetFilterID(std::uint32_t index) const
{
    return Load(BlockToRead(index, "GetFilterID"), kFilterId);
}

std::uint32_t CZoranUSB2ScanlineHeader::GetScanlineFrameOptions(std::uint32_t) const
{
    Fail(__LINE__,
         "Error in CZoranUSB2ScanlineHeader::GetScanlineFrameOptions. \t\tThis functionality is not "
         "supported. It should be");
}

std::uint8_t CZoranUSB2ScanlineHeader::GetStatusByteB() const
{
    return Load(FirstBlock("GetStatusByteB"), kStatusByteB);
}

std::uint8_t CZoranUSB2ScanlineHeader::GetStatusByteA() const
{
    return Load(FirstBlock("GetStatusByteA"), kStatusByteA);
}

std::uint32_t CZoranUSB2ScanlineHeader::GetQuadratureReference(std::uint32_t index) const
{
    return Load(BlockToRead(index, "GetQuadratureReference"), kQuadratureReference);
}

std::uint32_t CZoranUSB2ScanlineHeader::GetColorFilterPos(std::uint32_t index) const
{
    return Load(BlockToRead(index, "GetColorFilterPos"), kColorFilterPos);
}

std::uint32_t CZoranUSB2ScanlineHeader::GetPeripheralStatus(std::uint32_t) const
{
    Fail(__LINE__, kUnsupportedPeripheral);
}

std::uint32_t CZoranUSB2ScanlineHeader::GetPeripheralStatus2(std::uint32_t) const
{
    Fail(__LINE__, kUnsupportedPeripheral);
}

std::uint32_t CZoranUSB2ScanlineHeader::GetPanMotorPos(std::uint32_t index) const
{
    return Load(BlockToRead(index, "GetPanMotorPos"), kPanMotorPos);
}

std::uint32_t CZoranUSB2ScanlineHeader::GetTurntablePos(std::uint32_t index) const
{
    return Load(BlockToRead(index, "GetTurntablePos"), kTurntablePos);
}

std::uint32_t CZoranUSB2ScanlineHeader::GetTurntable2Pos(std::uint32_t index) const
{
    return Load(BlockToRead(index, "GetTurntable2Pos"), kTurntable2Pos);
}

std::uint32_t CZoranUSB2ScanlineHeader::GetApertureMotorPos(std::uint32_t index) const
{
    return Load(BlockToRead(index, "GetApertureMotorPos"), kApertureMotorPos);
}

std::uint32_t CZoranUSB2ScanlineHeader::GetQuadratureCountEnd(std::uint32_t index) const
{
    return Load(BlockToRead(index, "GetQuadratureCountEnd"), kQuadratureCountEnd);
}

std::uint16_t CZoranUSB2ScanlineHeader::GetPanMotorSpeed(std::uint32_t index) const
{
    return Load(BlockToRead(index, "GetPanMotorSpeed"), kPanMotorSpeed);
}

std::uint16_t CZoranUSB2ScanlineHeader::GetMotorStatus(std::int32_t motor, std::uint32_t index) const
{
    const std::size_t offset = MotorStatusOffset(motor);
    if (offset == 0)
    {
        Fail(__LINE__, kUnsupportedPeripheral);
    }
    return LoadAt<std::uint16_t>(BlockToRead(index, "GetMotorStatus"), offset);
}

std::uint32_t CZoranUSB2ScanlineHeader::GetSystemStatus(std::uint32_t index) const
{
    return Load(BlockToRead(index, "GetSystemStatus"), kSystemStatus);
}

std::int32_t CZoranUSB2ScanlineHeader::GetCurrentMotor() const
{
    Fail(__LINE__,
         "Deprecated scanline header function called[ CZoranUSB2ScanlineHeader::GetCurrentMotor() ].");
}

bool CZoranUSB2ScanlineHeader::GetMotorStatusBit1(std::int32_t motor) const
{
    return IsMotorMoving(motor, 0);
}

bool CZoranUSB2ScanlineHeader::IsMotorMoving(std::int32_t motor, std::uint32_t index) const
{
    return (GetMotorStatus(motor, index) & kMotorMovingBit) != 0;
}

double CZoranUSB2ScanlineHeader::GetLaserTemp4to7C() const
{
    return Celsius(FirstBlock("GetLaserTemp4to7C"), kLaserTemp4to7);
}

double CZoranUSB2ScanlineHeader::GetLaserTemp0to3C() const
{
    return Celsius(FirstBlock("GetLaserTemp0to3C"), kLaserTemp0to3);
}

double CZoranUSB2ScanlineHeader::GetFarLensTempC() const
{
    return Celsius(FirstBlock("GetFarLensTempC"), kFarLensTemp);
}

double CZoranUSB2ScanlineHeader::GetNearLensTempC() const
{
    return Celsius(FirstBlock("GetNearLensTempC"), kNearLensTemp);
}

double CZoranUSB2ScanlineHeader::GetMainboardTempC() const
{
    return Celsius(FirstBlock("GetMainboardTempC"), kMainboardTemp);
}

double CZoranUSB2ScanlineHeader::GetPowerSupply0Volts() const
{
    return Thousandths(FirstBlock("GetPowerSupply0Volts"), kPowerSupply0);
}

double CZoranUSB2ScanlineHeader::GetPowerSupply1Volts() const
{
    return Thousandths(FirstBlock("GetPowerSupply1Volts"), kPowerSupply1);
}

double CZoranUSB2ScanlineHeader::GetPowerSupply2Volts() const
{
    return Thousandths(FirstBlock("GetPowerSupply2Volts"), kPowerSupply2);
}

double CZoranUSB2ScanlineHeader::GetPowerSupply3Volts() const
{
    return Thousandths(FirstBlock("GetPowerSupply3Volts"), kPowerSupply3);
}

double CZoranUSB2ScanlineHeader::GetAnalogReading10() const
{
    return Thousandths(FirstBlock("GetAnalogReading10"), kAnalogReading10);
}

double CZoranUSB2ScanlineHeader::GetAnalogReading11() const
{
    return Thousandths(FirstBlock("GetAnalogReading11"), kAnalogReading11);
}

double CZoranUSB2ScanlineHeader::GetAnalogReading12() const
{
    return Thousandths(FirstBlock("GetAnalogReading12"), kAnalogReading12);
}

double CZoranUSB2ScanlineHeader::GetAnalogReading13() const
{
    return Thousandths(FirstBlock("GetAnalogReading13"), kAnalogReading13);
}

double CZoranUSB2ScanlineHeader::GetDiffuseLightReadingB() const
{
    return Millionths(FirstBlock("GetDiffuseLightReadingB"), kDiffuseLightReadingB);
}

double CZoranUSB2ScanlineHeader::GetDiffuseLightReadingA() const
{
    return Millionths(FirstBlock("GetDiffuseLightReadingA"), kDiffuseLightReadingA);
}

std::uint16_t CZoranUSB2ScanlineHeader::GetAnalogResults(std::int32_t result) const
{
    if (!AnalogResults::Contains(result))
    {
        Fail(__LINE__, "Invalid analog sensor index CZoranUSB2ScanlineHeader::GetAnalogResults");
    }
    return LoadAt<std::uint16_t>(FirstBlock("GetAnalogResults"), AnalogResults::OffsetOf(result));
}

std::uint32_t CZoranUSB2ScanlineHeader::Read(int fileDescriptor)
{
    try
    {
        if (fileDescriptor < 0)
        {
            Fail(__LINE__, "Invalid file handle in CZoranUSB2ScanlineHeader::Read");
        }
        std::uint8_t serialized[kCountSize + kMaxHeldSubFrames * kBlockSize];
        if (TransferFully(::read, fileDescriptor, serialized, kCountSize) != kCountSize)
        {
            Fail(__LINE__, "Unable to read from file");
        }
        const std::uint32_t count = LoadBytes<std::uint32_t>(serialized);
        CheckSerializedCount(count, "Read");
        const std::size_t blocks = count * kBlockSize;
        if (TransferFully(::read, fileDescriptor, serialized + kCountSize, blocks) != blocks)
        {
            Fail(__LINE__, "Unable to read from file");
        }
        return Deserialize(serialized, kCountSize + blocks);
    }
    catch (...)
    {
        FailWrapped(__LINE__, "Error reading ZoranUSB2ScanlineHeader from file");
    }
}

std::uint32_t CZoranUSB2ScanlineHeader::Write(int fileDescriptor) const
{
    try
    {
        if (fileDescriptor < 0)
        {
            Fail(__LINE__, "Invalid file handle in CZoranUSB2ScanlineHeader::Write");
        }
        std::vector<std::uint8_t> serialized;
        SerializeToBuffer(serialized);
        if (TransferFully(::write, fileDescriptor, serialized.data(), serialized.size()) != serialized.size())
        {
            Fail(__LINE__, "Unable to write to file");
        }
        return static_cast<std::uint32_t>(serialized.size());
    }
    catch (...)
    {
        FailWrapped(__LINE__, "Error writing ZoranUSB2ScanlineHeader to file");
    }
}

// Only the block held is written, with its own count, so that the size always matches the bytes.
std::uint32_t CZoranUSB2ScanlineHeader::GetSerializedSize() const
{
    return static_cast<std::uint32_t>(kCountSize + (m_block ? kBlockSize : 0));
}

std::uint8_t* CZoranUSB2ScanlineHeader::Serialize(std::uint8_t* destination, std::uint32_t expectedSize) const
{
    const std::uint32_t actual = GetSerializedSize();
    if (expectedSize != actual)
    {
        throw NewError<CZoranUSB2ScanlineHeaderError>(
            nullptr, kFile, __LINE__,
            "Serialize() was called with an invalid param. uiExpectedSize=%d, actual = %d.",
            static_cast<int>(expectedSize), static_cast<int>(actual));
    }
    VALIDATE_POINTER_VX_v2(destination, 1);
    StoreBytes<std::uint32_t>(destination, m_block ? 1 : 0);
    destination += kCountSize;
    if (m_block)
    {
        destination = std::copy(m_block->begin(), m_block->end(), destination);
    }
    return destination;
}

std::uint32_t CZoranUSB2ScanlineHeader::SerializeToBuffer(std::vector<std::uint8_t>& buffer) const
{
    try
    {
        const std::uint32_t size = GetSerializedSize();
        std::vector<std::uint8_t> serialized(size);
        Serialize(serialized.data(), size);
        buffer = std::move(serialized);
        return size;
    }
    catch (...)
    {
        FailWrapped(__LINE__, "Error Serializing to file");
    }
}

std::uint32_t CZoranUSB2ScanlineHeader::Deserialize(const std::uint8_t* source, std::size_t size)
{
    try
    {
        ThrowIfNull(source);
        if (size < kCountSize)
        {
            throw NewError<CZoranUSB2ScanlineHeaderError>(
                nullptr, kFile, __LINE__,
                "Truncated scanline header in CZoranUSB2ScanlineHeader::Deserialize: %zu of %zu bytes", size,
                kCountSize);
        }
        const std::uint32_t count = LoadBytes<std::uint32_t>(source);
        CheckSerializedCount(count, "Deserialize");
        const std::size_t needed = kCountSize + count * kBlockSize;
        if (size < needed)
        {
            throw NewError<CZoranUSB2ScanlineHeaderError>(
                nullptr, kFile, __LINE__,
                "Truncated scanline header in CZoranUSB2ScanlineHeader::Deserialize: %zu of %zu bytes", size,
                needed);
        }
        if (count == 0)
        {
            m_block.reset();
        }
        else
        {
            std::memcpy(EnsureBlock().data(), source + kCountSize, kBlockSize);
        }
        m_count = count;
        return static_cast<std::uint32_t>(needed);
    }
    catch (...)
    {
        FailWrapped(__LINE__, "Reading ZoranUSB2ScanlineHeader from file");
    }
}

void CZoranUSB2ScanlineHeader::SetMagicWord(std::uint16_t value)
{
    if (m_block)
    {
        Store(*m_block, kMagicWord, value);
    }
}

void CZoranUSB2ScanlineHeader::SetSubFrameCount(std::uint16_t value)
{
    if (m_block)
    {
        Store(*m_block, kSubFrameCount, value);
    }
}

void CZoranUSB2ScanlineHeader::SetInfoWord(std::uint32_t value)
{
    try
    {
        const std::uint8_t info = ToBYTE(static_cast<double>(value), true);
        if (m_block)
        {
            Store(*m_block, kInfoWord, info);
        }
    }
    catch (...)
    {
        FailWrapped(__LINE__, "Executing CZoranUSB2ScanlineHeader::SetInfoWord");
    }
}

void CZoranUSB2ScanlineHeader::SetLength(std::uint32_t value, std::uint32_t index)
{
    Store(BlockToWrite(index, "SetLength"), kLength, value);
}

void CZoranUSB2ScanlineHeader::SetSequenceNumber(std::uint32_t value, std::uint32_t index)
{
    Store(BlockToWrite(index, "SetSequenceNumber"), kSequenceNumber, value);
}

void CZoranUSB2ScanlineHeader::SetTimeStamp(std::uint32_t value, std::uint32_t index)
{
    Store(BlockToWrite(index, "SetTimeStamp"), kTimeStamp, value);
}

void CZoranUSB2ScanlineHeader::SetColumnsToSkip(std::uint16_t value, std::uint32_t index)
{
    Store(BlockToWrite(index, "SetColumnsToSkip"), kColumnsToSkip, value);
}

void CZoranUSB2ScanlineHeader::SetColumnsToSend(std::uint16_t value, std::uint32_t index)
{
    Store(BlockToWrite(index, "SetColumnsToSend"), kColumnsToSend, value);
}

void CZoranUSB2ScanlineHeader::SetRowsToSkip(std::uint16_t value, std::uint32_t index)
{
    Store(BlockToWrite(index, "SetRowsToSkip"), kRowsToSkip, value);
}

void CZoranUSB2ScanlineHeader::SetRowsToSend(std::uint16_t value, std::uint32_t index)
{
    Store(BlockToWrite(index, "SetRowsToSend"), kRowsToSend, value);
}

void CZoranUSB2ScanlineHeader::SetFrameOptions(std::uint8_t value, std::uint32_t index)
{
    Store(BlockToWrite(index, "SetFrameOptions"), kFrameOptions, value);
}

void CZoranUSB2ScanlineHeader::SetColorOptions(std::uint8_t value, std::uint32_t index)
{
    Store(BlockToWrite(index, "SetColorOptions"), kColorOptions, value);
}

void CZoranUSB2ScanlineHeader::SetExposureTime(std::uint32_t value, std::uint32_t index)
{
    Store(BlockToWrite(index, "SetExposureTime"), kExposureTime, value);
}

void CZoranUSB2ScanlineHeader::SetExposureType(std::uint32_t, std::uint32_t index)
{
    BlockToWrite(index, "SetExposureType");
    Fail(__LINE__, "Not supported yet. CZoranUSB2ScanlineHeader::SetExposureType");
}

void CZoranUSB2ScanlineHeader::SetLineCombineCount(std::uint16_t value, std::uint32_t index)
{
    Store(BlockToWrite(index, "SetLineCombineCount"), kLineCombineCount, value);
}

void CZoranUSB2ScanlineHeader::SetLineCombineDivisor(std::uint16_t value, std::uint32_t index)
{
    Store(BlockToWrite(index, "SetLineCombineDivisor"), kLineCombineDivisor, value);
}

void CZoranUSB2ScanlineHeader::SetPixelCombinePairs(std::uint16_t value, std::uint32_t index)
{
    Store(BlockToWrite(index, "SetPixelCombinePairs"), kPixelCombinePairs, value);
}

void CZoranUSB2ScanlineHeader::SetPixelCombineShift(std::uint16_t value, std::uint32_t index)
{
    Store(BlockToWrite(index, "SetPixelCombineShift"), kPixelCombineShift, value);
}

void CZoranUSB2ScanlineHeader::SetCameraType(std::uint8_t value, std::uint32_t index)
{
    Store(BlockToWrite(index, "SetCameraType"), kCameraType, value);
}

void CZoranUSB2ScanlineHeader::filterRef(std::uint8_t value, std::uint32_t index)
{
    Store(BlockToWrite(index, "filterRef"), kFilterRef, value);
}

void CZoranUSB2ScanlineHeader::SetFilterID(std::uint8_t value, std::uint32_t index)
{
    Store(BlockToWrite(index, "SetFilterID"), kFilterId, value);
}

void CZoranUSB2ScanlineHeader::SetScanlineFrameOptions(std::uint32_t, std::uint32_t)
{
    Fail(__LINE__,
         "Error in CZoranUSB2ScanlineHeader::SetScanlineFrameOptions. \t\t\tThis functionality is not "
         "supported. It should be");
}

void CZoranUSB2ScanlineHeader::SetQuadratureReference(std::uint32_t value, std::uint32_t index)
{
    Store(BlockToWrite(index, "SetQuadratureReference"), kQuadratureReference, value);
}

void CZoranUSB2ScanlineHeader::SetColorFilterPos(std::uint32_t value, std::uint32_t index)
{
    Store(BlockToWrite(index, "SetColorFilterPos"), kColorFilterPos, value);
}

void CZoranUSB2ScanlineHeader::SetPeripheralStatus(std::uint32_t, std::uint32_t)
{
    Fail(__LINE__, kUnsupportedPeripheral);
}

void CZoranUSB2ScanlineHeader::SetPeripheralStatus2(std::uint32_t, std::uint32_t)
{
    Fail(__LINE__, kUnsupportedPeripheral);
}

void CZoranUSB2ScanlineHeader::SetPanMotorPos(std::uint32_t value, std::uint32_t index)
{
    Store(BlockToWrite(index, "SetPanMotorPos"), kPanMotorPos, value);
}

void CZoranUSB2ScanlineHeader::SetTurntablePos(std::uint32_t value, std::uint32_t index)
{
    Store(BlockToWrite(index, "SetTurntablePos"), kTurntablePos, value);
}

void CZoranUSB2ScanlineHeader::SetTurntable2Pos(std::uint32_t value, std::uint32_t index)
{
    Store(BlockToWrite(index, "SetTurntable2Pos"), kTurntable2Pos, value);
}

void CZoranUSB2ScanlineHeader::SetApertureMotorPos(std::uint32_t value, std::uint32_t index)
{
    Store(BlockToWrite(index, "SetApertureMotorPos"), kApertureMotorPos, value);
}

void CZoranUSB2ScanlineHeader::SetQuadratureCountEnd(std::uint32_t value, std::uint32_t index)
{
    Store(BlockToWrite(index, "SetQuadratureCountEnd"), kQuadratureCountEnd, value);
}

void CZoranUSB2ScanlineHeader::SetPanMotorSpeed(std::uint16_t value, std::uint32_t index)
{
    Store(BlockToWrite(index, "SetPanMotorSpeed"), kPanMotorSpeed, value);
}

void CZoranUSB2ScanlineHeader::SetMotorStatus(std::uint16_t value, std::int32_t motor, std::uint32_t index)
{
    const std::size_t offset = MotorStatusOffset(motor);
    if (offset == 0)
    {
        Fail(__LINE__, "Invalid motor index CZoranUSB2ScanlineHeader::SetMotorStatus");
    }
    StoreAt<std::uint16_t>(BlockToWrite(index, "SetMotorStatus"), offset, value);
}

void CZoranUSB2ScanlineHeader::SetSystemStatus(std::uint32_t value, std::uint32_t index)
{
    Store(BlockToWrite(index, "SetSystemStatus"), kSystemStatus, value);
}

void CZoranUSB2ScanlineHeader::SetCurrentMotor(std::int32_t)
{
    Fail(__LINE__, "Deprecated call to CZoranUSB2ScanlineHeader::SetCurrentMotor");
}

void CZoranUSB2ScanlineHeader::SetAnalogResults(std::uint16_t value, std::int32_t result)
{
    if (!AnalogResults::Contains(result))
    {
        Fail(__LINE__, "Invalid analog sensor index CZoranUSB2ScanlineHeader::SetAnalogResults");
    }
    if (!m_block)
    {
        Fail(__LINE__, "No sub-frame header available in CZoranUSB2ScanlineHeader::SetAnalogResults");
    }
    StoreAt<std::uint16_t>(*m_block, AnalogResults::OffsetOf(result),
                           static_cast<std::uint16_t>(value & 0xFF));
}

void CZoranUSB2ScanlineHeader::Copy(const IScanlineHeader* other)
{
    try
    {
        if (other == this)
        {
            return;
        }
        VALIDATE_POINTER_VX_v2(other, 0);
        // Built aside and taken over whole, so that a failure leaves this header as it was.
        CZoranUSB2ScanlineHeader staged;
        if (m_block)
        {
            staged.m_block = std::make_unique<Block>(*m_block);
        }
        staged.CopyFrom(*other);
        m_block = std::move(staged.m_block);
        m_count = staged.m_count;
    }
    catch (...)
    {
        FailWrapped(__LINE__, "Error copying IScanlineHeader");
    }
}

void CZoranUSB2ScanlineHeader::CopyFrom(const IScanlineHeader& other)
{
    const std::uint32_t count = other.GetSubFrameCount();
    m_count = count;
    if (count == 0)
    {
        m_block.reset();
        return;
    }
    EnsureBlock();
    SetMagicWord(other.GetMagicWord());
    SetInfoWord(other.GetInfoWord());
    SetSubFrameCount(other.GetSubFrameCount());
    // Only sub-frame 0 can be held; the count keeps what the other header announced.
    for (std::uint32_t i = 0; i < kMaxHeldSubFrames; ++i)
    {
        SetLength(other.GetLength(i), i);
        SetSequenceNumber(other.GetSequenceNumber(i), i);
        SetTimeStamp(other.GetTimeStamp(i), i);
        SetRowsToSkip(other.GetRowsToSkip(i), i);
        SetRowsToSend(other.GetRowsToSend(i), i);
        SetColumnsToSkip(other.GetColumnsToSkip(i), i);
        SetColumnsToSend(other.GetColumnsToSend(i), i);
        SetFrameOptions(other.GetFrameOptions(i), i);
        SetColorOptions(other.GetColorOptions(i), i);
        SetExposureTime(other.GetExposureTime(i), i);
        SetLineCombineCount(other.GetLineCombineCount(i), i);
        SetLineCombineDivisor(other.GetLineCombineDivisor(i), i);
        SetPixelCombinePairs(other.GetPixelCombinePairs(i), i);
        SetPixelCombineShift(other.GetPixelCombineShift(i), i);
        SetQuadratureReference(other.GetQuadratureReference(i), i);
        SetApertureMotorPos(other.GetApertureMotorPos(i), i);
        SetQuadratureCountEnd(other.GetQuadratureCountEnd(i), i);
        SetColorFilterPos(other.GetColorFilterPos(i), i);
        SetPanMotorPos(other.GetPanMotorPos(i), i);
        SetTurntablePos(other.GetTurntablePos(i), i);
        SetTurntable2Pos(other.GetTurntable2Pos(i), i);
        for (const std::int32_t motor : {1, 2, 7, 6})
        {
            SetMotorStatus(other.GetMotorStatus(motor, i), motor, i);
        }
        SetPanMotorSpeed(other.GetPanMotorSpeed(i), i);
        SetSystemStatus(other.GetSystemStatus(i), i);
        SetCameraType(other.GetCameraType(i), i);
        filterRef(other.GetFilterRef(i), i);
        SetFilterID(other.GetFilterID(i), i);
        // The analog results are copied whole: the setter keeps only their low byte, which would turn
        // a copied temperature or current into another value.
        for (std::int32_t result = 0; result < static_cast<std::int32_t>(AnalogResults::kCount); ++result)
        {
            StoreAt<std::uint16_t>(*m_block, AnalogResults::OffsetOf(result), other.GetAnalogResults(result));
        }
    }
}

void CZoranUSB2ScanlineHeader::Populate(const std::uint8_t* buffer, std::size_t size, std::uint32_t index)
{
    try
    {
        CheckRecord(buffer, size);
        if (index != 0)
        {
            Fail(__LINE__, "Invalid sub-frame index in CZoranUSB2ScanlineHeader::Populate");
        }
        const std::uint16_t announced = LoadBytes<std::uint16_t>(buffer + decltype(kSubFrameCount)::kOffset);
        if (m_count != 0 && m_count != announced)
        {
            Fail(__LINE__, "Invalid sub-frame count in CZoranUSB2ScanlineHeader::Populate");
        }
        m_count = announced;
        std::memcpy(EnsureBlock().data(), buffer, kBlockSize);
    }
    catch (...)
    {
        FailWrapped(__LINE__, "Error in CZoranUSB2ScanlineHeader::Populate");
    }
}

void CZoranUSB2ScanlineHeader::Populate(const std::uint8_t* buffer, std::size_t size)
{
    try
    {
        CheckRecord(buffer, size);
        m_count = 1;
        std::memcpy(EnsureBlock().data(), buffer, kBlockSize);
    }
    catch (...)
    {
        FailWrapped(__LINE__, "Error in CZoranUSB2ScanlineHeader::Populate");
    }
}
