#include "device/simulator/SimulatedMotors.h"

#include "device/ScanlineRecord.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kRunAbs = 0x12;
constexpr std::uint8_t kRunRel = 0x16;
constexpr std::uint8_t kGo = 0x17;
constexpr std::uint8_t kGoAbs = 0x18;
constexpr std::uint8_t kSetPos = 0x2E;
constexpr std::uint8_t kStatus = 0x2F;
constexpr std::uint8_t kLocate = 0x34;
constexpr std::uint8_t kEdgeCheckFlag = 0x40;
constexpr std::uint8_t kDegreeMarker = 0xFF;

// Where the header carries what the motors show.
constexpr std::size_t kQuadReferenceOffset = 72;
constexpr std::size_t kApertureOffset = 76;
constexpr std::size_t kColorFilterPosOffset = 84;
constexpr std::size_t kPanPosOffset = 96;
constexpr std::size_t kTurntablePosOffset = 100;
const std::map<std::uint8_t, std::size_t> kStatusWordOffsets = {{1, 104}, {2, 106}, {7, 108}, {6, 110}};

// The descriptor record's fields.
constexpr std::size_t kRecordSize = 224;
constexpr std::size_t kDescDefaultSpeed = 28;
constexpr std::size_t kDescParkPosition = 52;
constexpr std::size_t kDescStepsPerRev = 156;
constexpr std::size_t kDescQuadCountsPerRev = 160;
constexpr std::size_t kDescUnitsPerRev = 164;
constexpr std::size_t kDescMinSpeed = 176;
constexpr std::size_t kDescMaxSpeed = 180;
constexpr std::size_t kDescMinPosition = 188;
constexpr std::size_t kDescMaxPosition = 192;

// The reply of the status query.
constexpr std::size_t kReplyPosition = 20;
constexpr std::size_t kReplyQuadCount = 24;
constexpr std::size_t kReplyFlags = 28;
constexpr std::size_t kReplyDerate = 32;
constexpr std::uint32_t kReplyAbsolute = 1u << 12;

// The connection word of the turntable, read from the firmware's memory.
constexpr std::uint32_t kConnectionAddress = 0xE4420730u;
constexpr std::uint32_t kNotConnectedBits = 0x00010000u;

// A stalled move stops advancing this long after it started.
constexpr std::chrono::milliseconds kStallAfter{30};
constexpr std::chrono::milliseconds kStalledRunOn{400};
constexpr std::int32_t kEdgeCheckTravel = 50;
// The wheel's position for a filter code in each depth range.
constexpr std::int32_t kFilterStep = 1280;
constexpr std::int32_t kFilterDepthShift = 6400;

struct SMotor
{
    CSimulatedMotors::SDescriptor descriptor{};
    double position = 0.0;
    double target = 0.0;
    double speed = 0.0;
    bool moving = false;
    bool forward = true;
    bool stalled = false;
    bool homing = false;
    bool absoluteReady = false;
    bool stallNext = false;
    bool stallThisMove = false;
    bool neverSettles = false;
    bool homeFails = false;
    bool statusFails = false;
    std::uint16_t derate = 0;
    Clock::time_point started{};
};

std::int32_t S32(const DeviceCommand& packet, std::size_t offset)
{
    return static_cast<std::int32_t>(packet.U32(offset));
}
} // namespace

class CSimulatedMotors::CState
{
public:
    mutable std::mutex lock;
    std::map<std::uint8_t, SMotor> motors;
    std::vector<SReceived> received;
    Clock::time_point lastAdvance = Clock::now();
    bool turntableConnected = true;
    std::uint8_t shownTurntable = 7;
    bool frozen = false;
    bool haveFrozenStamp = false;
    std::uint32_t frozenStamp = 0;

    SMotor& Motor(std::uint8_t id) { return motors[id]; }

