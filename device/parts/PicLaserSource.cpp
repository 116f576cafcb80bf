#include "device/parts/PicLaserSource.h"

#include "device/IScanlineHeader.h"
#include "device/parts/PartCommands.h"
#include "device/parts/Temperature.h"
#include "shared/system/ISystemDashboard.h"
#include "shared/system/SystemHelpers.h"

#include <vector>

namespace
{
constexpr const char* kFile = "PicLaserSource";
constexpr const char* kSending = "Error sending command to device";
constexpr std::uint8_t kFirstBoard = 4;
constexpr std::uint8_t kSecondBoard = 6;
constexpr std::uint8_t kAllLasers = 0xFF;
// Communication status bits of a board: ready when both "up" bits are set and neither fault bit.
constexpr std::uint16_t kBoardReadyBits = 0x03;
constexpr std::uint16_t kBoardFaultBits = 0x50;

bool InRange(std::uint16_t command, std::uint16_t first, std::uint16_t last)
{
    return command >= first && command <= last;
}
} // namespace

CPicLaserSource::CPicLaserSource()
{
    SetMaxRawIntensity(kMaxIntensity);
    for (std::uint32_t position = 0; position < kPositionCount; ++position)
    {
        m_addresses[position] = position < 4 ? kFirstBoard : kSecondBoard;
    }
}

std::string CPicLaserSource::StatusText(std::uint8_t status, std::uint16_t command)
{
    switch (status)
    {
    case 0:
        return "Laser command succeeded.";
    case 1:
        if (InRange(command, kSetIntensity, kSetCalibration))
        {
            return "Nonexistant laser specified in command.";
        }
        if (InRange(command, kGetLaserCount, 0x0205))
        {
            return "Nonexistant laser bank specified in command.";
        }
        if (command == kGetNextError)
        {
            return "A laser error status was queried, but no errors have occurred.";
        }
        break;
    case 2:
        if (command == kSetIntensity)
        {
            return "The specified laser has been temporarily disabled due to an overcurrent/overtemp "
                   "condition.";
        }
        if (command == kSetCalibration)
        {
            return "The specified calibration value is out of range.";
        }
        if (InRange(command, kGetIntensity, 0x0205))
        {
            return "Nonexistant laser specified in command.";
        }
        break;
    case 128:
        return "Error communicating with laser board.";
    case 129:
        return "Unrecognized command sent to laser board.";
    case 130:
        return "LRC Error communicating with laser board.";
    default:
        break;
    }
    return FormatText("Unspecified laser control failure(0x%2X).", status);
}

DeviceCommand CPicLaserSource::BoardPacket(std::uint8_t address, std::uint16_t command,
                                           const std::uint8_t* data, std::uint8_t length)
{
    DeviceCommand packet = DeviceCommand::Make(kCmdLaserBoard);
    packet.SetU8(kFrameAddress, address);
    packet.SetU8(kFrameMarker, kMarker);
    packet.SetU8(kFrameClass, static_cast<std::uint8_t>(command >> 8));
    packet.SetU8(kFrameNumber, static_cast<std::uint8_t>(command));
    packet.SetU8(kFrameLength, length);
    std::uint8_t check = 0;
    for (std::size_t i = kFrameMarker; i <= kFrameLength; ++i)
    {
        check ^= packet.U8(i);
    }
    for (std::size_t i = 0; i < length && i < kMaxFrameData; ++i)
    {
        packet.SetU8(kFrameData + i, data[i]);
        check ^= data[i];
    }
    packet.SetU8(kFrameCheck, check);
    return packet;
}

DeviceCommand CPicLaserSource::Exchange(std::uint8_t address, std::uint16_t command,
                                        std::initializer_list<std::uint8_t> data, const std::string& text,
                                        const char* sending)
{
    const std::vector<std::uint8_t> bytes(data);
    const DeviceCommand packet =
        BoardPacket(address, command, bytes.data(), static_cast<std::uint8_t>(bytes.size()));
    const DeviceCommand reply = ExchangePartCommand(Monitor(), packet, text, SourceFile(), __LINE__, sending);
    const std::uint8_t status = reply.U8(kFrameStatus);
    if (status != 0)
    {
        // The board's text is a message, never a format.
        throw NewError<CError>(nullptr, SourceFile(), __LINE__, "%s", StatusText(status, command).c_str());
    }
    return reply;
}

void CPicLaserSource::UpdateLightOn()
{
    SetLightOn(AnyOn(m_intensities));
}

void CPicLaserSource::RefreshSettings()
{
    Guarded(kFile, __LINE__, "Error in method RefreshSettings()",
            [&]
            {
                SendPartCommand(Monitor(), DeviceCommand::Make(kCmdLaserRefresh),
                                "CPicLaserSource::> RefreshSettings", kFile, __LINE__, kSending);
            });
}

