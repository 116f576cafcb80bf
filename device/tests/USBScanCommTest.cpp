#include "device/tests/ScanCommFixture.h"

#include <functional>
#include <numeric>
#include <vector>

namespace
{
DeviceCommand BulkCommand(std::uint8_t operation, std::uint32_t length, bool viaPipe, std::uint8_t kind = 1,
                          std::uint8_t target = 2)
{
    DeviceCommand command = DeviceCommand::Make(DeviceCommand::kBulkTransfer);
    command.SetU8(DeviceCommand::kBulkKindOffset, kind);
    command.SetU8(DeviceCommand::kBulkOperationOffset, operation);
    command.SetU8(DeviceCommand::kBulkTargetOffset, target);
    command.SetU8(DeviceCommand::kBulkViaPipeOffset, viaPipe ? 1 : 0);
    command.SetU32(DeviceCommand::kBulkLengthOffset, length);
    return command;
}

std::vector<std::uint8_t> Bytes(std::size_t count, std::uint8_t first = 1)
{
    std::vector<std::uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}
} // namespace

TEST(DeviceCommandTest, BuildsTheFixedRecordAndSumsWithEndAroundCarry)
{
    const DeviceCommand command = DeviceCommand::Make(DeviceCommand::kStatusQuery);
    const std::vector<std::uint8_t> head(command.bytes.begin(), command.bytes.begin() + 8);
    EXPECT_EQ(head, (std::vector<std::uint8_t>{0xEF, 0xBE, 25, 0, 0, 0, 64, 0}));
    EXPECT_TRUE(
        std::all_of(command.bytes.begin() + 8, command.bytes.end(), [](std::uint8_t b) { return b == 0; }));

    struct SCase
    {
        std::size_t count;
        std::uint16_t sum;
    };
    for (const SCase& c : {SCase{0, 0}, SCase{3, 0x02FD}, SCase{257, 0xFFFF}, SCase{258, 0x00FF}})
    {
        const std::vector<std::uint8_t> data(c.count, 0xFF);
        EXPECT_EQ(BulkChecksum(data.data(), data.size()), c.sum) << c.count << " bytes";
    }
}

using USBScanCommTest = CScanCommFixture;

TEST_F(USBScanCommTest, SkipsPlaceholderRepliesUpToABound)
{
    DeviceCommand reply;
    m_scanner->InjectFault(CScannerSimulator::EFault::kPlaceholderStorm, CUSBScanComm::kMaxPlaceholders);
    m_comm->CommandResponse(DeviceCommand::Make(DeviceCommand::kHardwareRevision), reply);
    EXPECT_EQ(reply.Type(), DeviceCommand::kHardwareRevision);
    EXPECT_EQ(reply.U16(32), m_scanner->GetHardwareRevision());

    // A device that never stops sending placeholders is given up on, not waited for.
    m_scanner->InjectFault(CScannerSimulator::EFault::kPlaceholderStorm, CUSBScanComm::kMaxPlaceholders + 1);
    auto error = Raised(
        [&] { m_comm->CommandResponse(DeviceCommand::Make(DeviceCommand::kHardwareRevision), reply); });
    ASSERT_TRUE(error);
    EXPECT_TRUE(ChainHas(error.get(), "placeholder replies and no answer"));
    EXPECT_EQ(reply.Type(), DeviceCommand::kPlaceholderType);

    // After a pipe reset the channel is in step again.
    m_comm->ResetPipe(CUSBScanComm::kCommandPipe);
    m_comm->CommandResponse(DeviceCommand::Make(DeviceCommand::kStatusQuery), reply);
    EXPECT_EQ(reply.Type(), DeviceCommand::kStatusQuery);
}

