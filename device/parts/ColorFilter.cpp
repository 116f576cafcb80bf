#include "device/parts/ColorFilter.h"

#include "device/parts/PartGuard.h"
#include "shared/system/TypeConvert.h"

#include <cstdlib>

namespace
{
constexpr const char* kFile = "ColorFilter";
constexpr const char* kSending = "CColorFilter is sending a command to the device";
constexpr std::size_t kDepthRangeOffset = 10;
constexpr std::size_t kFilterCodeOffset = 11;

constexpr SFilterDescriptor kFilterTable[CColorFilter::kFilterCount] = {
    {0, 0, 0, 0, 0, 0, 1.0, 0},
    {7, 2, 630, 590, 700, 0, 0.887, 10},
    {4, 1, 530, 420, 670, 95, 0.48, 2},
    {2, 1, 470, 340, 600, 115, 0.4, 2},
    {6, 1, 600, 470, 800, 95, 0.36, 2},
    {5, 1, 560, 435, 725, 104, 0.4, 2},
    {3, 1, 500, 380, 630, 100, 0.48, 2},
    {1, 1, 435, 340, 540, 100, 0.48, 2},
    {8, 1, 0, 0, 0, 0, 0, 0},
    {9, 1, 0, 0, 0, 0, 0, 0},
    {10, 0, 0, 0, 0, 0, 0, 0},
    {11, 0, 0, 0, 0, 0, 0, 0},
};
constexpr std::int32_t kWheelPositions[2][CColorFilter::kFilterCount] = {
    {-640, 640, 1920, 3200, -1920, -4480, -7040, -9600, 0, 0, 0, 0},
    {7040, 8320, 9600, 10880, 5760, 3200, 640, -1920, 0, 0, 0, 0},
};
// By filter name: the code the scanner knows it by, and whether the wheel finds home before it.
constexpr std::uint8_t kFilterCodes[CColorFilter::kFilterCount] = {0, 5, 4, 6, 3, 7, 8, 2, 9, 10, 11, 12};
constexpr bool kRehome[CColorFilter::kFilterCount] = {true,  false, true, false, false, false,
                                                      false, false, true, false, false, false};

[[noreturn]] void Fail(int line, const char* message)
{
    throw NewError<CError>(nullptr, kFile, line, "%s", message);
}
} // namespace

CColorFilter::CColorFilter()
{
    std::copy(std::begin(kFilterTable), std::end(kFilterTable), m_filters.begin());
    SetMotorId(kColorWheel);
}

bool CColorFilter::IsStopRequested()
{
    return m_stopRequest;
}

bool CColorFilter::IsInstalled()
{
    return true;
}

std::uint32_t CColorFilter::GetFilterCount()
{
    return kFilterCount;
}

const SFilterDescriptor* CColorFilter::GetFilterDescriptor(std::uint32_t index)
{
    if (index >= kFilterCount)
    {
        throw NewError<CError>(nullptr, kFile, __LINE__,
                               "Invalid filter index (%d) passed to CColorFilter::GetFilterDescriptor()",
                               static_cast<std::int32_t>(index));
    }
    return &m_filters[index];
}

std::int32_t CColorFilter::GetFilterPosition(std::uint32_t index, std::int32_t depthRange)
{
    static_cast<void>(GetFilterDescriptor(index));
    if (depthRange != 0 && depthRange != 1)
    {
        throw NewError<CError>(nullptr, kFile, __LINE__,
                               "Invalid depth range (%d) passed to CColorFilter::GetFilterDescriptor()",
                               depthRange);
    }
    return kWheelPositions[depthRange][index];
}

void CColorFilter::BeginMove(const char* stalledMessage)
{
    m_stopRequest = false;
    RefuseIfStalled(kFile, stalledMessage);
}

void CColorFilter::SendWheelMove(const DeviceCommand& packet, const std::string& text)
{
    m_lastValid = false;
    SendMove(packet, text, kFile, kSending);
}

bool CColorFilter::HomeForAbsoluteMove()
{
    if (!m_stopRequest && !IsAbsoluteReady())
    {
        Locate();
    }
    return m_stopRequest;
}

void CColorFilter::RefreshSettings()
{
    Guarded(kFile, __LINE__, "Error executing CColorFilter::RefreshSettings()",
            [&]
            {
                CRefPtr<IScanlineHeader> header = PollStatus();
                m_position = static_cast<std::int32_t>(header->GetColorFilterPos(0));
                m_homeFlag = (header->GetMotorStatus(kColorWheel, 0) & kStatusHome) != 0;
            });
}

std::int32_t CColorFilter::GetHomeReference()
{
    return Guarded(kFile, __LINE__, "Error in method GetHomeReference()",
                   [&] { return static_cast<std::int32_t>(PollStatus()->GetQuadratureReference(0)); });
}

void CColorFilter::GoRelative(std::int32_t distance, std::uint32_t speed)
{
    Guarded(kFile, __LINE__, "Error in method GoRelative()",
            [&]
            {
                BeginMove("The ColorFilter drive has stalled.");
                CheckRelativeDistance(distance, kFile, "CColorFilter");
                speed = CheckedSpeed(speed);
                SendWheelMove(StepMovePacket(CMD_MOTOR_GO, 0, speed, distance),
                              FormatText("CColorFilter::>GO...Speed = %d, Dist = %d.",
                                         static_cast<std::int32_t>(speed), distance));
            });
}

