#include "device/ZoranUSB2ScanlineHeader.h"

#include "framework/ui_framework/RefPtr.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using Bytes = std::array<std::uint8_t, 160>;
using Header = CZoranUSB2ScanlineHeader;

// The test's own reading of the wire format, written from the field list and not from the code.
std::uint32_t Le(const std::uint8_t* bytes, int width)
{
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i)
    {
        value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    }
    return value;
}

void PutLe(std::uint8_t* bytes, int width, std::uint32_t value)
{
    for (int i = 0; i < width; ++i)
    {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Every byte differs from its neighbours, so a field read at the wrong place or in the wrong byte
// order gives a different value. The sub-frame count says one sub-frame.
Bytes Pattern(std::uint8_t seed)
{
    Bytes bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
    }
    PutLe(&bytes[24], 2, 1);
    return bytes;
}

Bytes WithCount(Bytes bytes, std::uint16_t count)
{
    PutLe(&bytes[24], 2, count);
    return bytes;
}

CRefPtr<Header> Populated(const Bytes& bytes)
{
    CRefPtr<Header> header = new Header();
    header->Populate(bytes.data(), bytes.size(), 0);
    return header;
}

// The 160 bytes of sub-frame 0 as the header serialises them.
Bytes Block(const Header& header)
{
    std::vector<std::uint8_t> serialized;
    EXPECT_EQ(164u, header.SerializeToBuffer(serialized));
    EXPECT_EQ(1u, Le(serialized.data(), 4));
    Bytes bytes{};
    std::copy(serialized.begin() + 4, serialized.end(), bytes.begin());
    return bytes;
}

struct SCaught
{
    std::string message;
    std::string inner;
    std::string key;
    std::string file;
};

SCaught Catch(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (CError* raw)
    {
        std::unique_ptr<CError> error(raw);
        SCaught caught{error->GetMessage(), "", error->GetKey(), error->GetFile() ? error->GetFile() : ""};
        if (error->GetInnerError())
        {
            caught.inner = error->GetInnerError()->GetMessage();
        }
        return caught;
    }
    ADD_FAILURE() << "no error raised";
    return {};
}

// ---------------------------------------------------------------------------------------------
// Getters: each field at its offset and width, little-endian.

struct SGetter
{
    const char* name;
    int offset;
    int width;
    std::function<std::uint32_t(const Header&)> get;
};

TEST(ZoranUSB2ScanlineHeaderTest, EveryGetterReadsItsFieldLittleEndian)
{
    const Bytes bytes = Pattern(13);
    const CRefPtr<Header> header = Populated(bytes);
    const std::vector<SGetter> getters = {
        {"GetMagicWord", 0, 2, [](const Header& h) { return h.GetMagicWord(); }},
        {"GetInfoWord", 2, 1, [](const Header& h) { return h.GetInfoWord(); }},
        {"GetLength", 4, 4, [](const Header& h) { return h.GetLength(0); }},
        {"GetSequenceNumber", 8, 4, [](const Header& h) { return h.GetSequenceNumber(0); }},
        {"GetTimeStamp", 12, 4, [](const Header& h) { return h.GetTimeStamp(0); }},
        {"GetRowsToSkip", 16, 2, [](const Header& h) { return h.GetRowsToSkip(0); }},
        {"GetColumnsToSkip", 18, 2, [](const Header& h) { return h.GetColumnsToSkip(0); }},
        {"GetRowsToSend", 20, 2, [](const Header& h) { return h.GetRowsToSend(0); }},
        {"GetColumnsToSend", 22, 2, [](const Header& h) { return h.GetColumnsToSend(0); }},
        {"GetSubFrameCount", 24, 2, [](const Header& h) { return h.GetSubFrameCount(); }},
        {"GetColorOptions2", 29, 1, [](const Header& h) { return h.GetColorOptions2(0); }},
        {"GetFrameOptions", 30, 1, [](const Header& h) { return h.GetFrameOptions(0); }},
        {"GetColorOptions", 31, 1, [](const Header& h) { return h.GetColorOptions(0); }},
        {"GetExposureTime", 32, 4, [](const Header& h) { return h.GetExposureTime(0); }},
        {"GetLineCombineCount", 40, 2, [](const Header& h) { return h.GetLineCombineCount(0); }},
        {"GetLineCombineDivisor", 42, 2, [](const Header& h) { return h.GetLineCombineDivisor(0); }},
        {"GetPixelCombinePairs", 44, 2, [](const Header& h) { return h.GetPixelCombinePairs(0); }},
        {"GetPixelCombineShift", 46, 2, [](const Header& h) { return h.GetPixelCombineShift(0); }},
        {"GetCameraType", 69, 1, [](const Header& h) { return h.GetCameraType(0); }},
        {"GetFilterRef", 70, 1, [](const Header& h) { return h.GetFilterRef(0); }},
        {"GetFilterID", 71, 1, [](const Header& h) { return h.GetFilterID(0); }},
        {"GetQuadratureReference", 72, 4, [](const Header& h) { return h.GetQuadratureReference(0); }},
        {"GetApertureMotorPos", 76, 4, [](const Header& h) { return h.GetApertureMotorPos(0); }},
        {"GetQuadratureCountEnd", 80, 4, [](const Header& h) { return h.GetQuadratureCountEnd(0); }},
        {"GetColorFilterPos", 84, 4, [](const Header& h) { return h.GetColorFilterPos(0); }},
        {"GetStatusWord(0)", 88, 2, [](const Header& h) { return h.GetStatusWord(0); }},
        {"GetStatusWord(1)", 90, 2, [](const Header& h) { return h.GetStatusWord(1); }},
        {"GetStatusWord(2)", 92, 2, [](const Header& h) { return h.GetStatusWord(2); }},
        {"GetStatusWord(3)", 94, 2, [](const Header& h) { return h.GetStatusWord(3); }},
        {"GetLaserCommStatus(0)", 92, 2, [](const Header& h) { return h.GetLaserCommStatus(0); }},
        {"GetLaserCommStatus(3)", 92, 2, [](const Header& h) { return h.GetLaserCommStatus(3); }},
        {"GetLaserCommStatus(4)", 94, 2, [](const Header& h) { return h.GetLaserCommStatus(4); }},
        {"GetLaserCommStatus(7)", 94, 2, [](const Header& h) { return h.GetLaserCommStatus(7); }},
        {"GetPanMotorPos", 96, 4, [](const Header& h) { return h.GetPanMotorPos(0); }},
        {"GetTurntablePos", 100, 4, [](const Header& h) { return h.GetTurntablePos(0); }},
        {"GetMotorStatus(1)", 104, 2, [](const Header& h) { return h.GetMotorStatus(1, 0); }},
        {"GetMotorStatus(2)", 106, 2, [](const Header& h) { return h.GetMotorStatus(2, 0); }},
        {"GetMotorStatus(7)", 108, 2, [](const Header& h) { return h.GetMotorStatus(7, 0); }},
        {"GetMotorStatus(6)", 110, 2, [](const Header& h) { return h.GetMotorStatus(6, 0); }},
        {"GetPanMotorSpeed", 112, 2, [](const Header& h) { return h.GetPanMotorSpeed(0); }},
        {"GetStatusByteA", 114, 1, [](const Header& h) { return h.GetStatusByteA(); }},
        {"GetStatusByteB", 115, 1, [](const Header& h) { return h.GetStatusByteB(); }},
        {"GetSystemStatus", 116, 4, [](const Header& h) { return h.GetSystemStatus(0); }},
        {"GetTurntable2Pos", 120, 4, [](const Header& h) { return h.GetTurntable2Pos(0); }},
        {"GetAnalogResults(0)", 124, 2, [](const Header& h) { return h.GetAnalogResults(0); }},
        {"GetAnalogResults(9)", 142, 2, [](const Header& h) { return h.GetAnalogResults(9); }},
        {"GetAnalogResults(17)", 158, 2, [](const Header& h) { return h.GetAnalogResults(17); }},
    };
    for (const SGetter& getter : getters)
    {
        EXPECT_EQ(Le(&bytes[getter.offset], getter.width), getter.get(*header)) << getter.name;
    }
    EXPECT_EQ(3u, header->GetColorsPerScan(0));
}

struct SAnalog
{
    const char* name;
    int offset;
    double (*convert)(std::uint32_t raw);
    std::function<double(const Header&)> get;
};

double Celsius(std::uint32_t raw)
{
    return (static_cast<double>(raw) - 2730.0) / 10.0;
}

double Milli(std::uint32_t raw)
{
    return raw / 1000.0;
}

double Micro(std::uint32_t raw)
{
    return raw / 1000000.0;
}

TEST(ZoranUSB2ScanlineHeaderTest, AnalogReadingsConvertTheirOwnWord)
{
    const std::vector<SAnalog> readings = {
        {"GetLaserTemp4to7C", 132, Celsius, [](const Header& h) { return h.GetLaserTemp4to7C(); }},
        {"GetLaserTemp0to3C", 134, Celsius, [](const Header& h) { return h.GetLaserTemp0to3C(); }},
        {"GetFarLensTempC", 138, Celsius, [](const Header& h) { return h.GetFarLensTempC(); }},
        {"GetNearLensTempC", 136, Celsius, [](const Header& h) { return h.GetNearLensTempC(); }},
        {"GetMainboardTempC", 156, Celsius, [](const Header& h) { return h.GetMainboardTempC(); }},
        {"GetPowerSupply0Volts", 144, Milli, [](const Header& h) { return h.GetPowerSupply0Volts(); }},
        {"GetPowerSupply1Volts", 146, Milli, [](const Header& h) { return h.GetPowerSupply1Volts(); }},
        {"GetPowerSupply2Volts", 148, Milli, [](const Header& h) { return h.GetPowerSupply2Volts(); }},
        {"GetPowerSupply3Volts", 150, Milli, [](const Header& h) { return h.GetPowerSupply3Volts(); }},
        {"GetAnalogReading10", 152, Milli, [](const Header& h) { return h.GetAnalogReading10(); }},
        {"GetAnalogReading11", 158, Milli, [](const Header& h) { return h.GetAnalogReading11(); }},
        {"GetAnalogReading12", 140, Milli, [](const Header& h) { return h.GetAnalogReading12(); }},
        {"GetAnalogReading13", 142, Milli, [](const Header& h) { return h.GetAnalogReading13(); }},
        {"GetDiffuseLightReadingB", 130, Micro, [](const Header& h) { return h.GetDiffuseLightReadingB(); }},
        {"GetDiffuseLightReadingA", 154, Micro, [](const Header& h) { return h.GetDiffuseLightReadingA(); }},
    };
    const Bytes bytes = Pattern(29);
    const CRefPtr<Header> header = Populated(bytes);
    for (const SAnalog& reading : readings)
    {
        EXPECT_DOUBLE_EQ(reading.convert(Le(&bytes[reading.offset], 2)), reading.get(*header))
            << reading.name;
    }

    // Tenths of a kelvin; a raw word above 32767 is still positive.
    Bytes known = Pattern(0);
    PutLe(&known[132], 2, 2730);
    PutLe(&known[134], 2, 2980);
    PutLe(&known[156], 2, 0xFFFF);
    const CRefPtr<Header> temperatures = Populated(known);
    EXPECT_DOUBLE_EQ(0.0, temperatures->GetLaserTemp4to7C());
    EXPECT_DOUBLE_EQ(25.0, temperatures->GetLaserTemp0to3C());
    EXPECT_DOUBLE_EQ((65535.0 - 2730.0) / 10.0, temperatures->GetMainboardTempC());
}

TEST(ZoranUSB2ScanlineHeaderTest, PositionsInMillionthsAreSigned)
{
    Bytes bytes = Pattern(5);
    PutLe(&bytes[48], 4, static_cast<std::uint32_t>(-1500000));
    PutLe(&bytes[52], 4, 2250000);
    PutLe(&bytes[56], 4, static_cast<std::uint32_t>(-1));
    PutLe(&bytes[60], 4, 0x7FFFFFFF);
    const CRefPtr<Header> header = Populated(bytes);
    EXPECT_DOUBLE_EQ(-1.5, header->GetLaserTowerPosA(0));
    EXPECT_DOUBLE_EQ(2.25, header->GetColorFilterPosA(0));
    EXPECT_DOUBLE_EQ(-0.000001, header->GetTurntablePosA(0));
    EXPECT_DOUBLE_EQ(2147.483647, header->GetTurntable2PosA(0));
}

TEST(ZoranUSB2ScanlineHeaderTest, MotorMovingIsBitOneOfItsStatusWord)
{
    Bytes bytes = Pattern(1);
    PutLe(&bytes[104], 2, 0x0002);
    PutLe(&bytes[106], 2, 0xFFFD);
    PutLe(&bytes[108], 2, 0x6182);
    PutLe(&bytes[110], 2, 0x0000);
    const CRefPtr<Header> header = Populated(bytes);
    const std::vector<std::pair<std::int32_t, bool>> motors = {{1, true}, {2, false}, {7, true}, {6, false}};
    for (const auto& [motor, moving] : motors)
    {
        EXPECT_EQ(moving, header->IsMotorMoving(motor, 0)) << motor;
        EXPECT_EQ(moving, header->GetMotorStatusBit1(motor)) << motor;
    }
}

// ---------------------------------------------------------------------------------------------
// Setters: each writes its own bytes and nothing else.

struct SSetter
{
    const char* name;
    int offset;
    int width;
    std::function<void(Header&, std::uint32_t)> set;
};

TEST(ZoranUSB2ScanlineHeaderTest, EverySetterWritesOnlyItsField)
{
    const std::vector<SSetter> setters = {
        {"SetMagicWord", 0, 2,
         [](Header& h, std::uint32_t v) { h.SetMagicWord(static_cast<std::uint16_t>(v)); }},
        {"SetInfoWord", 2, 1, [](Header& h, std::uint32_t v) { h.SetInfoWord(v & 0xFF); }},
        {"SetLength", 4, 4, [](Header& h, std::uint32_t v) { h.SetLength(v, 0); }},
        {"SetSequenceNumber", 8, 4, [](Header& h, std::uint32_t v) { h.SetSequenceNumber(v, 0); }},
        {"SetTimeStamp", 12, 4, [](Header& h, std::uint32_t v) { h.SetTimeStamp(v, 0); }},
        {"SetRowsToSkip", 16, 2,
         [](Header& h, std::uint32_t v) { h.SetRowsToSkip(static_cast<std::uint16_t>(v), 0); }},
        {"SetColumnsToSkip", 18, 2,
         [](Header& h, std::uint32_t v) { h.SetColumnsToSkip(static_cast<std::uint16_t>(v), 0); }},
        {"SetRowsToSend", 20, 2,
         [](Header& h, std::uint32_t v) { h.SetRowsToSend(static_cast<std::uint16_t>(v), 0); }},
        {"SetColumnsToSend", 22, 2,
         [](Header& h, std::uint32_t v) { h.SetColumnsToSend(static_cast<std::uint16_t>(v), 0); }},
        {"SetFrameOptions", 30, 1,
         [](Header& h, std::uint32_t v) { h.SetFrameOptions(static_cast<std::uint8_t>(v), 0); }},
        {"SetColorOptions", 31, 1,
         [](Header& h, std::uint32_t v) { h.SetColorOptions(static_cast<std::uint8_t>(v), 0); }},
        {"SetExposureTime", 32, 4, [](Header& h, std::uint32_t v) { h.SetExposureTime(v, 0); }},
        {"SetLineCombineCount", 40, 2,
         [](Header& h, std::uint32_t v) { h.SetLineCombineCount(static_cast<std::uint16_t>(v), 0); }},
        {"SetLineCombineDivisor", 42, 2,
         [](Header& h, std::uint32_t v) { h.SetLineCombineDivisor(static_cast<std::uint16_t>(v), 0); }},
        {"SetPixelCombinePairs", 44, 2,
         [](Header& h, std::uint32_t v) { h.SetPixelCombinePairs(static_cast<std::uint16_t>(v), 0); }},
        {"SetPixelCombineShift", 46, 2,
         [](Header& h, std::uint32_t v) { h.SetPixelCombineShift(static_cast<std::uint16_t>(v), 0); }},
        {"SetCameraType", 69, 1,
         [](Header& h, std::uint32_t v) { h.SetCameraType(static_cast<std::uint8_t>(v), 0); }},
        {"filterRef", 70, 1,
         [](Header& h, std::uint32_t v) { h.filterRef(static_cast<std::uint8_t>(v), 0); }},
        {"SetFilterID", 71, 1,
         [](Header& h, std::uint32_t v) { h.SetFilterID(static_cast<std::uint8_t>(v), 0); }},
        {"SetQuadratureReference", 72, 4, [](Header& h, std::uint32_t v) { h.SetQuadratureReference(v, 0); }},
        {"SetApertureMotorPos", 76, 4, [](Header& h, std::uint32_t v) { h.SetApertureMotorPos(v, 0); }},
        {"SetQuadratureCountEnd", 80, 4, [](Header& h, std::uint32_t v) { h.SetQuadratureCountEnd(v, 0); }},
        {"SetColorFilterPos", 84, 4, [](Header& h, std::uint32_t v) { h.SetColorFilterPos(v, 0); }},
        {"SetPanMotorPos", 96, 4, [](Header& h, std::uint32_t v) { h.SetPanMotorPos(v, 0); }},
        {"SetTurntablePos", 100, 4, [](Header& h, std::uint32_t v) { h.SetTurntablePos(v, 0); }},
        {"SetMotorStatus(1)", 104, 2,
         [](Header& h, std::uint32_t v) { h.SetMotorStatus(static_cast<std::uint16_t>(v), 1, 0); }},
        {"SetMotorStatus(2)", 106, 2,
         [](Header& h, std::uint32_t v) { h.SetMotorStatus(static_cast<std::uint16_t>(v), 2, 0); }},
        {"SetMotorStatus(7)", 108, 2,
         [](Header& h, std::uint32_t v) { h.SetMotorStatus(static_cast<std::uint16_t>(v), 7, 0); }},
        {"SetMotorStatus(6)", 110, 2,
         [](Header& h, std::uint32_t v) { h.SetMotorStatus(static_cast<std::uint16_t>(v), 6, 0); }},
        {"SetPanMotorSpeed", 112, 2,
         [](Header& h, std::uint32_t v) { h.SetPanMotorSpeed(static_cast<std::uint16_t>(v), 0); }},
        {"SetSystemStatus", 116, 4, [](Header& h, std::uint32_t v) { h.SetSystemStatus(v, 0); }},
        {"SetTurntable2Pos", 120, 4, [](Header& h, std::uint32_t v) { h.SetTurntable2Pos(v, 0); }},
        // Analog results keep only the low byte of the value.
        {"SetAnalogResults(0)", 124, 1,
         [](Header& h, std::uint32_t v) { h.SetAnalogResults(static_cast<std::uint16_t>(v), 0); }},
        {"SetAnalogResults(17)", 158, 1,
         [](Header& h, std::uint32_t v) { h.SetAnalogResults(static_cast<std::uint16_t>(v), 17); }},
    };
    const Bytes before = Pattern(3);
    constexpr std::uint32_t kValue = 0xA1B2C3D4;
    for (const SSetter& setter : setters)
    {
        const CRefPtr<Header> header = Populated(before);
        setter.set(*header, kValue);
        Bytes expected = before;
        PutLe(&expected[setter.offset], setter.width, kValue);
        if (std::string(setter.name).rfind("SetAnalogResults", 0) == 0)
        {
            expected[setter.offset + 1] = 0;
        }
        EXPECT_EQ(expected, Block(*header)) << setter.name;
    }
}

TEST(ZoranUSB2ScanlineHeaderTest, SetAnalogResultsKeepsTheLowByteZeroExtended)
{
    const CRefPtr<Header> header = Populated(Pattern(0));
    header->SetAnalogResults(0x1FF, 0);
    EXPECT_EQ(0x00FF, header->GetAnalogResults(0));
}

TEST(ZoranUSB2ScanlineHeaderTest, AllSubFrameSettersLeaveAnEmptyHeaderEmpty)
{
    const CRefPtr<Header> header = new Header();
    header->SetMagicWord(0x1234);
    header->SetSubFrameCount(2);
    header->SetInfoWord(3);
    EXPECT_EQ(0, header->GetSubFrameCount());
    EXPECT_EQ(4u, header->GetSerializedSize());
}

// ---------------------------------------------------------------------------------------------
// Failures: each raises its own text; wrapping operations add their context around it.

enum class EState
{
    Empty,
    OneSubFrame,
    ThreeAnnounced, // the device announced three sub-frames; the header holds only the first
};

struct SFailure
{
    const char* what;
    EState state;
    std::function<void(Header&)> action;
    const char* message;
    const char* inner; // null when the error is raised without context
};

class ZoranUSB2ScanlineHeaderFailureTest : public ::testing::TestWithParam<SFailure>
{
};

TEST_P(ZoranUSB2ScanlineHeaderFailureTest, RaisesItsText)
{
    const SFailure& failure = GetParam();
    CRefPtr<Header> header = new Header();
    if (failure.state != EState::Empty)
    {
        const Bytes bytes = WithCount(Pattern(9), failure.state == EState::OneSubFrame ? 1 : 3);
        header->Populate(bytes.data(), bytes.size(), 0);
    }
    std::vector<std::uint8_t> before;
    header->SerializeToBuffer(before);

    const SCaught caught = Catch([&] { failure.action(*header); });
    EXPECT_EQ(failure.message, caught.message);
    EXPECT_EQ(failure.inner ? failure.inner : "", caught.inner);
    EXPECT_EQ("ZoranUSB2ScanlineHeader", caught.file);
    EXPECT_EQ("CZoranUSB2ScanlineHeaderError", caught.key);

    std::vector<std::uint8_t> after;
    header->SerializeToBuffer(after);
    EXPECT_EQ(before, after) << "a failed operation changed the header";
}

const Bytes kRecord = Pattern(40);

const SFailure kFailures[] = {
    {"GetRowsToSendPastCount", EState::OneSubFrame, [](Header& h) { h.GetRowsToSend(1); },
     "Invalid sub-frame index in CZoranUSB2ScanlineHeader::GetRowsToSend", nullptr},
    {"GetColumnsToSendEmpty", EState::Empty, [](Header& h) { h.GetColumnsToSend(0); },
     "Invalid sub-frame index in CZoranUSB2ScanlineHeader::GetColumnsToSend", nullptr},
    {"GetLengthOfAnnouncedSubFrame", EState::ThreeAnnounced, [](Header& h) { h.GetLength(1); },
     "Invalid sub-frame index in CZoranUSB2ScanlineHeader::GetLength", nullptr},
    {"GetColorsPerScanPastCount", EState::OneSubFrame, [](Header& h) { h.GetColorsPerScan(1); },
     "Invalid sub-frame index in CZoranUSB2ScanlineHeader::GetColorsPerScan", nullptr},
    {"GetMotorStatusPastCount", EState::OneSubFrame, [](Header& h) { h.GetMotorStatus(1, 1); },
     "Invalid sub-frame index in CZoranUSB2ScanlineHeader::GetMotorStatus", nullptr},
    {"IsMotorMovingPastCount", EState::ThreeAnnounced, [](Header& h) { h.IsMotorMoving(1, 2); },
     "Invalid sub-frame index in CZoranUSB2ScanlineHeader::GetMotorStatus", nullptr},
    {"GetMotorStatusOfMotor3", EState::OneSubFrame, [](Header& h) { h.GetMotorStatus(3, 0); },
     "Status info requested for unsupported scanner peripheral.", nullptr},
    {"GetMotorStatusBit1OfMotor0", EState::OneSubFrame, [](Header& h) { h.GetMotorStatusBit1(0); },
     "Status info requested for unsupported scanner peripheral.", nullptr},
    {"GetMagicWordEmpty", EState::Empty, [](Header& h) { h.GetMagicWord(); },
     "No sub-frame header available in CZoranUSB2ScanlineHeader::GetMagicWord", nullptr},
    {"GetInfoWordEmpty", EState::Empty, [](Header& h) { h.GetInfoWord(); },
     "No sub-frame header available CZoranUSB2ScanlineHeader::GetInfoWord", nullptr},
    {"GetStatusByteAEmpty", EState::Empty, [](Header& h) { h.GetStatusByteA(); },
     "No sub-frame header available in CZoranUSB2ScanlineHeader::GetStatusByteA", nullptr},
    {"GetMainboardTempCEmpty", EState::Empty, [](Header& h) { h.GetMainboardTempC(); },
     "No sub-frame header available in CZoranUSB2ScanlineHeader::GetMainboardTempC", nullptr},
    {"GetLaserCommStatusEmpty", EState::Empty, [](Header& h) { h.GetLaserCommStatus(0); },
     "No sub-frame header available in CZoranUSB2ScanlineHeader::GetLaserCommStatus", nullptr},
    {"GetLaserCommStatusOfLaser8", EState::OneSubFrame, [](Header& h) { h.GetLaserCommStatus(8); },
     "Invlaid laser index (8) was passed to CZoranUSB2ScanlineHeader:: GetLaserCommStatus()", nullptr},
    {"GetLaserCommStatusOfLaserMinus1", EState::OneSubFrame, [](Header& h) { h.GetLaserCommStatus(-1); },
     "Invlaid laser index (-1) was passed to CZoranUSB2ScanlineHeader:: GetLaserCommStatus()", nullptr},
    {"GetStatusWord4", EState::OneSubFrame, [](Header& h) { h.GetStatusWord(4); },
     "Invalid status word index (4) in CZoranUSB2ScanlineHeader::GetStatusWord", nullptr},
    {"GetAnalogResults18", EState::OneSubFrame, [](Header& h) { h.GetAnalogResults(18); },
     "Invalid analog sensor index CZoranUSB2ScanlineHeader::GetAnalogResults", nullptr},
    {"GetExposureType", EState::OneSubFrame, [](Header& h) { h.GetExposureType(0); }, "Not supported",
     nullptr},
    // The error texts lose their tabs, as every error message does.
    {"GetScanlineFrameOptions", EState::OneSubFrame, [](Header& h) { h.GetScanlineFrameOptions(0); },
     "Error in CZoranUSB2ScanlineHeader::GetScanlineFrameOptions. This functionality is not supported. It "
     "should be",
     nullptr},
    {"SetScanlineFrameOptions", EState::OneSubFrame, [](Header& h) { h.SetScanlineFrameOptions(0, 0); },
     "Error in CZoranUSB2ScanlineHeader::SetScanlineFrameOptions. This functionality is not supported. It "
     "should be",
     nullptr},
    {"GetPeripheralStatus", EState::OneSubFrame, [](Header& h) { h.GetPeripheralStatus(0); },
     "Status info requested for unsupported scanner peripheral.", nullptr},
    {"GetPeripheralStatus2", EState::OneSubFrame, [](Header& h) { h.GetPeripheralStatus2(0); },
     "Status info requested for unsupported scanner peripheral.", nullptr},
    {"SetPeripheralStatus", EState::OneSubFrame, [](Header& h) { h.SetPeripheralStatus(0, 0); },
     "Status info requested for unsupported scanner peripheral.", nullptr},
    {"SetPeripheralStatus2", EState::OneSubFrame, [](Header& h) { h.SetPeripheralStatus2(0, 0); },
     "Status info requested for unsupported scanner peripheral.", nullptr},
    {"GetCurrentMotor", EState::OneSubFrame, [](Header& h) { h.GetCurrentMotor(); },
     "Deprecated scanline header function called[ CZoranUSB2ScanlineHeader::GetCurrentMotor() ].", nullptr},
    {"SetCurrentMotor", EState::OneSubFrame, [](Header& h) { h.SetCurrentMotor(1); },
     "Deprecated call to CZoranUSB2ScanlineHeader::SetCurrentMotor", nullptr},
    {"SetExposureType", EState::OneSubFrame, [](Header& h) { h.SetExposureType(1, 0); },
     "Not supported yet. CZoranUSB2ScanlineHeader::SetExposureType", nullptr},
    {"SetExposureTypePastCount", EState::OneSubFrame, [](Header& h) { h.SetExposureType(1, 1); },
     "Invalid sub-frame index in CZoranUSB2ScanlineHeader::SetExposureType", nullptr},
    {"SetLengthPastCount", EState::OneSubFrame, [](Header& h) { h.SetLength(1, 1); },
     "Invalid sub-frame index in CZoranUSB2ScanlineHeader::SetLength", nullptr},
    {"SetLengthEmpty", EState::Empty, [](Header& h) { h.SetLength(1, 0); },
     "Invalid sub-frame index in CZoranUSB2ScanlineHeader::SetLength", nullptr},
    {"SetLengthOfAnnouncedSubFrame", EState::ThreeAnnounced, [](Header& h) { h.SetLength(1, 2); },
     "Invalid sub-frame CZoranUSB2ScanlineHeader::SetLength", nullptr},
    {"FilterRefOfAnnouncedSubFrame", EState::ThreeAnnounced, [](Header& h) { h.filterRef(1, 1); },
     "Invalid sub-frame CZoranUSB2ScanlineHeader::filterRef", nullptr},
    {"SetMotorStatusOfMotor5", EState::OneSubFrame, [](Header& h) { h.SetMotorStatus(1, 5, 0); },
     "Invalid motor index CZoranUSB2ScanlineHeader::SetMotorStatus", nullptr},
    {"SetAnalogResults18", EState::OneSubFrame, [](Header& h) { h.SetAnalogResults(1, 18); },
     "Invalid analog sensor index CZoranUSB2ScanlineHeader::SetAnalogResults", nullptr},
    {"SetAnalogResultsEmpty", EState::Empty, [](Header& h) { h.SetAnalogResults(1, 0); },
     "No sub-frame header available in CZoranUSB2ScanlineHeader::SetAnalogResults", nullptr},
    {"SetInfoWord256", EState::OneSubFrame, [](Header& h) { h.SetInfoWord(256); },
     "Executing CZoranUSB2ScanlineHeader::SetInfoWord", "Range error converting (  256.00) to BYTE."},
    {"PopulateNull", EState::Empty, [](Header& h) { h.Populate(nullptr, 160, 0); },
     "Error in CZoranUSB2ScanlineHeader::Populate",
     "NULL buffer pointer in CZoranUSB2ScanlineHeader::Populate"},
    {"PopulateOneNull", EState::Empty, [](Header& h) { h.Populate(nullptr, 160); },
     "Error in CZoranUSB2ScanlineHeader::Populate",
     "NULL buffer pointer in CZoranUSB2ScanlineHeader::Populate"},
    {"PopulateIndex1", EState::Empty, [](Header& h) { h.Populate(kRecord.data(), kRecord.size(), 1); },
     "Error in CZoranUSB2ScanlineHeader::Populate",
     "Invalid sub-frame index in CZoranUSB2ScanlineHeader::Populate"},
    {"PopulateShortRecord", EState::Empty, [](Header& h) { h.Populate(kRecord.data(), 159, 0); },
     "Error in CZoranUSB2ScanlineHeader::Populate",
     "Short sub-frame header in CZoranUSB2ScanlineHeader::Populate: 159 of 160 bytes"},
    {"PopulateOneShortRecord", EState::OneSubFrame, [](Header& h) { h.Populate(kRecord.data(), 12); },
     "Error in CZoranUSB2ScanlineHeader::Populate",
     "Short sub-frame header in CZoranUSB2ScanlineHeader::Populate: 12 of 160 bytes"},
    {"PopulateOtherCount", EState::ThreeAnnounced,
     [](Header& h) { h.Populate(kRecord.data(), kRecord.size(), 0); },
     "Error in CZoranUSB2ScanlineHeader::Populate",
     "Invalid sub-frame count in CZoranUSB2ScanlineHeader::Populate"},
    {"SerializeWrongSize", EState::OneSubFrame,
     [](Header& h)
     {
         std::uint8_t buffer[200];
         h.Serialize(buffer, 200);
     },
     "Serialize() was called with an invalid param. uiExpectedSize=200, actual = 164.", nullptr},
    {"DeserializeNull", EState::OneSubFrame, [](Header& h) { h.Deserialize(nullptr, 164); },
     "Reading ZoranUSB2ScanlineHeader from file", "NULL pointer in VALIDATE_POINTER_VX"},
    {"DeserializeNoCount", EState::OneSubFrame, [](Header& h) { h.Deserialize(kRecord.data(), 3); },
     "Reading ZoranUSB2ScanlineHeader from file",
     "Truncated scanline header in CZoranUSB2ScanlineHeader::Deserialize: 3 of 4 bytes"},
    {"DeserializeTruncatedBlock", EState::OneSubFrame,
     [](Header& h)
     {
         std::uint8_t data[100] = {1, 0, 0, 0};
         h.Deserialize(data, sizeof(data));
     },
     "Reading ZoranUSB2ScanlineHeader from file",
     "Truncated scanline header in CZoranUSB2ScanlineHeader::Deserialize: 100 of 164 bytes"},
    {"DeserializeTwoSubFrames", EState::OneSubFrame,
     [](Header& h)
     {
         std::vector<std::uint8_t> data(4 + 2 * 160);
         data[0] = 2;
         h.Deserialize(data.data(), data.size());
     },
     "Reading ZoranUSB2ScanlineHeader from file",
     "Invalid sub-frame count (2) in CZoranUSB2ScanlineHeader::Deserialize: at most 1 sub-frame can be held"},
    {"DeserializeHugeCount", EState::Empty,
     [](Header& h)
     {
         const std::uint8_t data[4] = {0xFF, 0xFF, 0xFF, 0xFF};
         h.Deserialize(data, sizeof(data));
     },
     "Reading ZoranUSB2ScanlineHeader from file",
     "Invalid sub-frame count (4294967295) in CZoranUSB2ScanlineHeader::Deserialize: at most 1 sub-frame can "
     "be "
     "held"},
    {"ReadInvalidHandle", EState::OneSubFrame, [](Header& h) { h.Read(-1); },
     "Error reading ZoranUSB2ScanlineHeader from file",
     "Invalid file handle in CZoranUSB2ScanlineHeader::Read"},
    {"WriteInvalidHandle", EState::OneSubFrame, [](Header& h) { h.Write(-1); },
     "Error writing ZoranUSB2ScanlineHeader to file",
     "Invalid file handle in CZoranUSB2ScanlineHeader::Write"},
    {"CopyNull", EState::OneSubFrame, [](Header& h) { h.Copy(nullptr); }, "Error copying IScanlineHeader",
     "Invalid pointer address in VALIDATE_POINTER_VX_v2"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ZoranUSB2ScanlineHeaderFailureTest, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<SFailure>& info)
                         { return std::string(info.param.what); });

// ---------------------------------------------------------------------------------------------
// Populating, serialising and files.

TEST(ZoranUSB2ScanlineHeaderTest, AnnouncedSubFramesAreCountedButOnlyTheFirstIsHeld)
{
    const Bytes bytes = WithCount(Pattern(2), 3);
    const CRefPtr<Header> header = Populated(bytes);
    EXPECT_EQ(3, header->GetSubFrameCount());
    EXPECT_EQ(Le(&bytes[4], 4), header->GetLength(0));
    // A second record of the same frame must announce the same count.
    const Bytes next = WithCount(Pattern(50), 3);
    header->Populate(next.data(), next.size(), 0);
    EXPECT_EQ(Le(&next[4], 4), header->GetLength(0));
}

TEST(ZoranUSB2ScanlineHeaderTest, PopulateWithoutIndexHoldsOneSubFrameWhateverTheRecordSays)
{
    const Bytes bytes = WithCount(Pattern(2), 0);
    const CRefPtr<Header> header = new Header();
    header->Populate(bytes.data(), bytes.size());
    EXPECT_EQ(0, header->GetSubFrameCount());
    EXPECT_EQ(Le(&bytes[20], 2), header->GetRowsToSend(0));
}

TEST(ZoranUSB2ScanlineHeaderTest, BufferConstructorPopulatesOrStaysEmpty)
{
    const Bytes bytes = Pattern(4);
    const CRefPtr<Header> header = new Header(bytes.data(), bytes.size());
    EXPECT_EQ(bytes, Block(*header));

    // Outside input that cannot be taken is logged, not thrown, and leaves nothing behind.
    const CRefPtr<Header> shortRecord = new Header(bytes.data(), 100);
    const CRefPtr<Header> nullRecord = new Header(nullptr, 160);
    EXPECT_EQ(4u, shortRecord->GetSerializedSize());
    EXPECT_EQ(4u, nullRecord->GetSerializedSize());
}

TEST(ZoranUSB2ScanlineHeaderTest, SerializedFormIsTheCountThenTheBlock)
{
    const CRefPtr<Header> empty = new Header();
    EXPECT_EQ(4u, empty->GetSerializedSize());
    std::uint8_t emptyForm[4] = {9, 9, 9, 9};
    EXPECT_EQ(emptyForm + 4, empty->Serialize(emptyForm, 4));
    EXPECT_EQ(0u, Le(emptyForm, 4));

    // Three announced sub-frames still serialise as the one held, so the size matches the bytes.
    const Bytes bytes = WithCount(Pattern(6), 3);
    const CRefPtr<Header> header = Populated(bytes);
    ASSERT_EQ(164u, header->GetSerializedSize());
    std::vector<std::uint8_t> form(164);
    EXPECT_EQ(form.data() + 164, header->Serialize(form.data(), 164));
    EXPECT_EQ(1u, Le(form.data(), 4));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), form.begin() + 4));

    const CRefPtr<Header> copy = new Header();
    EXPECT_EQ(164u, copy->Deserialize(form.data(), form.size()));
    EXPECT_EQ(bytes, Block(*copy));
    EXPECT_EQ(3, copy->GetSubFrameCount());

    // A serialised empty header empties the one that takes it.
    EXPECT_EQ(4u, copy->Deserialize(emptyForm, 4));
    EXPECT_EQ(4u, copy->GetSerializedSize());
    EXPECT_EQ("Invalid sub-frame index in CZoranUSB2ScanlineHeader::GetRowsToSend",
              Catch([&] { copy->GetRowsToSend(0); }).message);
}

