#include "dataprocessing/textureprocessing/testsupport/SyntheticSweep.h"
#include "device/ScanlineRecord.h"
#include "device/tests/ScanCommFixture.h"

#include <cstring>
#include <functional>
#include <vector>

namespace
{
using EFault = CScannerSimulator::EFault;
using Clock = std::chrono::steady_clock;

const DeviceCommand kStartImaging = DeviceCommand::Make(DeviceCommand::kStartImaging);

class CRecordingStatusListener : public IScanCommStatusListener, public virtual CRefCounted
{
public:
    void OnStatusChange(CRefPtr<IScanlineHeader> header) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_types.push_back(header ? header->GetInfoWord() : 0);
    }
    std::vector<std::uint8_t> Types()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_types;
    }

private:
    std::mutex m_lock;
    std::vector<std::uint8_t> m_types;
};

long ElapsedMs(Clock::time_point start)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}
} // namespace

class USBScanCommImagingTest : public CScanCommFixture
{
protected:
    // Starts imaging into a recording listener and takes the first frame.
    CRefPtr<IRawImageData> FirstFrame(const CRefPtr<CRecordingListener>& listener)
    {
        m_comm->StartImaging(kStartImaging, listener);
        return listener->GetImage(5000);
    }
};

TEST_F(USBScanCommImagingTest, StatusHeadersReachTheStatusListenerAndGetScannerStatus)
{
    CRefPtr<CRecordingStatusListener> statusListener = new CRecordingStatusListener();
    m_comm->SetStatusListener(statusListener);
    CRefPtr<IScanlineHeader> header = m_comm->GetScannerStatus();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->GetInfoWord(), ScanlineRecord::kStatus);
    EXPECT_TRUE(m_scanner->IsStatusMonitoring());
    EXPECT_TRUE(Eventually([&] { return statusListener->Types().size() >= 2; }));
    EXPECT_EQ(statusListener->Types().front(), ScanlineRecord::kStatus);
    // No listener: nothing came from the pool for status records.
    EXPECT_EQ(m_comm->GetMemoryPool()->GetInUseCount(), 1u);

    m_comm->ClearScannerStatus();
    EXPECT_TRUE(Eventually([&] { return m_comm->GetScannerStatus(); }));
}

TEST_F(USBScanCommImagingTest, StatusHeadersCarryTheMotorsState)
{
    struct SCase
    {
        const char* name;
        bool neverSettles;
        bool movingAfterStop;
    };
    for (const SCase& c : {SCase{"settles", false, false}, SCase{"never settles", true, true}})
    {
        m_scanner->ClearFaults();
        if (c.neverSettles)
        {
            m_scanner->InjectFault(EFault::kMotorNeverSettles);
        }
        m_scanner->SetMotorStatus(7, 0x2);
        m_comm->ClearScannerStatus();
        ASSERT_TRUE(Eventually(
            [&]
            {
                CRefPtr<IScanlineHeader> header = m_comm->GetScannerStatus();
                return header && header->IsMotorMoving(7, 0);
            }))
            << c.name;
        m_scanner->SetMotorStatus(7, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Headers read after the stop: settled at once, or moving for ever.
        EXPECT_TRUE(Eventually(
            [&]
            {
                m_comm->ClearScannerStatus();
                CRefPtr<IScanlineHeader> header = m_comm->GetScannerStatus();
                return header && header->IsMotorMoving(7, 0) == c.movingAfterStop &&
                       !header->IsMotorMoving(6, 0);
            }))
            << c.name;
        m_comm->ClearScannerStatus();
        CRefPtr<IScanlineHeader> header = m_comm->GetScannerStatus();
        ASSERT_TRUE(header) << c.name;
        EXPECT_EQ(header->IsMotorMoving(7, 0), c.movingAfterStop) << c.name;
    }
}

TEST_F(USBScanCommImagingTest, AreaImagesArriveWithoutCopyInPoolSlotsThatComeBack)
{
    m_scanner->SetImageFormat(96, 128, 1);
    CRefPtr<CRecordingListener> listener = new CRecordingListener(5);
    CRefPtr<IRawImageData> image = FirstFrame(listener);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetSize(), 96u * 128u);
    EXPECT_EQ(image->GetPixelDataType(0), 1);
    EXPECT_EQ(image->GetColorEncoding(0), 1);
    EXPECT_EQ(image->GetHeader(0)->GetRowsToSend(0), 96);
    EXPECT_EQ(image->GetHeader(0)->GetColumnsToSend(0), 128);
    const std::uint8_t* samples = image->GetBuffer(0);
    for (std::uint32_t row = 0; row < 96; row += 17)
    {
        for (std::uint32_t column = 0; column < 128; column += 13)
        {
            ASSERT_EQ(samples[row * 128 + column], static_cast<std::uint8_t>(row * 3 + column));
        }
    }
    EXPECT_EQ(listener->Pool(), m_comm->GetMemoryPool());
    m_comm->StopImaging();
    const std::uint32_t held = m_comm->GetMemoryPool()->GetInUseCount();
    EXPECT_GE(held, 2u);
    image = nullptr;
    listener->EmptyList();
    EXPECT_EQ(m_comm->GetMemoryPool()->GetInUseCount(), 1u) << "only the read buffer stays in use";
}