    void Advance(Clock::time_point now)
    {
        const double seconds = std::chrono::duration<double>(now - lastAdvance).count();
        lastAdvance = now;
        for (auto& [id, m] : motors)
        {
            if (!m.moving)
            {
                continue;
            }
            if (m.stalled)
            {
                // Without a stop the drive gives up by itself a while later, still stalled.
                m.moving = m.neverSettles || now - m.started < kStallAfter + kStalledRunOn;
                continue;
            }
            if (m.stallThisMove && now - m.started >= kStallAfter)
            {
                m.stalled = true;
                continue;
            }
            const double step = m.speed * seconds;
            if (std::abs(m.target - m.position) <= step)
            {
                m.position = m.target;
                m.moving = m.neverSettles;
                if (m.homing)
                {
                    m.homing = false;
                    m.absoluteReady = !m.homeFails;
                }
            }
            else
            {
                m.position += m.target > m.position ? step : -step;
            }
        }
    }

    void StartMove(SMotor& m, double target, double speed)
    {
        m.target = target;
        m.speed = speed > 0.0 ? speed : m.descriptor.defaultSpeed;
        m.forward = target >= m.position;
        m.moving = true;
        m.stalled = false;
        m.homing = false;
        m.started = Clock::now();
        m.stallThisMove = std::exchange(m.stallNext, false);
    }

    // Degrees (in millionths) to steps of the motor.
    static double Steps(const SMotor& m, std::int32_t millionths)
    {
        const double units = m.descriptor.unitsPerRev != 0 ? m.descriptor.unitsPerRev : 1.0;
        return static_cast<double>(millionths) * m.descriptor.stepsPerRev / units;
    }

    std::uint16_t StatusWord(std::uint8_t id, const SMotor& m) const
    {
        std::uint16_t word = 0;
        word |= m.moving ? 0x0002 : 0;
        word |= m.forward ? 0x0080 : 0;
        word |= std::lround(m.position) == 0 ? 0x0100 : 0;
        word |= m.stalled ? 0x2000 : 0;
        if ((id == 6 || id == 7) && !turntableConnected)
        {
            word |= 0x4000;
        }
        return word;
    }

    void Handle(const DeviceCommand& command, DeviceCommand& reply)
    {
        std::lock_guard<std::mutex> guard(lock);
        const Clock::time_point now = Clock::now();
        Advance(now);
        received.push_back(SReceived{command, now});
        const std::uint8_t id = command.U8(9);
        SMotor& m = Motor(id);
        if (id == 6 || id == 7)
        {
            shownTurntable = id;
        }
        const bool degrees = command.U8(11) == kDegreeMarker && command.U8(10) == 0;
        switch (command.Type())
        {
        case kGo:
            if (command.U16(10) == 0 && S32(command, 12) == 0)
            {
                // A stop: a motor that never settles goes on reporting that it moves.
                m.moving = m.neverSettles;
                m.target = m.position;
                m.homing = false;
            }
            else
            {
                StartMove(m, m.position + S32(command, 12), command.U16(10));
            }
            break;
        case kGoAbs:
            StartMove(m, S32(command, 12), command.U16(10));
            break;
        case kRunRel:
            StartMove(m, m.position + Steps(m, S32(command, 16)), Steps(m, S32(command, 12)));
            break;
        case kRunAbs:
            if (degrees)
            {
                StartMove(m, Steps(m, S32(command, 16)), Steps(m, S32(command, 12)));
            }
            else
            {
                const std::int32_t code = command.U8(11);
                const std::int32_t depthShift = command.U8(10) != 0 ? kFilterDepthShift : 0;
                StartMove(m, (code - 6) * kFilterStep + depthShift, Steps(m, S32(command, 12)));
            }
            break;
        case kLocate:
            if (command.U8(8) & kEdgeCheckFlag)
            {
                StartMove(m, m.position + kEdgeCheckTravel, command.U16(10));
            }
            else
            {
                StartMove(m, 0.0, command.U16(10));
                m.homing = true;
                m.absoluteReady = false;
            }
            break;
        case kSetPos:
            m.position = S32(command, 20);
            m.target = m.position;
            break;
        case kStatus:
            reply.SetU32(kReplyPosition, static_cast<std::uint32_t>(std::lround(m.position)));
            reply.SetU32(kReplyQuadCount, static_cast<std::uint32_t>(QuadCount(m)));
            reply.SetU32(kReplyFlags, m.absoluteReady ? kReplyAbsolute : 0);
            reply.SetU16(kReplyDerate, m.derate);
            if (m.statusFails)
            {
                reply.SetU8(DeviceCommand::kInfoOffset, CScannerSimulator::kInfoBadParameter);
            }
            break;
        default:
            break;
        }
    }

