#pragma once

#include "device/parts/IPersistentStore.h"

// The EEPROM of every revision. Its transfers go to the comm object directly as bulk transfers
// (kind 1, the data on the pipe), so they do not appear in the command log. A reply is taken only
// when it accepts the operation that was sent, echoes the address for region 0 and, for a read,
// carries exactly the length asked for.
class ORVELLE_API CEEProm : public IPersistentStore
{
public:
    static constexpr std::uint8_t kEepromKind = 1;

    void WriteEEPROM(std::uint8_t region, const void* data, std::uint32_t length,
                     std::uint32_t address) override;
    std::unique_ptr<std::uint8_t[]> ReadEEPROM(std::uint8_t region, const std::uint32_t* length,
                                               std::uint32_t address) override;
    // Two slots the device layer keeps with empty bodies.
    virtual void Reserved1();
    virtual void Reserved2(std::uint32_t first, std::uint32_t second);

    static DeviceCommand TransferPacket(std::uint8_t operation, std::uint8_t region, std::uint32_t address,
                                        std::uint32_t length);
};