TEST_F(USBScanCommImagingTest, ThePoolHoldsOneMoreSlotThanTheListenerAndAtLeastTwenty)
{
    struct SCase
    {
        std::uint32_t capacity;
        std::uint32_t slots;
    };
    m_comm->GetScannerStatus();
    for (const SCase& c : {SCase{5, 20}, SCase{40, 41}})
    {
        CRefPtr<CRecordingListener> listener = new CRecordingListener(c.capacity);
        m_comm->SetReadInterval(30);
        m_comm->StartImaging(kStartImaging, listener);
        EXPECT_EQ(m_comm->GetMemoryPool()->GetSlotCount(), c.slots) << c.capacity;
        EXPECT_EQ(listener->PollPeriod(), 10u);
        m_comm->StopImaging();
        listener->EmptyList();
    }
}

TEST_F(USBScanCommImagingTest, AFullPoolPausesReadingUntilImagesAreReleased)
{
    m_scanner->SetImageFormat(16, 16, 1);
    CRefPtr<CRecordingListener> listener = new CRecordingListener(5);
    m_comm->StartImaging(kStartImaging, listener);
    // The listener keeps every image: 19 of the 20 slots fill, then reading waits.
    ASSERT_TRUE(
        Eventually([&] { return m_comm->GetMemoryPool()->IsFull() && listener->GetGivenCount() == 19; }));
    const std::uint32_t given = listener->GetGivenCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(listener->GetGivenCount(), given);
    EXPECT_TRUE(m_comm->IsReadThreadRunning());

    listener->EmptyList();
    EXPECT_TRUE(Eventually([&] { return listener->GetGivenCount() > given; }));
}

TEST_F(USBScanCommImagingTest, AFillingListenerSlowsTheReader)
{
    m_scanner->SetImageFormat(16, 16, 1);
    CRefPtr<CRecordingListener> listener = new CRecordingListener(5, 1.0f);
    m_comm->StartImaging(kStartImaging, listener);
    ASSERT_TRUE(listener->GetImage(5000));
    // A full listener holds the reader for 1050 ms after each image.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_LE(listener->GetGivenCount(), 2u);
}

TEST_F(USBScanCommImagingTest, LinearImagesAreCopiedOutOfTheReadBuffer)
{
    m_scanner->SetImageFormat(4, 300, 1);
    m_scanner->SetImageType(ScanlineRecord::kLinearImage);
    CRefPtr<CRecordingListener> listener = new CRecordingListener(5);
    CRefPtr<IRawImageData> image = FirstFrame(listener);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetSize(), 1200u);
    EXPECT_EQ(image->GetColorEncoding(0), 6);
    EXPECT_EQ(image->GetBuffer(0)[301], static_cast<std::uint8_t>(1 * 3 + 1));
    EXPECT_EQ(m_comm->GetMemoryPool()->GetInUseCount(), 1u);
}

