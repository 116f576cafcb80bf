#pragma once

#include "device/simulator/ScannerSimulator.h"

#include <cstdint>
#include <memory>
#include <vector>

// The configuration block and EEPROM of a simulated scanner: answers the configuration command,
// keeps the EEPROM regions as memory areas of kind 1 that bulk transfers read and write, and writes
// the power supplies and the mainboard temperature into every header. Faults: replies to EEPROM
// reads that echo another address.
class CSimulatedEeprom
{
public:
    static constexpr std::uint8_t kCmdConfig = 0x36;
    static constexpr std::uint8_t kEepromKind = 1;
    static constexpr std::size_t kRegionSize = 2048;

    // Regions 0 to regionCount - 1, erased (0xFF).
    CSimulatedEeprom(CScannerSimulator& scanner, std::uint8_t regionCount = 4);
    CSimulatedEeprom(const CSimulatedEeprom&) = delete;
    CSimulatedEeprom& operator=(const CSimulatedEeprom&) = delete;

    std::vector<std::uint8_t> Region(std::uint8_t region) const;
    // The configuration values received, in order.
    std::vector<std::uint32_t> ConfigValues() const;
    // Millivolts, supplies 0 to 3.
    void SetPowerSupply(std::uint8_t supply, std::uint16_t millivolts);
    // Tenths of a kelvin.
    void SetMainboardTemperature(std::uint16_t raw);
    void SetWrongAddressEcho(bool wrong);

private:
    struct SState;
    std::shared_ptr<SState> m_state;
    CScannerSimulator& m_scanner;
};
