#include "device/parts/EEProm.h"
#include "device/parts/PersistentStoreFactory.h"
#include "device/parts/tests/PartSimulatorFixture.h"
#include "device/simulator/SimulatedEeprom.h"

#include <numeric>

namespace
{
class EEPromTest : public CPartSimulatorFixture
{
protected:
    void SetUp() override
    {
        CPartSimulatorFixture::SetUp();
        m_eeprom = std::make_unique<CSimulatedEeprom>(*m_scanner);
        m_store = Attached(PersistentStoreFactory::CreatePart(0x300));
    }
    void TearDown() override
    {
        CPartSimulatorFixture::TearDown();
        m_eeprom.reset();
    }

    std::vector<std::uint8_t> Read(std::uint8_t region, std::uint32_t length, std::uint32_t address)
    {
        std::unique_ptr<std::uint8_t[]> data = m_store->ReadEEPROM(region, &length, address);
        return data ? std::vector<std::uint8_t>(data.get(), data.get() + length)
                    : std::vector<std::uint8_t>();
    }

    std::unique_ptr<CSimulatedEeprom> m_eeprom;
    CRefPtr<IPersistentStore> m_store;
};

TEST_F(EEPromTest, WhatIsWrittenToARegionIsReadBack)
{
    std::vector<std::uint8_t> block(300);
    std::iota(block.begin(), block.end(), std::uint8_t{7});
    m_store->WriteEEPROM(2, block.data(), static_cast<std::uint32_t>(block.size()), 100);
    EXPECT_EQ(Read(2, 300, 100), block);
    const std::vector<std::uint8_t> region = m_eeprom->Region(2);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), region.begin() + 100));
    EXPECT_EQ(region[99], 0xFF);
    EXPECT_EQ(Read(0, 4, 0), std::vector<std::uint8_t>(4, 0xFF));
    // A region the scanner does not have holds no data.
    EXPECT_TRUE(Read(9, 16, 0).empty());

    const DeviceCommand packet = CEEProm::TransferPacket(1, 2, 100, 300);
    EXPECT_EQ(Params(packet, 12), (std::vector<std::uint8_t>{1, 1, 2, 1, 100, 0, 0, 0, 0x2C, 0x01, 0, 0}));
}

TEST_F(EEPromTest, NothingOrNoDataIsNoTransfer)
{
    const std::size_t before = Sent(DeviceCommand::kBulkTransfer).size();
    const std::uint8_t byte = 1;
    m_store->WriteEEPROM(0, &byte, 0, 0);
    EXPECT_EQ(Sent(DeviceCommand::kBulkTransfer).size(), before);
    EXPECT_EQ(
        ErrorChain([&] { m_store->WriteEEPROM(0, nullptr, 4, 0); }),
        (std::vector<std::string>{"Error in method WriteEEPROM()", "NULL pointer in VALIDATE_POINTER_VX"}));
    EXPECT_EQ(ErrorChain([&] { m_store->ReadEEPROM(0, nullptr, 0); }).front(),
              "Error in method ReadEEPROM()");
}

TEST_F(EEPromTest, RepliesThatDoNotMatchTheTransferAreRefused)
{
    const std::vector<std::string> invalid{"Error in method ReadEEPROM()", "Invalid response from EEPROM."};
    m_eeprom->SetWrongAddressEcho(true);
    EXPECT_EQ(Read(2, 8, 16).size(), 8u);
    EXPECT_EQ(ErrorChain([&] { Read(0, 8, 16); }), invalid);
    m_eeprom->SetWrongAddressEcho(false);

    // The region ends before the length asked for: a short block is not handed out.
    EXPECT_EQ(ErrorChain([&] { Read(1, 100, CSimulatedEeprom::kRegionSize - 10); }), invalid);

    const std::vector<std::uint8_t> before = m_eeprom->Region(3);
    const std::vector<std::uint8_t> block(64, 0x11);
    m_scanner->InjectFault(CScannerSimulator::EFault::kBadChecksum);
    EXPECT_EQ(ErrorChain([&] { m_store->WriteEEPROM(3, block.data(), 64, 0); }),
              (std::vector<std::string>{"Error in method WriteEEPROM()", "Invalid response from EEPROM."}));
    EXPECT_EQ(m_eeprom->Region(3), before);
}

TEST(EEPromAlone, WithoutMonitorTransfersFailInTheirOwnMessages)
{
    CRefPtr<IPersistentStore> store = PersistentStoreFactory::CreatePart(0);
    const std::uint8_t byte = 1;
    const std::uint32_t length = 1;
    EXPECT_EQ(ErrorChain([&] { store->WriteEEPROM(0, &byte, 1, 0); }).front(),
              "Error in method WriteEEPROM()");
    EXPECT_EQ(ErrorChain([&] { store->ReadEEPROM(0, &length, 0); }).front(), "Error in method ReadEEPROM()");
    EXPECT_EQ(ErrorChain([&] { store->Shutdown(); }).front(), "Invalid call IScannerPart::Shutdown()");
}
} // namespace