void CColorFilter::GoAbsolute(std::int32_t target, std::uint32_t speed)
{
    Guarded(kFile, __LINE__, "Error in method GoAbsolute()",
            [&]
            {
                BeginMove("The ColorFilter drive has stalled.");
                CheckTarget(target, kFile, "Positon is out of range for the ColorFilter Drive");
                speed = CheckedSpeed(speed);
                RefreshSettings();
                if (HomeForAbsoluteMove())
                {
                    return;
                }
                SendWheelMove(StepMovePacket(CMD_MOTOR_GOABS, RecalFlag(), speed, target),
                              FormatText("CColorFilter::>GO ABS...Speed = %d, Dist = %d.",
                                         static_cast<std::int32_t>(speed), target));
            });
}

void CColorFilter::GoRelative(double distance, double speed)
{
    Guarded(kFile, __LINE__, "Error in method GoRelative(degrees)",
            [&]
            {
                BeginMove("The ColorWheel has stalled.");
                SendWheelMove(
                    DegreeMovePacket(CMD_MOTOR_RUNREL, 0, speed, distance),
                    FormatText("CColorFilter::>RUNREL...Speed = %8.3f, Dist = %8.3f.", speed, distance));
            });
}

void CColorFilter::GoAbsolute(double target, double speed)
{
    Guarded(kFile, __LINE__, "Error in method GoAbsolute(degrees)",
            [&]
            {
                BeginMove("The ColorWheel has stalled.");
                RefreshSettings();
                if (HomeForAbsoluteMove())
                {
                    return;
                }
                SendWheelMove(
                    DegreeMovePacket(CMD_MOTOR_RUNABS, RecalFlag(), speed, target),
                    FormatText("CColorFilter::>RUNABS...Speed = %8.3f, Dist = %8.3f.", speed, target));
            });
}

void CColorFilter::Stop()
{
    Guarded(kFile, __LINE__, "Error executing CColorFilter::Stop()",
            [&]
            {
                m_stopRequest = true;
                Send(StepMovePacket(CMD_MOTOR_GO, 0, 0, 0), "CColorFilter::>Stop", kFile, kSending);
            });
}

void CColorFilter::Locate()
{
    Guarded(kFile, __LINE__, "Executing CColorFilter::Locate()",
            [&]
            {
                if (Wait(kWheelWaitMs) == kWaitStalled && GetStallDetection())
                {
                    Fail(__LINE__, "The ColorFilter drive is stalled.  Aborting attempt to find home");
                }
                SendWheelMove(LocatePacket(RecalFlag()), "Attempting to find home");
                const std::int32_t result = Wait(kWheelWaitMs);
                if (m_stopRequest)
                {
                    return;
                }
                if (!IsAbsoluteReady())
                {
                    Fail(__LINE__, result == kWaitStalled
                                       ? "The ColorFilter drive has stalled while trying to find home pos."
                                       : "Could not locate absolute position. The drive has failed.");
                }
            });
}

void CColorFilter::GoEdgeCheck()
{
    Guarded(kFile, __LINE__, "Executing CColorFilter::GoEdgeCheck()",
            [&]
            {
                if (Wait(kWheelWaitMs) == kWaitStalled && GetStallDetection())
                {
                    Fail(__LINE__, "The ColorFilter drive is stalled.  Aborting GoEdgeCheck");
                }
                SendWheelMove(LocatePacket(kFlagEdgeCheck | RecalFlag()), "Attempting GoEdgeCheck");
            });
}

void CColorFilter::MoveToFilter(std::int32_t name, std::int32_t depthRange)
{
    static_cast<void>(Wait(kWheelWaitMs));
    RefreshSettings();
    DeviceCommand packet = MotorPacket(CMD_MOTOR_RUNABS, 0);
    packet.SetU8(kDepthRangeOffset, depthRange != 0 ? 1 : 0);
    const std::int32_t speed = ToINT(GetDefaultSpeedA() * 1000000.0, true);
    packet.SetU32(kDegreeSpeedOffset, static_cast<std::uint32_t>(speed));
    if (name < 0 || name >= static_cast<std::int32_t>(kFilterCount))
    {
        Fail(__LINE__, "Unknown filter requested in CColorFilter::MoveToFilter().");
    }
    const std::uint8_t code = kFilterCodes[name];
    packet.SetU8(kFilterCodeOffset, code);
    const bool same = m_lastValid && m_lastName == name && m_lastDepthRange == depthRange;
    if (!IsAbsoluteReady())
    {
        Locate();
    }
    else if (same)
    {
        return;
    }
    else if (kRehome[name] && m_lastValid)
    {
        Locate();
    }
    Guarded(kFile, __LINE__, kSending,
            [&]
            {
                Monitor().SendCommand(
                    packet,
                    FormatText("CColorFilter::>MoveToFilter...Speed = %d, ID = %d.", speed, code).c_str());
                // Only a move the scanner took is remembered.
                m_lastName = name;
                m_lastDepthRange = depthRange;
                m_lastValid = true;
                StartAction(kMoveSettle);
            });
}
