#include "device/simulator/SimulatedLasers.h"

#include <deque>
#include <map>
#include <mutex>

namespace
{
constexpr std::size_t kFrameAddress = 8;
constexpr std::size_t kFrameMarker = 9;
constexpr std::size_t kFrameClass = 10;
constexpr std::size_t kFrameLength = 12;
constexpr std::size_t kFrameCheck = 13;
constexpr std::size_t kFrameStatus = 14;
constexpr std::size_t kFrameData = 16;
constexpr std::uint8_t kAllLasers = 0xFF;
constexpr std::uint8_t kStatusNoLaser = 1;
constexpr std::uint8_t kStatusUnknownCommand = 129;

constexpr std::size_t kBoardTemp4to7Offset = 88;
constexpr std::size_t kBoardTemp0to3Offset = 90;
constexpr std::size_t kCommStatus0to3Offset = 92;
constexpr std::size_t kCommStatus4to7Offset = 94;
constexpr std::size_t kLaserTemp4to7Offset = 132;
constexpr std::size_t kLaserTemp0to3Offset = 134;
constexpr std::uint16_t kRoomTemperature = 2980;

struct SBoard
{
    std::array<std::uint8_t, 4> intensity{};
    std::array<std::uint8_t, 4> current{};
    std::array<std::uint8_t, 4> minimumPower{};
    std::deque<std::array<std::uint8_t, 3>> errors;
};
} // namespace

struct CSimulatedLasers::SState
{
    std::mutex lock;
    std::array<std::uint8_t, 4> onOff{};
    std::map<std::uint8_t, SBoard> boards{{4, SBoard{}}, {6, SBoard{}}};
    std::map<std::uint16_t, std::uint8_t> failNext;
    bool refuse = false;
    bool currentNeverSettles = false;
    std::uint8_t drift = 0;
};

CSimulatedLasers::CSimulatedLasers(CScannerSimulator& scanner)
    : m_state(std::make_shared<SState>()), m_scanner(scanner)
{
    const std::weak_ptr<SState> weak = m_state;
    const auto handler = [weak](CScannerSimulator&, const DeviceCommand& command, DeviceCommand& reply)
    {
        if (std::shared_ptr<SState> state = weak.lock())
        {
            Handle(*state, command, reply);
        }
    };
    m_scanner.RegisterCommand(kCmdLasers, true, handler);
    m_scanner.RegisterCommand(kCmdLaserBoard, true, handler);
    m_scanner.RegisterCommand(kCmdLaserRefresh, false, handler);
    SetBoardTemperatures(kRoomTemperature, kRoomTemperature);
    SetLaserTemperatures(kRoomTemperature, kRoomTemperature);
    SetCommStatus(kBoardReady, kBoardReady);
}

void CSimulatedLasers::Handle(SState& state, const DeviceCommand& command, DeviceCommand& reply)
{
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.refuse)
    {
        reply.SetU8(DeviceCommand::kInfoOffset, CScannerSimulator::kInfoBadParameter);
        return;
    }
    if (command.Type() == kCmdLasers)
    {
        for (std::size_t i = 0; i < state.onOff.size(); ++i)
        {
            const std::uint8_t control = command.U8(8 + i);
            if (control <= 1)
            {
                state.onOff[i] = control;
            }
            reply.SetU8(8 + i, state.onOff[i]);
        }
    }
    else if (command.Type() == kCmdLaserBoard)
    {
        HandleFrame(state, command, reply);
    }
}

