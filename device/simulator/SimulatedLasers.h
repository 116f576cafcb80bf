#pragma once

#include "device/simulator/ScannerSimulator.h"

#include <array>
#include <cstdint>
#include <memory>

// The lasers of a simulated scanner: the four on/off lasers of the oldest revision and the two
// laser boards (addresses 4 and 6) of the newer ones, with the boards' frame and check byte. Keeps
// intensities, currents and pending errors, and writes the boards' temperatures and communication
// status into every header. Faults: a board status for the next frame of a command, refused
// replies, a laser current that never settles.
class CSimulatedLasers
{
public:
    static constexpr std::uint8_t kCmdLasers = 0x35;
    static constexpr std::uint8_t kCmdLaserBoard = 0x38;
    static constexpr std::uint8_t kCmdLaserRefresh = 0x39;
    // The board status of a frame whose check byte does not match.
    static constexpr std::uint8_t kStatusCheckError = 130;
    static constexpr std::uint16_t kBoardReady = 0x03;

    explicit CSimulatedLasers(CScannerSimulator& scanner);
    CSimulatedLasers(const CSimulatedLasers&) = delete;
    CSimulatedLasers& operator=(const CSimulatedLasers&) = delete;

    // The on/off lasers' states.
    std::array<std::uint8_t, 4> OnOffStates() const;
    // A board's laser (address 4 or 6, laser 0 to 3).
    std::uint8_t Intensity(std::uint8_t address, std::uint8_t laser) const;
    void SetCurrent(std::uint8_t address, std::uint8_t laser, std::uint8_t current);
    void QueueError(std::uint8_t address, std::uint8_t first, std::uint8_t laser, std::uint8_t kind);
    // Raw header words, tenths of a kelvin.
    void SetBoardTemperatures(std::uint16_t positions0to3, std::uint16_t positions4to7);
    void SetLaserTemperatures(std::uint16_t positions0to3, std::uint16_t positions4to7);
    void SetCommStatus(std::uint16_t positions0to3, std::uint16_t positions4to7);

    // The next frame of this command answers with the status and changes nothing.
    void FailNextFrame(std::uint16_t command, std::uint8_t status);
    // Replies carry a refusal in their info byte.
    void SetRefuseReplies(bool refuse);
    // Every reading of a laser current differs from the one before.
    void SetCurrentNeverSettles(bool never);

private:
    struct SState;
    static void Handle(SState& state, const DeviceCommand& command, DeviceCommand& reply);
    static void HandleFrame(SState& state, const DeviceCommand& command, DeviceCommand& reply);

    std::shared_ptr<SState> m_state;
    CScannerSimulator& m_scanner;
};
