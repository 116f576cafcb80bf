#pragma once

#include "device/simulator/ScannerSimulator.h"

#include <cstdint>
#include <memory>

// The lights, lens heaters and fan of a simulated scanner: it answers the fan, diffuse light and
// lens heater commands, keeps what they set, and writes the diffuse lights' readings, the lens
// temperatures and the heaters' status into every header. A heater that is switched on brings its
// lens to the target at once unless it is told never to get there.
class CSimulatedLights
{
public:
    static constexpr std::uint8_t kCmdLensHeater = 0x13;
    static constexpr std::uint8_t kCmdFan = 0x1E;
    static constexpr std::uint8_t kCmdDiffuseLight = 0x1F;

    // Registers on the scanner; the scanner must not be used by the host during construction.
    explicit CSimulatedLights(CScannerSimulator& scanner);
    CSimulatedLights(const CSimulatedLights&) = delete;
    CSimulatedLights& operator=(const CSimulatedLights&) = delete;

    std::uint16_t FanDrive() const;
    std::uint16_t FanThreshold() const;
    std::uint16_t DiffuseIntensity() const;

    // The diffuse lights' two readings, raw (millionths).
    void SetDiffuseReadings(std::uint16_t readingA, std::uint16_t readingB);
    // Lens 0 is the near lens, 1 the far one; temperatures in tenths of a kelvin.
    void SetLensTemperature(std::uint8_t lens, std::uint16_t raw);
    void SetHeaterStatus(std::uint8_t lens, std::uint8_t status);
    void SetHeaterNeverReachesTarget(bool never);
    // Every command of these parts is refused in the info byte.
    void SetRefuseCommands(bool refuse);

private:
    struct SState;
    static void Handle(SState& state, CScannerSimulator& scanner, const DeviceCommand& command);
    static void PublishLens(SState& state, CScannerSimulator& scanner, std::uint8_t lens);

    std::shared_ptr<SState> m_state;
    CScannerSimulator& m_scanner;
};
