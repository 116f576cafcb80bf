#pragma once

#include "device/simulator/ScannerSimulator.h"

#include <cstdint>
#include <memory>
#include <vector>

// The imagers and their front ends of a simulated scanner: keeps the settings IMAGER_SET writes (per sensor
// ID) and answers IMAGER_GET with them, alongside the scanner's own answer to that command; keeps the area
// camera's registers (per sensor index) for the register commands, and the line sensor's front-end
// registers. Faults: refused replies.
class CSimulatedSensors
{
public:
    static constexpr std::uint8_t kCmdImagerGet = 0x19;
    static constexpr std::uint8_t kCmdImagerSet = 0x1A;
    static constexpr std::uint8_t CMD_AREACAMREGGET = 0x32;
    static constexpr std::uint8_t CMD_AREACAMREGSET = 0x33;
    static constexpr std::uint8_t CMD_AFEREGSET = 0x3A;
    static constexpr std::uint8_t CMD_AFEREGGET = 0x3B;

    explicit CSimulatedSensors(CScannerSimulator& scanner);
    CSimulatedSensors(const CSimulatedSensors&) = delete;
    CSimulatedSensors& operator=(const CSimulatedSensors&) = delete;

    std::uint8_t Register(std::uint8_t sensorIndex, std::uint8_t reg) const;
    void SetRegister(std::uint8_t sensorIndex, std::uint8_t reg, std::uint8_t value);
    // The line sensor's front end, reached with the AFE register commands.
    std::uint8_t AfeRegister(std::uint8_t reg) const;
    void SetAfeRegister(std::uint8_t reg, std::uint8_t value);
    // The settings of a sensor as IMAGER_GET answers them: bytes 8 to 63 of the last IMAGER_SET.
    void SetImagerSettings(std::uint8_t sensorId, const DeviceCommand& settings);
    void SetRefuseReplies(bool refuse);

private:
    struct SState;
    std::shared_ptr<SState> m_state;
};