    static std::int32_t QuadCount(const SMotor& m)
    {
        if (m.descriptor.stepsPerRev == 0)
        {
            return 0;
        }
        return static_cast<std::int32_t>(
            std::lround(m.position * m.descriptor.quadCountsPerRev / m.descriptor.stepsPerRev));
    }

    void FillHeader(std::uint8_t* header)
    {
        using namespace ScanlineRecord;
        std::lock_guard<std::mutex> guard(lock);
        Advance(Clock::now());
        if (frozen)
        {
            if (!haveFrozenStamp)
            {
                frozenStamp = ReadU32(header, kTimeStampOffset);
                haveFrozenStamp = true;
            }
            WriteU32(header, kTimeStampOffset, frozenStamp);
        }
        const auto position = [this](std::uint8_t id)
        { return static_cast<std::uint32_t>(std::lround(Motor(id).position)); };
        WriteU32(header, kQuadReferenceOffset, kQuadratureReference);
        WriteU32(header, kApertureOffset, static_cast<std::uint32_t>(QuadCount(Motor(1))));
        WriteU32(header, kColorFilterPosOffset, position(2));
        WriteU32(header, kPanPosOffset, position(1));
        WriteU32(header, kTurntablePosOffset, position(shownTurntable));
        for (const auto& [id, offset] : kStatusWordOffsets)
        {
            WriteU16(header, offset, StatusWord(id, Motor(id)));
        }
    }

    std::vector<std::uint8_t> DescriptorBlock()
    {
        using namespace ScanlineRecord;
        std::vector<std::uint8_t> block(kDescriptorBlockSize, 0);
        for (const auto& [id, m] : motors)
        {
            if ((id + 1u) * kRecordSize > block.size())
            {
                continue;
            }
            std::uint8_t* record = block.data() + id * kRecordSize;
            const SDescriptor& d = m.descriptor;
            WriteU32(record, kDescDefaultSpeed, d.defaultSpeed);
            WriteU32(record, kDescParkPosition, static_cast<std::uint32_t>(d.parkPosition));
            WriteU32(record, kDescStepsPerRev, static_cast<std::uint32_t>(d.stepsPerRev));
            WriteU32(record, kDescQuadCountsPerRev, static_cast<std::uint32_t>(d.quadCountsPerRev));
            WriteU32(record, kDescUnitsPerRev, d.unitsPerRev);
            WriteU32(record, kDescMinSpeed, d.minSpeed);
            WriteU32(record, kDescMaxSpeed, d.maxSpeed);
            WriteU32(record, kDescMinPosition, static_cast<std::uint32_t>(d.minPosition));
            WriteU32(record, kDescMaxPosition, static_cast<std::uint32_t>(d.maxPosition));
        }
        return block;
    }
};

CSimulatedMotors::SDescriptor CSimulatedMotors::DefaultDescriptor(std::uint8_t motor)
{
    switch (motor)
    {
    case 1:
        return SDescriptor{2000, 0, 7200, 4000, 360000000u, 100, 4000, -3600, 3600};
    case 2:
        return SDescriptor{6400, 0, 25600, 0, 360000000u, 100, 12800, -12800, 12800};
    default:
        return SDescriptor{9720, 0, 97200, 0, 360000000u, 100, 19440, -97200, 97200};
    }
}