TEST_F(USBScanCommImagingTest, FramesOfTheSyntheticScannerArriveUnchanged)
{
    const synthetic::CSyntheticCalibration calibration = synthetic::CSyntheticCalibration::Standard();
    const synthetic::CSyntheticSweep sweep(calibration, synthetic::PlaneSurface(7.0));
    const auto rows = static_cast<std::uint32_t>(calibration.m_width);
    const auto columns = static_cast<std::uint32_t>(calibration.m_height);
    m_scanner->SetImageFormat(rows, columns, 1);
    m_scanner->SetFrameSource(
        [&sweep](std::uint32_t frame, std::uint8_t* samples, std::uint32_t, std::uint32_t, std::uint32_t)
        {
            const std::vector<std::uint8_t> rendered = sweep.RenderSamples(0, 0.01 * frame, frame);
            std::memcpy(samples, rendered.data(), rendered.size());
        });
    CRefPtr<CRecordingListener> listener = new CRecordingListener(5);
    m_comm->StartImaging(kStartImaging, listener);
    for (std::uint32_t frame = 0; frame < 2; ++frame)
    {
        CRefPtr<IRawImageData> image = listener->GetImage(5000);
        ASSERT_TRUE(image);
        const std::vector<std::uint8_t> expected = sweep.RenderSamples(0, 0.01 * frame, frame);
        ASSERT_EQ(image->GetSize(), expected.size());
        EXPECT_EQ(std::memcmp(image->GetBuffer(0), expected.data(), expected.size()), 0) << frame;
    }
    // The reader goes on until the fixture stops it; the sweep does not live that long.
    m_scanner->SetFrameSource(nullptr);
}

struct SFailureCase
{
    const char* name;
    EFault fault;
    std::uint8_t imageType;
    const char* message;
};

class USBScanCommFailureTest : public CScanCommFixture, public ::testing::WithParamInterface<SFailureCase>
{
};

TEST_P(USBScanCommFailureTest, EndsTheReadThreadWithAUsbErrorReport)
{
    const SFailureCase& c = GetParam();
    m_scanner->SetImageType(c.imageType);
    m_scanner->SetImageFormat(64, 64, 1);
    m_scanner->SetFrameInterval(std::chrono::milliseconds(20));
    CRefPtr<CRecordingListener> listener = new CRecordingListener(5);
    m_comm->StartImaging(kStartImaging, listener);
    m_scanner->InjectFault(c.fault);
    SHandledError reported;
    ASSERT_TRUE(m_registry.Errors().WaitForTopic("Scanner.UsbTransferError", reported, 5000));
    EXPECT_EQ(reported.severity, eSeverityExplain);
    EXPECT_EQ(reported.message.rfind("An error occured transfering data from the scanner.", 0), 0u);
    EXPECT_TRUE(ChainHas(reported, c.message)) << reported.chain.back();
    EXPECT_TRUE(Eventually([&] { return !m_comm->IsReadThreadRunning(); }));
    // The thread object stays until the comm is stopped or drained: no second reader starts.
    m_comm->StartReadThread();
    EXPECT_FALSE(m_comm->IsReadThreadRunning());
}