TEST_F(USBScanCommTest, RefusesBadCallsWithTheirMessages)
{
    DeviceCommand reply;
    std::vector<std::uint8_t> data = Bytes(8);
    const DeviceCommand read = BulkCommand(DeviceCommand::kBulkRead, 8, false);
    DeviceCommand write = BulkCommand(DeviceCommand::kBulkWrite, 8, false);
    DeviceCommand wrongType = DeviceCommand::Make(DeviceCommand::kHardwareRevision);
    DeviceCommand writeAsRead = BulkCommand(DeviceCommand::kBulkRead, 8, false);
    struct SCase
    {
        const char* name;
        std::function<void()> call;
        const char* context;
        const char* message;
    };
    const std::vector<SCase> cases = {
        {"null command to read", [&] { m_comm->RetrieveData(nullptr, &reply); },
         "Executing CUSBScanComm::RetrieveData()",
         "A NULL command buffer was passed to CUSBScanComm::RetrieveData()"},
        {"null response to read", [&] { m_comm->RetrieveData(&read, nullptr); },
         "Executing CUSBScanComm::RetrieveData()",
         "A NULL response buffer was passed to CUSBScanComm::RetrieveData()"},
        {"read of another type", [&] { m_comm->RetrieveData(&wrongType, &reply); },
         "Executing CUSBScanComm::RetrieveData()",
         "An invalid command was sent to CUSBScanComm::RetrieveData(). Only commands of type "
         "'CMD_BULK_TRANSFER'"},
        {"read in write mode", [&] { m_comm->RetrieveData(&write, &reply); },
         "Executing CUSBScanComm::RetrieveData()",
         "Only commands with 'bulkTransfer.operation' set to 0(Read mode)"},
        {"null command to write", [&] { m_comm->SendData(nullptr, &reply, data.data()); },
         "Executing CUSBScanComm::SendData()",
         "A NULL command buffer was passed to CUSBScanComm::SendData()"},
        {"write of another type", [&] { m_comm->SendData(&wrongType, &reply, data.data()); },
         "Executing CUSBScanComm::SendData()",
         "An invalid command was sent to CUSBScanComm::SendData(). Only commands of type "
         "'CMD_BULK_TRANSFER'"},
        {"write in read mode", [&] { m_comm->SendData(&writeAsRead, &reply, data.data()); },
         "Executing CUSBScanComm::SendData()",
         "Only commands with 'bulkTransfer.operation' set to 1(Write mode)"},
    };
    for (const SCase& c : cases)
    {
        auto error = Raised(c.call);
        ASSERT_TRUE(error) << c.name;
        EXPECT_STREQ(error->GetMessage(), c.context) << c.name;
        EXPECT_TRUE(ChainHas(error.get(), c.message)) << c.name << ": " << MessageChain(error.get()).back();
    }
    EXPECT_EQ(m_scanner->GetCommandLog().size(), 0u) << "a refused call sends nothing";
}

TEST_F(USBScanCommTest, EveryCommandFailsItsHandleCheckOnceTheDeviceIsGone)
{
    m_comm->Stop(1000);
    DeviceCommand reply;
    DeviceCommand read = BulkCommand(DeviceCommand::kBulkRead, 4, false);
    DeviceCommand write = BulkCommand(DeviceCommand::kBulkWrite, 4, false);
    std::vector<std::uint8_t> data = Bytes(4);
    const DeviceCommand query = DeviceCommand::Make(DeviceCommand::kStatusQuery);
    struct SCase
    {
        std::function<void()> call;
        const char* message;
    };
    const std::vector<SCase> cases = {
        {[&] { m_comm->Command(query); },
         "ScanComm is attempting to send a command but the device handle is NULL."},
        {[&] { m_comm->CommandResponse(query, reply); },
         "ScanComm is attempting a command/response sequence but the device handle is NULL."},
        {[&] { m_comm->RetrieveData(&read, &reply); },
         "ScanComm is attempting to retrieve data but the device handle is NULL."},
        {[&] { m_comm->SendData(&write, &reply, data.data()); },
         "ScanComm is attempting to send data but the device handle is NULL."},
        {[&] { m_comm->ResetPipe(4); }, "ScanComm is attempting a reset but the device handle is NULL."},
        {[&] { m_comm->StopImaging(); },
         "ScanComm is attempting to stop imaging but the device handle is NULL."},
    };
    for (const SCase& c : cases)
    {
        auto error = Raised(c.call);
        ASSERT_TRUE(error) << c.message;
        const std::vector<std::string> chain = MessageChain(error.get());
        ASSERT_GE(chain.size(), 3u) << c.message;
        EXPECT_EQ(chain[chain.size() - 2], c.message);
        EXPECT_EQ(chain.back(), "NULL pointer in VALIDATE_POINTER_VX");
    }
}

TEST_F(USBScanCommTest, ACommWithoutAUsbInterfaceSaysSo)
{
    auto record = std::make_unique<SUsbDeviceRecord>();
    record->handle = m_handle;
    CRefPtr<CUSBScanComm> orphan = new CUSBScanComm(nullptr, std::move(record));
    DeviceCommand reply;
    auto error =
        Raised([&] { orphan->CommandResponse(DeviceCommand::Make(DeviceCommand::kStatusQuery), reply); });
    ASSERT_TRUE(error);
    EXPECT_TRUE(ChainHas(error.get(),
                         "ScanComm is attempting a command/response sequence but the USB interface is NULL"));
}