class ZoranUSB2ScanlineHeaderFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_file = std::tmpfile();
        ASSERT_NE(nullptr, m_file);
        m_fd = ::fileno(m_file);
    }
    void TearDown() override { std::fclose(m_file); }
    void Rewind() { ASSERT_EQ(0, ::lseek(m_fd, 0, SEEK_SET)); }
    // Replaces the file's contents.
    void Put(const std::vector<std::uint8_t>& bytes)
    {
        ASSERT_EQ(0, ::ftruncate(m_fd, 0));
        Rewind();
        ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::write(m_fd, bytes.data(), bytes.size()));
        Rewind();
    }

    std::FILE* m_file = nullptr;
    int m_fd = -1;
};

TEST_F(ZoranUSB2ScanlineHeaderFileTest, WriteThenReadGivesTheSameHeader)
{
    const Bytes bytes = Pattern(8);
    const CRefPtr<Header> header = Populated(bytes);
    EXPECT_EQ(164u, header->Write(m_fd));
    const CRefPtr<Header> empty = new Header();
    EXPECT_EQ(4u, empty->Write(m_fd));
    Rewind();

    const CRefPtr<Header> read = Populated(Pattern(77));
    EXPECT_EQ(164u, read->Read(m_fd));
    EXPECT_EQ(bytes, Block(*read));
    EXPECT_EQ(4u, read->Read(m_fd));
    EXPECT_EQ(4u, read->GetSerializedSize());
}