void CSimulatedLasers::HandleFrame(SState& state, const DeviceCommand& command, DeviceCommand& reply)
{
    const std::uint8_t length = command.U8(kFrameLength);
    std::uint8_t check = 0;
    for (std::size_t i = kFrameMarker; i <= kFrameLength; ++i)
    {
        check ^= command.U8(i);
    }
    for (std::size_t i = 0; i < length && kFrameData + i < DeviceCommand::kSize; ++i)
    {
        check ^= command.U8(kFrameData + i);
    }
    for (std::size_t i = kFrameData; i < DeviceCommand::kSize; ++i)
    {
        reply.SetU8(i, 0);
    }
    const auto answer = [&](std::uint8_t status) { reply.SetU8(kFrameStatus, status); };
    if (check != command.U8(kFrameCheck))
    {
        answer(kStatusCheckError);
        return;
    }
    const auto id = static_cast<std::uint16_t>((command.U8(kFrameClass) << 8) | command.U8(kFrameClass + 1));
    if (const auto failing = state.failNext.find(id); failing != state.failNext.end())
    {
        answer(failing->second);
        state.failNext.erase(failing);
        return;
    }
    const auto board = state.boards.find(command.U8(kFrameAddress));
    if (board == state.boards.end())
    {
        answer(128);
        return;
    }
    SBoard& b = board->second;
    const std::uint8_t laser = command.U8(kFrameData + 1);
    const bool laserOk = laser < 4;
    answer(0);
    switch (id)
    {
    case 0x0101:
        if (laser == kAllLasers)
        {
            b.intensity.fill(command.U8(kFrameData + 2));
        }
        else if (laserOk)
        {
            b.intensity[laser] = command.U8(kFrameData + 2);
        }
        else
        {
            answer(kStatusNoLaser);
        }
        break;
    case 0x0102:
        laserOk ? void(b.minimumPower[laser] = command.U8(kFrameData + 2)) : answer(kStatusNoLaser);
        break;
    case 0x0103:
        break;
    case 0x0201:
        reply.SetU8(kFrameData, 1);
        break;
    case 0x0202:
        reply.SetU8(kFrameData, 4);
        break;
    case 0x0203:
        laserOk ? reply.SetU8(kFrameData, b.intensity[laser]) : answer(2);
        break;
    case 0x0204:
        if (!laserOk)
        {
            answer(2);
            break;
        }
        if (state.currentNeverSettles)
        {
            state.drift = static_cast<std::uint8_t>(state.drift + 7);
        }
        reply.SetU8(kFrameData, static_cast<std::uint8_t>(b.current[laser] + state.drift));
        break;
    case 0x02FE:
        reply.SetU8(kFrameData, static_cast<std::uint8_t>(b.errors.size()));
        break;
    case 0x02FF:
        if (b.errors.empty())
        {
            answer(kStatusNoLaser);
            break;
        }
        for (std::size_t i = 0; i < 3; ++i)
        {
            reply.SetU8(kFrameData + i, b.errors.front()[i]);
        }
        b.errors.pop_front();
        break;
    default:
        answer(kStatusUnknownCommand);
        break;
    }
}

std::array<std::uint8_t, 4> CSimulatedLasers::OnOffStates() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->onOff;
}

std::uint8_t CSimulatedLasers::Intensity(std::uint8_t address, std::uint8_t laser) const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->boards[address].intensity[laser & 3];
}

void CSimulatedLasers::SetCurrent(std::uint8_t address, std::uint8_t laser, std::uint8_t current)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->boards[address].current[laser & 3] = current;
}

void CSimulatedLasers::QueueError(std::uint8_t address, std::uint8_t first, std::uint8_t laser,
                                  std::uint8_t kind)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->boards[address].errors.push_back({first, laser, kind});
}

void CSimulatedLasers::SetBoardTemperatures(std::uint16_t positions0to3, std::uint16_t positions4to7)
{
    m_scanner.SetHeaderWord(kBoardTemp0to3Offset, positions0to3);
    m_scanner.SetHeaderWord(kBoardTemp4to7Offset, positions4to7);
}

void CSimulatedLasers::SetLaserTemperatures(std::uint16_t positions0to3, std::uint16_t positions4to7)
{
    m_scanner.SetHeaderWord(kLaserTemp0to3Offset, positions0to3);
    m_scanner.SetHeaderWord(kLaserTemp4to7Offset, positions4to7);
}

void CSimulatedLasers::SetCommStatus(std::uint16_t positions0to3, std::uint16_t positions4to7)
{
    m_scanner.SetHeaderWord(kCommStatus0to3Offset, positions0to3);
    m_scanner.SetHeaderWord(kCommStatus4to7Offset, positions4to7);
}

void CSimulatedLasers::FailNextFrame(std::uint16_t command, std::uint8_t status)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->failNext[command] = status;
}

void CSimulatedLasers::SetRefuseReplies(bool refuse)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->refuse = refuse;
}

void CSimulatedLasers::SetCurrentNeverSettles(bool never)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->currentNeverSettles = never;
}