INSTANTIATE_TEST_SUITE_P(
    InjectedFaults, USBScanCommFailureTest,
    ::testing::Values(SFailureCase{"StalledImagePipe", EFault::kStallImagePipe, ScanlineRecord::kAreaImage,
                                   "USB_ERROR_STALL"},
                      SFailureCase{"UnpluggedMidTransfer", EFault::kDetachMidTransfer,
                                   ScanlineRecord::kAreaImage, "USB_ERROR_NO_DEVICE"},
                      SFailureCase{"ShortAreaImage", EFault::kShortImage, ScanlineRecord::kAreaImage,
                                   "for an image record of"},
                      SFailureCase{"ShortLinearImage", EFault::kShortImage, ScanlineRecord::kLinearImage,
                                   "does not fit the"},
                      SFailureCase{"ImageLargerThanARead", EFault::kOversizedImage,
                                   ScanlineRecord::kAreaImage, "Illegal image size requested (3145728MB)"},
                      SFailureCase{"MoreSubFramesThanTheRecordHolds", EFault::kBadSubFrameCount,
                                   ScanlineRecord::kAreaImage, "announces 5 sub-frames"},
                      SFailureCase{"UnknownRecordType", EFault::kBadRecordType, ScanlineRecord::kAreaImage,
                                   "Unrecognized  messageInfo type(5) in incoming scanline header."}),
    [](const ::testing::TestParamInfo<SFailureCase>& info) { return std::string(info.param.name); });