std::uint32_t CPicLaserSource::GetRawIntensity(std::uint32_t position)
{
    return position < kPositionCount ? m_intensities[position] : 0;
}

void CPicLaserSource::SetRawIntensity(std::uint32_t intensity, std::int32_t position)
{
    Guarded(kFile, __LINE__, "Error in method SetRawIntensity(,)",
            [&]
            {
                if (position < 0 || position >= static_cast<std::int32_t>(kPositionCount))
                {
                    return;
                }
                const auto laser = static_cast<std::uint8_t>(position);
                SetRawIntensity(m_banks[laser], laser, static_cast<std::uint8_t>(intensity));
            });
}

bool CPicLaserSource::SetRawIntensity(std::uint8_t bank, std::uint8_t laser, std::uint8_t intensity)
{
    return Guarded(kFile, __LINE__, "Error in method SetRawIntensity(,,)",
                   [&]
                   {
                       if (laser >= kPositionCount)
                       {
                           return true;
                       }
                       Exchange(m_addresses[laser], kSetIntensity,
                                {bank, static_cast<std::uint8_t>(laser & 3), intensity},
                                FormatText("CPicLaserSource::> Setting Laser Intensity: Bank %d, Laser %d, "
                                           "Intensity 0x%X",
                                           bank, laser, intensity),
                                kSending);
                       m_intensities[laser] = intensity;
                       UpdateLightOn();
                       return false;
                   });
}

void CPicLaserSource::SetRawIntensityAll(std::uint8_t intensity, std::uint32_t position)
{
    Guarded(kFile, __LINE__, "Error in method SetRawIntensityAll(,,)",
            [&]
            {
                if (position >= kPositionCount)
                {
                    return;
                }
                Exchange(m_addresses[position], kSetIntensity, {m_banks[position], kAllLasers, intensity},
                         FormatText("CPicLaserSource::> Setting Laser Intensity All: Bank %d, Laser %d, "
                                    "Intensity 0x%X",
                                    m_banks[position], static_cast<std::int32_t>(position), intensity),
                         kSending);
                for (std::uint32_t other = 0; other < kPositionCount; ++other)
                {
                    if (m_addresses[other] == m_addresses[position])
                    {
                        m_intensities[other] = intensity;
                    }
                }
                UpdateLightOn();
            });
}

bool CPicLaserSource::SetCalibConst(std::uint8_t bank, std::uint8_t laser, std::uint8_t current,
                                    std::uint8_t minimumPower)
{
    return Guarded(kFile, __LINE__, "Error in method SetCalibConst()",
                   [&]
                   {
                       if (laser >= kPositionCount)
                       {
                           return true;
                       }
                       Exchange(
                           m_addresses[laser], kSetCalibration,
                           {bank, static_cast<std::uint8_t>(laser & 3), minimumPower},
                           FormatText("CPicLaserSource::> SetCalibVal: Bank %d, Laser %d Current 0x%X, Min "
                                      "Power 0x%X.",
                                      bank, laser, current, minimumPower),
                           kSending);
                       return false;
                   });
}

bool CPicLaserSource::AutoCalibrate(std::uint8_t bank)
{
    return Guarded(kFile, __LINE__, "Error in method SetCalibConst()",
                   [&]
                   {
                       // Two boards, one per bank: a bank beyond them has no board to calibrate.
                       if (bank > 1)
                       {
                           return true;
                       }
                       Exchange(m_addresses[4u * bank], kAutoCalibrate, {},
                                "CPicLaserSource::> AutoCalibrate", kSending);
                       return false;
                   });
}

std::uint8_t CPicLaserSource::GetBankCount()
{
    return Guarded(kFile, __LINE__, "Error in method GetBankCount()",
                   [&]
                   {
                       return Exchange(kFirstBoard, kGetBankCount, {}, "CPicLaserSource::> GetBankCount",
                                       kSending)
                           .U8(kFrameData);
                   });
}

std::uint8_t CPicLaserSource::GetLaserCount(std::uint8_t bank)
{
    return Guarded(kFile, __LINE__, "Error in method GetLaserCount()",
                   [&]
                   {
                       return Exchange(kFirstBoard, kGetLaserCount, {bank},
                                       FormatText("CPicLaserSource::> GetLaserCount: bank %d", bank),
                                       "Error sending command to device)")
                           .U8(kFrameData);
                   });
}

