#pragma once

#include "device/simulator/ScannerSimulator.h"

// The scanner's board command (type 54) carries both the configuration values and, with its guard
// value, the reset. Parts of the simulator that answer one of the two take the command over; this
// one, made before them, keeps the answer it finds and, once `Join` is called after them, lets
// every board command reach both.
class CSimulatedBoardCommand
{
public:
    static constexpr std::uint8_t kCmdBoard = 54;

    explicit CSimulatedBoardCommand(CScannerSimulator& scanner);
    CSimulatedBoardCommand(const CSimulatedBoardCommand&) = delete;
    CSimulatedBoardCommand& operator=(const CSimulatedBoardCommand&) = delete;

    void Join();

private:
    CScannerSimulator& m_scanner;
    CScannerSimulator::CommandHandler m_first;
};
