#pragma once

#include "device/DeviceCommand.h"
#include "device/simulator/ScannerSimulator.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

// The moving parts of a simulated scanner: the pan drive (motor 1), the colour filter wheel
// (motor 2) and the turntables (motors 6 and 7). Registers the scanner's answers to the motor
// commands, puts the motor descriptor block into the scanner's memory and writes the motors'
// positions and status words into every header. Motors move in real time at the speed of their
// commands. Faults make a motor stall, never settle, fail its home search or its status replies.
class CSimulatedMotors
{
public:
    // The static description of a motor, as its descriptor record holds it.
    struct SDescriptor
    {
        std::uint32_t defaultSpeed;
        std::int32_t parkPosition;
        std::int32_t stepsPerRev;
        std::int32_t quadCountsPerRev;
        // Millionths of a degree per revolution.
        std::uint32_t unitsPerRev;
        std::uint32_t minSpeed;
        std::uint32_t maxSpeed;
        std::int32_t minPosition;
        std::int32_t maxPosition;
    };
    // A motor command as the scanner received it.
    struct SReceived
    {
        DeviceCommand packet;
        std::chrono::steady_clock::time_point when;
    };

    static constexpr std::uint32_t kQuadratureReference = 12345;
    // Bytes of the motor descriptor area (region 7 of kind 1).
    static constexpr std::size_t kDescriptorBlockSize = 1864;

    // Registers on the scanner; the scanner must not be used by the host during construction.
    explicit CSimulatedMotors(CScannerSimulator& scanner);
    ~CSimulatedMotors();
    CSimulatedMotors(const CSimulatedMotors&) = delete;
    CSimulatedMotors& operator=(const CSimulatedMotors&) = delete;

    static SDescriptor DefaultDescriptor(std::uint8_t motor);
    // The descriptor block as the scanner holds it (written again on every change).
    void SetDescriptor(std::uint8_t motor, const SDescriptor& descriptor);

    // Faults and states, per motor.
    void SetAbsoluteReady(std::uint8_t motor, bool ready);
    void SetPosition(std::uint8_t motor, std::int32_t position);
    // The next move stalls shortly after it starts and keeps running until it is stopped.
    void SetStallNextMove(std::uint8_t motor, bool stall);
    // The motor reports moving for ever.
    void SetNeverSettles(std::uint8_t motor, bool never);
    // Home searches end without an absolute position.
    void SetHomeFails(std::uint8_t motor, bool fails);
    // Status replies come back with a refusal in the info byte.
    void SetStatusReplyFails(std::uint8_t motor, bool fails);
    void SetDerateLevel(std::uint8_t motor, std::uint16_t level);
    // The turntable answers (or not) the connection check and its status bit.
    void SetTurntableConnected(bool connected);
    // Headers stop advancing their time stamp (a scanner whose status is stuck).
    void SetFrozenTimeStamp(bool frozen);

    std::int32_t Position(std::uint8_t motor) const;
    bool IsMoving(std::uint8_t motor) const;
    std::vector<SReceived> Received() const;
    // The packets received with this command code, in order.
    std::vector<DeviceCommand> ReceivedWithCode(std::uint8_t code) const;
    void ClearReceived();

private:
    class CState;
    std::shared_ptr<CState> m_state;
    CScannerSimulator& m_scanner;
};