std::uint8_t CPicLaserSource::GetLaserIntensity(std::uint8_t bank, std::uint8_t laser)
{
    return Guarded(
        kFile, __LINE__, "Error in method GetLaserIntensity()",
        [&]() -> std::uint8_t
        {
            if (laser >= kPositionCount)
            {
                return 0;
            }
            return Exchange(m_addresses[laser], kGetIntensity, {bank, static_cast<std::uint8_t>(laser & 3)},
                            FormatText("CPicLaserSource::> GetIntensity: Bank %d, Laser %d.", bank, laser),
                            kSending)
                .U8(kFrameData);
        });
}

std::uint8_t CPicLaserSource::GetLaserCurrent(std::uint8_t bank, std::uint8_t laser)
{
    return Guarded(
        kFile, __LINE__, "Error in method GetLaserCurrent()",
        [&]() -> std::uint8_t
        {
            if (laser >= kPositionCount)
            {
                return 1;
            }
            return Exchange(m_addresses[laser], kGetCurrent, {bank, static_cast<std::uint8_t>(laser & 3)},
                            FormatText("CPicLaserSource::> GetLaserCurrent: Bank %d, Laser %d", bank, laser),
                            kSending)
                .U8(kFrameData);
        });
}

std::uint8_t CPicLaserSource::ErrorCount(std::uint8_t address, const char* text)
{
    return Exchange(address, kGetErrorCount, {}, text, kSending).U8(kFrameData);
}

std::uint8_t CPicLaserSource::GetErrorCount()
{
    return Guarded(kFile, __LINE__, "Error in method GetErrorCount()",
                   [&]
                   {
                       const std::uint32_t first =
                           ErrorCount(kFirstBoard, "CPicLaserSource::> GetErrorCount");
                       const std::uint32_t second =
                           ErrorCount(kSecondBoard, "CPicLaserSource::> GetErrorCount:");
                       return static_cast<std::uint8_t>(first + second);
                   });
}

std::uint8_t CPicLaserSource::GetError(std::uint8_t& first, std::uint8_t& laser, std::uint8_t& kind)
{
    return Guarded(kFile, __LINE__, "Error in method GetError()",
                   [&]() -> std::uint8_t
                   {
                       first = laser = kind = 0;
                       if (GetErrorCount() == 0)
                       {
                           return 0xFF;
                       }
                       const std::uint8_t onFirst =
                           ErrorCount(kFirstBoard, "CPicLaserSource::> GetErrorCount");
                       const DeviceCommand reply =
                           Exchange(onFirst == 0 ? kSecondBoard : kFirstBoard, kGetNextError, {},
                                    "CPicLaserSource::> GetError.", kSending);
                       first = reply.U8(kFrameData);
                       laser = reply.U8(kFrameData + 1);
                       kind = reply.U8(kFrameData + 2);
                       // The dashboard only keeps the record; it never fails the operation.
                       try
                       {
                           const CRefPtr<IRefIdentifiable> object =
                               SystemGetObject(ISystemDashboard::kId, ISystemDashboard::kName);
                           if (auto* dashboard = dynamic_cast<ISystemDashboard*>(object.Get()))
                           {
                               dashboard->ScannerLaser(laser + 1, false);
                               dashboard->Commit();
                           }
                       }
                       catch (...)
                       {
                           DiscardCurrentError();
                       }
                       return reply.U8(kFrameStatus);
                   });
}

double CPicLaserSource::LaserTemperatureC(const IScanlineHeader& header, std::uint32_t position) const
{
    // Status words 0 and 1 are the board temperatures of positions 4-7 and 0-3.
    return TenthsKelvinToCelsius(header.GetStatusWord(position < 4 ? 1 : 0));
}

float CPicLaserSource::GetLaserTempC(std::uint8_t, std::uint8_t laser)
{
    return Guarded(kFile, __LINE__, "Error in method GetLaserTempC()",
                   [&]
                   {
                       if (laser >= kPositionCount)
                       {
                           throw NewError<CError>(
                               nullptr, SourceFile(), __LINE__,
                               "An invalid laser param (%d) was passed to CPicLaserSource::GetLaserTempC()",
                               laser);
                       }
                       CRefPtr<IScanlineHeader> header = PollPartStatus(Monitor());
                       return static_cast<float>(LaserTemperatureC(*header, laser));
                   });
}

bool CPicLaserSource::IsLaserBoardReady()
{
    return Guarded(kFile, __LINE__, "Error in method CPicLaserSource::IsLaserBoardReady()",
                   [&]
                   {
                       CRefPtr<IScanlineHeader> header = PollPartStatus(Monitor());
                       for (std::int32_t position : {0, 4})
                       {
                           const std::uint16_t status = header->GetLaserCommStatus(position);
                           if ((status & kBoardReadyBits) != kBoardReadyBits ||
                               (status & kBoardFaultBits) != 0)
                           {
                               return false;
                           }
                       }
                       return true;
                   });
}