TEST_F(USBScanCommImagingTest, StopImagingGivesUpOnAnImagerThatNeverStops)
{
    m_scanner->InjectFault(EFault::kImagerNeverStops);
    const auto start = Clock::now();
    auto error = Raised([&] { m_comm->StopImaging(); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->GetMessage(), "Sending an IMAGER_STOP command");
    EXPECT_TRUE(ChainHas(error.get(), "The scanner did not stop imaging within 5000 ms."));
    EXPECT_LT(ElapsedMs(start), 8000);
}

TEST_F(USBScanCommImagingTest, TheShutdownDrainReportsATimeOut)
{
    struct SCase
    {
        const char* name;
        bool alwaysPending;
        bool fails;
    };
    for (const SCase& c : {SCase{"drains", false, false}, SCase{"never drains", true, true}})
    {
        m_scanner->ClearFaults();
        m_scanner->SetImageFormat(16, 16, 1);
        CRefPtr<CRecordingListener> listener = new CRecordingListener(5);
        m_comm->StartImaging(kStartImaging, listener);
        ASSERT_TRUE(listener->GetImage(5000)) << c.name;
        if (c.alwaysPending)
        {
            m_scanner->InjectFault(EFault::kDataAlwaysPending);
        }
        // Pending data until the very end of the time-out is a failed drain, not a finished one.
        auto error = Raised([&] { m_comm->StopReadThread(300, true); });
        EXPECT_EQ(static_cast<bool>(error), c.fails) << c.name;
        if (error)
        {
            EXPECT_STREQ(error->GetMessage(), "Stopping the read thread.");
            EXPECT_TRUE(ChainHas(error.get(), "Timed out trying to shutdown"));
        }
        else
        {
            EXPECT_FALSE(m_scanner->IsStatusMonitoring()) << c.name;
        }
        EXPECT_FALSE(m_comm->IsReadThreadRunning()) << c.name;
        EXPECT_FALSE(m_scanner->IsImaging()) << c.name;
        listener->EmptyList();
    }
}

TEST_F(USBScanCommImagingTest, StopEndsAReaderWaitingInsideATransfer)
{
    // No status records and no images: the reader sits in a read that would last a minute.
    m_scanner->SetStatusInterval(std::chrono::hours(1));
    m_comm->StartReadThread();
    ASSERT_TRUE(Eventually([&] { return m_comm->IsReadThreadRunning(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = Clock::now();
    m_comm->Stop(200);
    EXPECT_LT(ElapsedMs(start), 3000);
    EXPECT_FALSE(m_comm->IsReadThreadRunning());
    EXPECT_EQ(m_comm->GetDeviceRecord()->handle, 0u);
}

TEST_F(USBScanCommImagingTest, ADetachedCommStartsNothing)
{
    m_comm->SetAttached(false);
    m_comm->StartReadThread();
    EXPECT_FALSE(m_comm->IsReadThreadRunning());
    EXPECT_FALSE(m_comm->GetMemoryPool());
    EXPECT_TRUE(m_scanner->GetCommandLog().empty());
}

TEST_F(USBScanCommImagingTest, HostileRecordsAreRefusedWithoutReadingPastWhatArrived)
{
    using namespace ScanlineRecord;
    struct SRecord
    {
        const char* name;
        std::uint8_t type;
        std::uint16_t rows;
        std::uint16_t columns;
        std::uint8_t widthCode;
        std::uint32_t length;
        std::size_t sent;
        bool accepted;
    };
    const std::vector<SRecord> records = {
        {"area image that fits", kAreaImage, 10, 10, 1 << 3, 0, 260, true},
        {"area image one byte short", kAreaImage, 10, 10, 1 << 3, 0, 259, false},
        {"two-byte samples count twice", kAreaImage, 10, 10, 2 << 3, 0, 259, false},
        {"full frame of two-byte samples", kAreaImage2, 1536, 2048, 2 << 3, 0, kSlotSize, false},
        {"largest rows and columns", kAreaImage, 0xFFFF, 0xFFFF, 1 << 3, 0, kSlotSize, false},
        {"header cut short", kAreaImage, 1, 1, 1 << 3, 0, 100, false},
        {"linear image that fits", kLinearImage, 2, 50, 1 << 3, 260, 260, true},
        {"linear length below the header", kLinearImage, 0, 0, 1 << 3, 100, 260, false},
        {"linear samples past its length", kLinearImage, 2, 50, 1 << 3, 200, 260, false},
        {"linear length past what arrived", kLinearImage, 2, 50, 1 << 3, 4000, 260, false},
        {"linear length of four gigabytes", kLinearImage, 2, 50, 1 << 3, 0xFFFFFFFF, 260, false},
    };
    m_scanner->SetStatusInterval(std::chrono::hours(1));
    m_comm->CreateReadBuffer();
    for (const SRecord& r : records)
    {
        std::vector<std::uint8_t> record(std::max<std::size_t>(r.sent, kHeaderSize), 0x77);
        std::fill(record.begin(), record.begin() + kHeaderSize, 0);
        record[kInfoTypeOffset] = r.type;
        WriteU16(record.data(), kRowsOffset, r.rows);
        WriteU16(record.data(), kColumnsOffset, r.columns);
        WriteU16(record.data(), kSubFrameCountOffset, 1);
        record[kSampleWidthOffset] = r.widthCode;
        WriteU32(record.data(), kLengthOffset, r.length);
        record.resize(r.sent);
        m_scanner->QueueRawRecord(record);
        m_comm->ReadScanline();
        CRefPtr<IRawImageData> image;
        auto error = Raised(
            [&] { image = r.type == kLinearImage ? m_comm->BuildLinearImage() : m_comm->BuildImage(); });
        EXPECT_EQ(!error, r.accepted) << r.name << (error ? ": " + MessageChain(error.get()).back() : "");
        if (image)
        {
            EXPECT_LE(image->GetSize() + kHeaderSize, r.sent) << r.name;
            EXPECT_EQ(image->GetBuffer(0)[0], 0x77) << r.name;
        }
    }
}

TEST_F(USBScanCommImagingTest, AFailedImagingStartLeavesReadingRunning)
{
    // The start command's reply is lost to a stalled pipe.
    m_scanner->RegisterCommand(DeviceCommand::kStartImaging, true,
                               [](CScannerSimulator& scanner, const DeviceCommand&, DeviceCommand&)
                               { scanner.InjectFault(EFault::kStallCommandPipe); });
    CRefPtr<CRecordingListener> listener = new CRecordingListener(5);
    auto error = Raised([&] { m_comm->StartImaging(kStartImaging, listener); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->GetMessage(), "Starting the scanner imaging pipeline");
    m_comm->ResetPipe(CUSBScanComm::kCommandPipe);
    // Reading is not left paused: status records still come.
    m_comm->ClearScannerStatus();
    const auto start = Clock::now();
    EXPECT_TRUE(m_comm->GetScannerStatus());
    EXPECT_LT(ElapsedMs(start), 2000);
}
