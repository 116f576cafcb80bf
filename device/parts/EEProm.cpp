#include "device/parts/EEProm.h"

#include "device/parts/PartGuard.h"
#include "shared/system/ValidatePointer.h"

namespace
{
constexpr const char* kFile = "EEProm";

// The region whose replies echo the address.
constexpr std::uint8_t kAddressedRegion = 0;

void CheckReply(const DeviceCommand& sent, const DeviceCommand& reply)
{
    const bool accepted =
        reply.U8(DeviceCommand::kInfoOffset) == 0 &&
        reply.U8(DeviceCommand::kBulkOperationOffset) == sent.U8(DeviceCommand::kBulkOperationOffset);
    const bool sameAddress =
        sent.U8(DeviceCommand::kBulkTargetOffset) != kAddressedRegion ||
        reply.U32(DeviceCommand::kBulkAddressOffset) == sent.U32(DeviceCommand::kBulkAddressOffset);
    if (!accepted || !sameAddress)
    {
        throw NewError<CError>(nullptr, kFile, __LINE__, "%s", "Invalid response from EEPROM.");
    }
}
} // namespace

DeviceCommand CEEProm::TransferPacket(std::uint8_t operation, std::uint8_t region, std::uint32_t address,
                                      std::uint32_t length)
{
    DeviceCommand packet = DeviceCommand::Make(DeviceCommand::kBulkTransfer);
    packet.SetU8(DeviceCommand::kBulkKindOffset, kEepromKind);
    packet.SetU8(DeviceCommand::kBulkOperationOffset, operation);
    packet.SetU8(DeviceCommand::kBulkTargetOffset, region);
    packet.SetU8(DeviceCommand::kBulkViaPipeOffset, 1);
    packet.SetU32(DeviceCommand::kBulkAddressOffset, address);
    packet.SetU32(DeviceCommand::kBulkLengthOffset, length);
    return packet;
}

void CEEProm::WriteEEPROM(std::uint8_t region, const void* data, std::uint32_t length, std::uint32_t address)
{
    Guarded(kFile, __LINE__, "Error in method WriteEEPROM()",
            [&]
            {
                ThrowIfNull(data);
                if (length == 0)
                {
                    return;
                }
                CRefPtr<IScanComm> comm = Monitor().GetScanComm();
                VALIDATE_POINTER_VX_v2(comm.Get(), 1);
                DeviceCommand command = TransferPacket(DeviceCommand::kBulkWrite, region, address, length);
                const DeviceCommand sent = command;
                DeviceCommand reply;
                comm->SendData(&command, &reply, static_cast<const std::uint8_t*>(data));
                CheckReply(sent, reply);
            });
}

std::unique_ptr<std::uint8_t[]> CEEProm::ReadEEPROM(std::uint8_t region, const std::uint32_t* length,
                                                    std::uint32_t address)
{
    return Guarded(
        kFile, __LINE__, "Error in method ReadEEPROM()",
        [&]
        {
            ThrowIfNull(length);
            CRefPtr<IScanComm> comm = Monitor().GetScanComm();
            VALIDATE_POINTER_VX_v2(comm.Get(), 1);
            const DeviceCommand command = TransferPacket(DeviceCommand::kBulkRead, region, address, *length);
            DeviceCommand reply;
            std::unique_ptr<std::uint8_t[]> data = comm->RetrieveData(&command, &reply);
            CheckReply(command, reply);
            // A block of another size than asked would be read past or left short by the caller.
            if (data && reply.U32(DeviceCommand::kBulkLengthOffset) != *length)
            {
                throw NewError<CError>(nullptr, kFile, __LINE__, "%s", "Invalid response from EEPROM.");
            }
            return data;
        });
}

void CEEProm::Reserved1()
{
}

void CEEProm::Reserved2(std::uint32_t, std::uint32_t)
{
}