TEST_F(USBScanCommTest, AStalledPipeRaisesAKeyedUsbErrorAndResetMendsIt)
{
    m_scanner->InjectFault(CScannerSimulator::EFault::kStallCommandPipe);
    auto error = Raised([&] { m_comm->Command(DeviceCommand::Make(DeviceCommand::kImagerStop)); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->GetMessage(), "Executing CUSBScanComm::Command()");
    EXPECT_STREQ(error->GetRootCause()->GetKey(), "Scanner.UsbTransferError");
    EXPECT_TRUE(ChainHas(error.get(), "USB_ERROR_STALL"));

    m_comm->ResetPipe(CUSBScanComm::kCommandPipe);
    DeviceCommand reply;
    m_comm->CommandResponse(DeviceCommand::Make(DeviceCommand::kStatusQuery), reply);
    EXPECT_EQ(reply.Type(), DeviceCommand::kStatusQuery);
}

TEST_F(USBScanCommTest, BulkReadsReturnWhatTheDeviceHolds)
{
    struct SCase
    {
        const char* name;
        std::size_t held;
        std::uint32_t asked;
        bool viaPipe;
        std::uint32_t returned;
    };
    const std::vector<SCase> cases = {
        {"nothing held", 0, 16, false, 0},
        {"inline, short", 10, 10, false, 10},
        {"inline, full record", 44, 44, false, 44},
        {"on the pipe", 5000, 5000, true, 5000},
        {"too large for the record", 300, 300, false, 300},
    };
    for (const SCase& c : cases)
    {
        const std::vector<std::uint8_t> held = Bytes(c.held, 7);
        m_scanner->SetMemory(1, 2, held);
        DeviceCommand command = BulkCommand(DeviceCommand::kBulkRead, c.asked, c.viaPipe);
        DeviceCommand reply;
        std::unique_ptr<std::uint8_t[]> data = m_comm->RetrieveData(&command, &reply);
        EXPECT_EQ(reply.U32(DeviceCommand::kBulkLengthOffset), c.returned) << c.name;
        if (c.returned == 0)
        {
            EXPECT_FALSE(data) << c.name;
            continue;
        }
        ASSERT_TRUE(data) << c.name;
        EXPECT_TRUE(std::equal(held.begin(), held.end(), data.get())) << c.name;
    }
}

TEST_F(USBScanCommTest, AnInlineReplyLongerThanTheRecordCopiesOnlyTheRecordsBytes)
{
    m_scanner->RegisterCommand(DeviceCommand::kBulkTransfer, true,
                               [](CScannerSimulator&, const DeviceCommand&, DeviceCommand& reply)
                               {
                                   reply.SetU8(DeviceCommand::kBulkViaPipeOffset, 0);
                                   reply.SetU32(DeviceCommand::kBulkLengthOffset, 100);
                                   for (std::size_t i = DeviceCommand::kBulkDataOffset;
                                        i < DeviceCommand::kSize; ++i)
                                   {
                                       reply.bytes[i] = static_cast<std::uint8_t>(i);
                                   }
                               });
    DeviceCommand command = BulkCommand(DeviceCommand::kBulkRead, 100, false);
    DeviceCommand reply;
    std::unique_ptr<std::uint8_t[]> data = m_comm->RetrieveData(&command, &reply);
    ASSERT_TRUE(data);
    for (std::size_t i = 0; i < 100; ++i)
    {
        ASSERT_EQ(data[i], i < 44 ? static_cast<std::uint8_t>(i + 20) : 0) << i;
    }
}

// The length of a bulk read comes from the device: a reply announcing more than was asked, or more
// than any memory area holds, is refused before anything is allocated for it.
TEST_F(USBScanCommTest, ABulkReadLongerThanAskedOrPossibleIsRefused)
{
    struct SCase
    {
        const char* name;
        std::uint32_t asked;
        std::uint32_t announced;
        bool viaPipe;
    };
    const SCase cases[] = {
        {"inline, more than asked", 8, 100, false},
        {"on the pipe, more than asked", 1000, 70000, true},
        {"everything asked, beyond any area", 0, 0xFFFFFFF0u, true},
        {"inline, beyond any area", 0, CUSBScanComm::kMaxBulkRead + 1, false},
    };
    for (const SCase& c : cases)
    {
        m_scanner->RegisterCommand(DeviceCommand::kBulkTransfer, true,
                                   [c](CScannerSimulator&, const DeviceCommand&, DeviceCommand& reply)
                                   {
                                       reply.SetU8(DeviceCommand::kBulkViaPipeOffset, c.viaPipe ? 1 : 0);
                                       reply.SetU32(DeviceCommand::kBulkLengthOffset, c.announced);
                                   });
        DeviceCommand command = BulkCommand(DeviceCommand::kBulkRead, c.asked, c.viaPipe);
        DeviceCommand reply;
        try
        {
            m_comm->RetrieveData(&command, &reply);
            ADD_FAILURE() << c.name << ": accepted";
        }
        catch (CError* error)
        {
            EXPECT_STREQ(error->GetMessage(), "Executing CUSBScanComm::RetrieveData()") << c.name;
            ASSERT_NE(error->GetInnerError(), nullptr) << c.name;
            EXPECT_NE(std::string(error->GetInnerError()->GetMessage())
                          .find("The device announced a bulk transfer"),
                      std::string::npos)
                << c.name;
            delete error;
        }
    }
}

TEST_F(USBScanCommTest, BulkWritesReachTheDeviceWithTheirChecksum)
{
    struct SCase
    {
        const char* name;
        std::uint8_t operation;
        std::uint32_t length;
        bool viaPipe;
        std::size_t stored;
    };
    const std::vector<SCase> cases = {
        {"on the pipe", DeviceCommand::kBulkWrite, 70000, true, 70000},
        {"inline", DeviceCommand::kBulkWrite, 30, false, 30},
        {"inline, longer than the record", DeviceCommand::kBulkWrite, 60, false, 44},
        {"any nonzero operation writes", 2, 20, true, 20},
    };
    for (const SCase& c : cases)
    {
        m_scanner->SetMemory(1, 2, {});
        const std::vector<std::uint8_t> data = Bytes(c.length, 3);
        DeviceCommand command = BulkCommand(c.operation, c.length, c.viaPipe);
        DeviceCommand reply;
        m_comm->SendData(&command, &reply, data.data());
        EXPECT_EQ(reply.U8(DeviceCommand::kInfoOffset), CScannerSimulator::kInfoAccepted) << c.name;
        EXPECT_EQ(command.U32(DeviceCommand::kBulkLengthOffset), c.length) << c.name;
        const std::vector<std::uint8_t> stored = m_scanner->GetMemory(1, 2);
        EXPECT_EQ(stored, std::vector<std::uint8_t>(data.begin(), data.begin() + static_cast<long>(c.stored)))
            << c.name;
    }

    // Data damaged on the way is refused by the device; the reply says so and the channel stays usable.
    m_scanner->SetMemory(1, 2, {});
    m_scanner->InjectFault(CScannerSimulator::EFault::kBadChecksum);
    const std::vector<std::uint8_t> data = Bytes(100);
    DeviceCommand command = BulkCommand(DeviceCommand::kBulkWrite, 100, true);
    DeviceCommand reply;
    m_comm->SendData(&command, &reply, data.data());
    EXPECT_EQ(reply.U8(DeviceCommand::kInfoOffset), CScannerSimulator::kInfoChecksumError);
    EXPECT_TRUE(m_scanner->GetMemory(1, 2).empty());
    m_comm->CommandResponse(DeviceCommand::Make(DeviceCommand::kStatusQuery), reply);
    EXPECT_EQ(reply.Type(), DeviceCommand::kStatusQuery);
}

TEST_F(USBScanCommTest, ConcurrentExchangesNeverMixTheirReplies)
{
    auto exchange = [this](std::uint8_t type, bool& mixed)
    {
        for (int i = 0; i < 200; ++i)
        {
            DeviceCommand reply;
            m_comm->CommandResponse(DeviceCommand::Make(type), reply);
            mixed = mixed || reply.Type() != type;
        }
    };
    bool mixedA = false;
    bool mixedB = false;
    std::thread a(exchange, DeviceCommand::kHardwareRevision, std::ref(mixedA));
    std::thread b(exchange, DeviceCommand::kStatusQuery, std::ref(mixedB));
    a.join();
    b.join();
    EXPECT_FALSE(mixedA);
    EXPECT_FALSE(mixedB);
}

TEST_F(USBScanCommTest, ADeviceThatNeverAnswersTimesOutWithAUsbError)
{
    m_scanner->InjectFault(CScannerSimulator::EFault::kSilent);
    DeviceCommand reply;
    const auto start = std::chrono::steady_clock::now();
    auto error =
        Raised([&] { m_comm->CommandResponse(DeviceCommand::Make(DeviceCommand::kStatusQuery), reply); });
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->GetMessage(), "Executing CUSBScanComm::CommandResponse()");
    EXPECT_TRUE(ChainHas(error.get(), "USB_ERROR_TIMEOUT"));
    EXPECT_STREQ(error->GetRootCause()->GetKey(), "Scanner.UsbTransferError");
    EXPECT_GE(elapsed, std::chrono::milliseconds(9900));
    EXPECT_LT(elapsed, std::chrono::seconds(15));
    EXPECT_EQ(reply.Type(), DeviceCommand::kPlaceholderType)
        << "the caller never sees an earlier reply's type";
}