CSimulatedMotors::CSimulatedMotors(CScannerSimulator& scanner)
    : m_state(std::make_shared<CState>()), m_scanner(scanner)
{
    for (std::uint8_t id : {1, 2, 6, 7})
    {
        m_state->Motor(id).descriptor = DefaultDescriptor(id);
    }
    m_scanner.SetMemory(1, 7, m_state->DescriptorBlock());
    const std::weak_ptr<CState> weak = m_state;
    const auto motorHandler = [weak](CScannerSimulator&, const DeviceCommand& command, DeviceCommand& reply)
    {
        if (std::shared_ptr<CState> state = weak.lock())
        {
            state->Handle(command, reply);
        }
    };
    for (std::uint8_t code : {kRunAbs, kRunRel, kGo, kGoAbs, kSetPos, kLocate})
    {
        m_scanner.RegisterCommand(code, false, motorHandler);
    }
    m_scanner.RegisterCommand(kStatus, true, motorHandler);
    // The connection word of the turntable lies outside the memory areas the scanner keeps.
    CScannerSimulator::CommandHandler bulk = m_scanner.GetCommandHandler(DeviceCommand::kBulkTransfer);
    m_scanner.RegisterCommand(
        DeviceCommand::kBulkTransfer, true,
        [weak, bulk](CScannerSimulator& scanner, const DeviceCommand& command, DeviceCommand& reply)
        {
            std::shared_ptr<CState> state = weak.lock();
            if (state && command.U8(DeviceCommand::kBulkKindOffset) == 0 &&
                command.U8(DeviceCommand::kBulkOperationOffset) == DeviceCommand::kBulkRead &&
                command.U8(DeviceCommand::kBulkTargetOffset) == 7 &&
                command.U32(DeviceCommand::kBulkAddressOffset) == kConnectionAddress)
            {
                std::lock_guard<std::mutex> guard(state->lock);
                reply.SetU8(DeviceCommand::kBulkViaPipeOffset, 0);
                reply.SetU32(DeviceCommand::kBulkLengthOffset, 4);
                reply.SetU32(DeviceCommand::kBulkDataOffset,
                             state->turntableConnected ? 0u : kNotConnectedBits);
                return;
            }
            if (bulk)
            {
                bulk(scanner, command, reply);
            }
        });
    m_scanner.SetHeaderFiller(
        [weak](std::uint8_t* header)
        {
            if (std::shared_ptr<CState> state = weak.lock())
            {
                state->FillHeader(header);
            }
        });
}

CSimulatedMotors::~CSimulatedMotors()
{
    m_scanner.SetHeaderFiller(nullptr);
}

void CSimulatedMotors::SetDescriptor(std::uint8_t motor, const SDescriptor& descriptor)
{
    std::vector<std::uint8_t> block;
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->Motor(motor).descriptor = descriptor;
        block = m_state->DescriptorBlock();
    }
    m_scanner.SetMemory(1, 7, std::move(block));
}

#define ORVELLE_MOTOR_SETTER(Name, Type, Field)                                                              \
    void CSimulatedMotors::Name(std::uint8_t motor, Type value)                                              \
    {                                                                                                        \
        std::lock_guard<std::mutex> guard(m_state->lock);                                                    \
        m_state->Advance(Clock::now());                                                                      \
        m_state->Motor(motor).Field = value;                                                                 \
    }
ORVELLE_MOTOR_SETTER(SetAbsoluteReady, bool, absoluteReady)
ORVELLE_MOTOR_SETTER(SetStallNextMove, bool, stallNext)
ORVELLE_MOTOR_SETTER(SetNeverSettles, bool, neverSettles)
ORVELLE_MOTOR_SETTER(SetHomeFails, bool, homeFails)
ORVELLE_MOTOR_SETTER(SetStatusReplyFails, bool, statusFails)
ORVELLE_MOTOR_SETTER(SetDerateLevel, std::uint16_t, derate)
#undef ORVELLE_MOTOR_SETTER

void CSimulatedMotors::SetPosition(std::uint8_t motor, std::int32_t position)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    SMotor& m = m_state->Motor(motor);
    m.position = position;
    m.target = position;
}

void CSimulatedMotors::SetTurntableConnected(bool connected)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->turntableConnected = connected;
}

void CSimulatedMotors::SetFrozenTimeStamp(bool frozen)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->frozen = frozen;
    m_state->haveFrozenStamp = false;
}

std::int32_t CSimulatedMotors::Position(std::uint8_t motor) const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->Advance(Clock::now());
    return static_cast<std::int32_t>(std::lround(m_state->Motor(motor).position));
}

bool CSimulatedMotors::IsMoving(std::uint8_t motor) const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->Advance(Clock::now());
    return m_state->Motor(motor).moving;
}

std::vector<CSimulatedMotors::SReceived> CSimulatedMotors::Received() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->received;
}

std::vector<DeviceCommand> CSimulatedMotors::ReceivedWithCode(std::uint8_t code) const
{
    std::vector<DeviceCommand> out;
    for (const SReceived& r : Received())
    {
        if (r.packet.Type() == code)
        {
            out.push_back(r.packet);
        }
    }
    return out;
}

void CSimulatedMotors::ClearReceived()
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->received.clear();
}
