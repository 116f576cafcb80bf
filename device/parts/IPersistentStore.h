#pragma once

#include "device/parts/IScannerPart.h"

#include <cstdint>
#include <memory>

// Block reads and writes of the scanner's non-volatile memory regions; the caller decides which
// region holds what.
class ORVELLE_API IPersistentStore : public IScannerPart
{
public:
    virtual void WriteEEPROM(std::uint8_t region, const void* data, std::uint32_t length,
                             std::uint32_t address) = 0;
    // Null when the scanner reports no data.
    virtual std::unique_ptr<std::uint8_t[]> ReadEEPROM(std::uint8_t region, const std::uint32_t* length,
                                                       std::uint32_t address) = 0;
};