TEST_F(ZoranUSB2ScanlineHeaderFileTest, ShortOrOversizedFilesAreRefusedAndChangeNothing)
{
    struct SCase
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* inner;
    };
    std::vector<std::uint8_t> truncated(4 + 100);
    truncated[0] = 1;
    const std::vector<SCase> cases = {
        {"empty file", {}, "Unable to read from file"},
        {"short count", {1, 0}, "Unable to read from file"},
        {"short block", truncated, "Unable to read from file"},
        {"two sub-frames",
         {2, 0, 0, 0},
         "Invalid sub-frame count (2) in CZoranUSB2ScanlineHeader::Read: at most 1 sub-frame can be held"},
    };
    const Bytes bytes = Pattern(11);
    for (const SCase& c : cases)
    {
        Put(c.bytes);
        const CRefPtr<Header> header = Populated(bytes);
        const SCaught caught = Catch([&] { header->Read(m_fd); });
        EXPECT_EQ("Error reading ZoranUSB2ScanlineHeader from file", caught.message) << c.what;
        EXPECT_EQ(c.inner, caught.inner) << c.what;
        EXPECT_EQ(bytes, Block(*header)) << c.what;
    }
}

TEST(ZoranUSB2ScanlineHeaderTest, WriteToAFullDeviceFails)
{
    const int fd = ::open("/dev/full", O_WRONLY);
    if (fd < 0)
    {
        GTEST_SKIP() << "/dev/full is not available";
    }
    const CRefPtr<Header> header = Populated(Pattern(1));
    const SCaught caught = Catch([&] { header->Write(fd); });
    ::close(fd);
    EXPECT_EQ("Error writing ZoranUSB2ScanlineHeader to file", caught.message);
    EXPECT_EQ("Unable to write to file", caught.inner);
}

// ---------------------------------------------------------------------------------------------
// Copy.

bool IsKeptByCopy(std::size_t offset)
{
    return offset == 3 || (offset >= 26 && offset <= 29) || (offset >= 36 && offset <= 39) ||
           (offset >= 48 && offset <= 68) || (offset >= 88 && offset <= 95) || offset == 114 || offset == 115;
}

TEST(ZoranUSB2ScanlineHeaderTest, CopyTakesTheFrameFieldsAndKeepsTheRest)
{
    const Bytes source = WithCount(Pattern(21), 1);
    const Bytes target = Pattern(99);
    const CRefPtr<Header> from = Populated(source);

    for (const bool targetEmpty : {false, true})
    {
        const CRefPtr<Header> to = targetEmpty ? CRefPtr<Header>(new Header()) : Populated(target);
        to->Copy(from);
        const Bytes copied = Block(*to);
        for (std::size_t offset = 0; offset < 160; ++offset)
        {
            std::uint8_t expected = source[offset];
            if (IsKeptByCopy(offset))
            {
                expected = targetEmpty ? 0 : target[offset];
            }
            EXPECT_EQ(expected, copied[offset])
                << "offset " << offset << (targetEmpty ? " (empty target)" : "");
        }
    }
}

TEST(ZoranUSB2ScanlineHeaderTest, CopyFollowsTheAnnouncedCount)
{
    const CRefPtr<Header> announced = Populated(WithCount(Pattern(1), 3));
    const CRefPtr<Header> to = new Header();
    to->Copy(announced);
    EXPECT_EQ(3, to->GetSubFrameCount());
    EXPECT_EQ(announced->GetRowsToSend(0), to->GetRowsToSend(0));
    EXPECT_EQ("Invalid sub-frame index in CZoranUSB2ScanlineHeader::GetRowsToSend",
              Catch([&] { to->GetRowsToSend(1); }).message);

    // A header that announces no sub-frame empties the target.
    const CRefPtr<Header> none = new Header();
    to->Copy(none);
    EXPECT_EQ(4u, to->GetSerializedSize());
}

TEST(ZoranUSB2ScanlineHeaderTest, CopyFromItselfChangesNothing)
{
    const Bytes bytes = Pattern(17);
    const CRefPtr<Header> header = Populated(bytes);
    header->Copy(header);
    EXPECT_EQ(bytes, Block(*header));
}

// A header whose status getter fails: the copy must leave its target as it was.
class CFailingHeader : public CZoranUSB2ScanlineHeader
{
public:
    std::uint32_t GetSystemStatus(std::uint32_t) const override
    {
        throw NewError<CError>(nullptr, "test", 0, "status unreadable");
    }
};

TEST(ZoranUSB2ScanlineHeaderTest, FailedCopyLeavesTheTargetAsItWas)
{
    const CRefPtr<CFailingHeader> from = new CFailingHeader();
    const Bytes source = Pattern(30);
    from->Populate(source.data(), source.size(), 0);
    const Bytes target = Pattern(60);
    const CRefPtr<Header> to = Populated(target);

    const SCaught caught = Catch([&] { to->Copy(from); });
    EXPECT_EQ("Error copying IScanlineHeader", caught.message);
    EXPECT_EQ("status unreadable", caught.inner);
    EXPECT_EQ(target, Block(*to));
}
} // namespace
