#include "device/USBScanComm.h"

#include "device/IDevice.h"
#include "device/ScanlineRecord.h"
#include "device/USBDeviceServices.h"
#include "device/USBInterface.h"
#include "device/ZoranUSB2ScanlineHeader.h"
#include "framework/scan_framework/common/RawImageData.h"
#include "framework/ui_framework/StopWatch.h"
#include "shared/platform/PlatformFactory.h"
#include "shared/system/DebugOutput.h"
#include "shared/system/IDebugOutput.h"
#include "shared/system/LocalLock.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/ValidatePointer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace
{
constexpr const char* kFile = "USBScanComm";
constexpr std::uint32_t kCommandTimeoutMs = 10000;
constexpr std::uint32_t kDataTimeoutMs = 20000;
constexpr std::uint32_t kImageReadTimeoutMs = 60000;
constexpr std::int32_t kHeaderWaitMs = 20000;
constexpr std::int32_t kIdleWaitMs = 10;
constexpr std::int32_t kImagerStopPollMs = 50;
constexpr std::int32_t kDrainStepMs = 100;
constexpr std::int32_t kReadThreadErrorStopMs = 5000;
// Layout code of a linear image.
constexpr std::int32_t kLinearLayout = 6;

// The comm whose read thread runs on this thread, so that a stop from inside it never waits for
// itself.
thread_local const CUSBScanComm* t_readingComm = nullptr;

std::uint32_t TickCount()
{
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

[[noreturn]] void Wrap(int line, const char* context)
{
    throw WrapCurrentError<CUSBScanCommError>(kFile, line, context, EComText::Append, EUnknownText::Short);
}

template <class... Args> [[noreturn]] void Fail(int line, const char* format, Args... args)
{
    throw NewError<CUSBScanCommError>(nullptr, kFile, line, format, args...);
}

[[noreturn]] void FailText(int line, const char* text)
{
    throw NewError<CUSBScanCommError>(nullptr, kFile, line, "%s", text);
}

// Releases the paused flag however StartImaging ends.
class CPauseReading
{
public:
    explicit CPauseReading(std::atomic<bool>& flag) : m_flag(flag) { m_flag = true; }
    ~CPauseReading() { m_flag = false; }
    CPauseReading(const CPauseReading&) = delete;
    CPauseReading& operator=(const CPauseReading&) = delete;

private:
    std::atomic<bool>& m_flag;
};
} // namespace

CUSBScanComm::CUSBScanComm(CUSBInterface* usbInterface, std::unique_ptr<SUsbDeviceRecord> deviceRecord)
    : m_usbInterface(usbInterface), m_deviceRecord(std::move(deviceRecord)), m_startTick(TickCount()),
      m_services(std::make_unique<CUSBDeviceServices>(*this))
{
    CRefPtr<IPlatformFactory> factory = CPlatformFactory::GetCurrentOrSingleton();
    VALIDATE_POINTER_VX_v2(factory.Get(), 1);
    m_commandLock = factory->CreateInfiniteLock();
    m_scanlineLock = factory->CreateInfiniteLock();
    m_statusLock = factory->CreateInfiniteLock();
    m_readStop = factory->CreateEvent();
    m_logStop = factory->CreateEvent();
    m_headerTrigger = factory->CreateEvent();
    VALIDATE_POINTER_VX_v2(m_commandLock.get(), 1);
    VALIDATE_POINTER_VX_v2(m_scanlineLock.get(), 1);
    VALIDATE_POINTER_VX_v2(m_statusLock.get(), 1);
    VALIDATE_POINTER_VX_v2(m_readStop.get(), 1);
    VALIDATE_POINTER_VX_v2(m_logStop.get(), 1);
    VALIDATE_POINTER_VX_v2(m_headerTrigger.get(), 1);
    m_readStop->Reset();
    m_logStop->Reset();
    m_headerTrigger->Reset();
}

CUSBScanComm::~CUSBScanComm()
{
    try
    {
        StopReadThread(10000, true);
    }
    catch (...)
    {
        CError::HandleAndDelete(
            WrapCurrentError<CUSBScanCommError>(kFile, __LINE__, "Error destructing a CUSBScanComm",
                                                EComText::AppendAfterTwoBlanks, EUnknownText::Short),
            eSeveritySilent, "Internal.Error");
    }
    m_usbInterface = nullptr;
    m_imageListener = nullptr;
    {
        CLocalLock lock(m_statusLock.get());
        m_lastHeader = nullptr;
    }
    if (m_memoryPool && m_rawBuffer)
    {
        try
        {
            m_memoryPool->Free(m_slotIndex);
        }
        catch (...)
        {
            DiscardCurrentError();
        }
    }
    m_memoryPool = nullptr;
    m_device = nullptr;
}

std::uint32_t CUSBScanComm::MsSinceStart() const
{
    return TickCount() - m_startTick;
}

UsbHandle CUSBScanComm::CheckedHandle(const char* handleMessage, const char* interfaceMessage)
{
    UsbHandle handle = 0;
    {
        std::lock_guard<std::mutex> guard(m_recordGuard);
        handle = m_deviceRecord ? m_deviceRecord->handle : 0;
    }
    CheckPointerWithMessage(handle ? this : nullptr, handleMessage, kFile, __LINE__);
    CheckPointerWithMessage(m_usbInterface, interfaceMessage, kFile, __LINE__);
    return handle;
}

void CUSBScanComm::WriteCommand(const DeviceCommand& command, UsbHandle handle)
{
    std::uint32_t transferred = 0;
    m_usbInterface->BulkWrite(handle, kCommandPipe, command.Data(), DeviceCommand::kSize, transferred,
                              kCommandTimeoutMs);
    if (transferred < DeviceCommand::kSize)
    {
        Fail(__LINE__, "Error sending a command to the device(%u of %u bytes transferred).", transferred,
             static_cast<std::uint32_t>(DeviceCommand::kSize));
    }
}

void CUSBScanComm::ReadReply(UsbHandle handle, DeviceCommand& response, std::uint32_t timeoutMs)
{
    response.SetU8(DeviceCommand::kTypeOffset, DeviceCommand::kPlaceholderType);
    for (std::uint32_t placeholders = 0;; ++placeholders)
    {
        if (placeholders > kMaxPlaceholders)
        {
            Fail(__LINE__, "The device sent %u placeholder replies and no answer.", kMaxPlaceholders);
        }
        std::uint32_t transferred = 0;
        m_usbInterface->BulkRead(handle, kCommandPipe, response.Data(), DeviceCommand::kSize, transferred,
                                 timeoutMs);
        if (transferred < DeviceCommand::kSize)
        {
            Fail(__LINE__, "Error recieving a response from the device(%u of %u bytes recieved).",
                 transferred, static_cast<std::uint32_t>(DeviceCommand::kSize));
        }
        if (response.Type() != DeviceCommand::kPlaceholderType)
        {
            return;
        }
    }
}

void CUSBScanComm::CheckBulkCommand(const DeviceCommand& command, bool read, const char* function)
{
    if (command.Type() != DeviceCommand::kBulkTransfer)
    {
        Fail(__LINE__,
             "An invalid command was sent to CUSBScanComm::%s(). \t\t\tOnly commands of type "
             "'CMD_BULK_TRANSFER' "
             "should be passed to this function.",
             function);
    }
    // Any nonzero operation is a write.
    if ((command.U8(DeviceCommand::kBulkOperationOffset) == DeviceCommand::kBulkRead) != read)
    {
        Fail(__LINE__,
             "An invalid command parameter was sent to CUSBScanComm::%s(). \t\t\tOnly commands with "
             "'bulkTransfer.operation' set to %s should be passed to this function.",
             function, read ? "0(Read mode)" : "1(Write mode)");
    }
}

void CUSBScanComm::Command(const DeviceCommand& command)
{
    try
    {
        CLocalLock lock(m_commandLock.get());
        CheckPointerWithMessage(m_deviceRecord.get(),
                                "ScanComm is attempting to send a command but the device context is NULL.",
                                kFile, __LINE__);
        const UsbHandle handle =
            CheckedHandle("ScanComm is attempting to send a command but the device handle is NULL.",
                          "ScanComm is attempting to send a command but the USB interface is NULL");
        WriteCommand(command, handle);
    }
    catch (...)
    {
        Wrap(__LINE__, "Executing CUSBScanComm::Command()");
    }
}

void CUSBScanComm::CommandResponse(const DeviceCommand& command, DeviceCommand& response)
{
    try
    {
        CLocalLock lock(m_commandLock.get());
        const UsbHandle handle =
            CheckedHandle("ScanComm is attempting a command/response sequence but the device handle is NULL.",
                          "ScanComm is attempting a command/response sequence but the USB interface is NULL");
        WriteCommand(command, handle);
        ReadReply(handle, response, kCommandTimeoutMs);
    }
    catch (...)
    {
        Wrap(__LINE__, "Executing CUSBScanComm::CommandResponse()");
    }
}

std::unique_ptr<std::uint8_t[]> CUSBScanComm::RetrieveData(const DeviceCommand* command,
                                                           DeviceCommand* response)
{
    try
    {
        CLocalLock lock(m_commandLock.get());
        const UsbHandle handle =
            CheckedHandle("ScanComm is attempting to retrieve data but the device handle is NULL.",
                          "ScanComm is attempting to retrieve data but the USB interface is NULL");
        CheckPointerWithMessage(command, "A NULL command buffer was passed to CUSBScanComm::RetrieveData()",
                                kFile, __LINE__);
        CheckPointerWithMessage(response, "A NULL response buffer was passed to CUSBScanComm::RetrieveData()",
                                kFile, __LINE__);
        CheckBulkCommand(*command, true, "RetrieveData");
        CommandResponse(*command, *response);
        const std::uint32_t length = response->U32(DeviceCommand::kBulkLengthOffset);
        if (length == 0)
        {
            return nullptr;
        }
        // The length comes from the device: never more than was asked for (when a length was asked),
        // nor more than any of its memory areas holds, before anything is allocated for it.
        const std::uint32_t asked = command->U32(DeviceCommand::kBulkLengthOffset);
        if (length > kMaxBulkRead || (asked != 0 && length > asked))
        {
            Fail(__LINE__, "The device announced a bulk transfer of %u bytes (%u asked, at most %u).", length,
                 asked, kMaxBulkRead);
        }
        std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[length]());
        if (response->U8(DeviceCommand::kBulkViaPipeOffset) != 0)
        {
            std::uint32_t transferred = 0;
            CStopWatch watch;
            m_usbInterface->BulkRead(handle, kCommandPipe, data.get(), length, transferred, kDataTimeoutMs);
            if (transferred < length)
            {
                Fail(__LINE__, "Error recieving a bulk transfer from the device(%u of %u bytes recieved).",
                     transferred, length);
            }
        }
        else
        {
            std::memcpy(data.get(), response->Data() + DeviceCommand::kBulkDataOffset,
                        std::min<std::size_t>(length, DeviceCommand::kBulkInlineMax));
        }
        return data;
    }
    catch (...)
    {
        Wrap(__LINE__, "Executing CUSBScanComm::RetrieveData()");
    }
}

void CUSBScanComm::SendData(DeviceCommand* command, DeviceCommand* response, const std::uint8_t* data)
{
    try
    {
        CLocalLock lock(m_commandLock.get());
        const UsbHandle handle =
            CheckedHandle("ScanComm is attempting to send data but the device handle is NULL.",
                          "ScanComm is attempting to send data but the USB interface is NULL");
        CheckPointerWithMessage(command, "A NULL command buffer was passed to CUSBScanComm::SendData()",
                                kFile, __LINE__);
        CheckBulkCommand(*command, false, "SendData");
        CheckPointerWithMessage(response, "A NULL response buffer was passed to CUSBScanComm::SendData()",
                                kFile, __LINE__);
        const std::uint32_t length = command->U32(DeviceCommand::kBulkLengthOffset);
        CheckPointerWithMessage(length == 0 || data ? this : nullptr,
                                "A NULL data buffer was passed to CUSBScanComm::SendData()", kFile, __LINE__);
        const bool viaPipe = command->U8(DeviceCommand::kBulkViaPipeOffset) != 0;
        if (viaPipe)
        {
            command->SetU32(DeviceCommand::kBulkChecksumOffset, BulkChecksum(data, length));
        }
        else
        {
            std::memcpy(command->Data() + DeviceCommand::kBulkDataOffset, data,
                        std::min<std::size_t>(length, DeviceCommand::kBulkInlineMax));
        }
        Command(*command);
        if (viaPipe)
        {
            std::uint32_t transferred = 0;
            CStopWatch watch;
            m_usbInterface->BulkWrite(handle, kCommandPipe, data, length, transferred, kDataTimeoutMs);
            if (transferred < length)
            {
                Fail(__LINE__, "Error sending a bulk transfer from the device(%u of %u bytes sent).",
                     transferred, length);
            }
        }
        ReadReply(handle, *response, kDataTimeoutMs);
    }
    catch (...)
    {
        Wrap(__LINE__, "Executing CUSBScanComm::SendData()");
    }
}

void CUSBScanComm::ResetPipe(std::uint8_t pipe)
{
    try
    {
        CLocalLock lock(m_commandLock.get());
        const UsbHandle handle =
            CheckedHandle("ScanComm is attempting a reset but the device handle is NULL.",
                          "ScanComm is attempting a reset but the USB interface is NULL");
        m_usbInterface->ResetPipe(handle, pipe);
    }
    catch (...)
    {
        Wrap(__LINE__, "Error reseting pipe.");
    }
}

void CUSBScanComm::SetDeviceRecord(const SUsbDeviceRecord& record)
{
    std::lock_guard<std::mutex> guard(m_recordGuard);
    if (!m_deviceRecord)
    {
        m_deviceRecord = std::make_unique<SUsbDeviceRecord>();
    }
    *m_deviceRecord = record;
}

CRefPtr<IDevice> CUSBScanComm::GetDevice()
{
    std::lock_guard<std::recursive_mutex> guard(m_memberGuard);
    return m_device;
}

void CUSBScanComm::SetDevice(const CRefPtr<IDevice>& device)
{
    std::lock_guard<std::recursive_mutex> guard(m_memberGuard);
    m_device = device;
}

void CUSBScanComm::SetReadSize(std::uint32_t bytes)
{
    // A read lands in one pool slot and must never run past it.
    if (bytes > kReadSize)
    {
        Fail(__LINE__, "A read size of %u bytes exceeds the read buffer of %u bytes.", bytes, kReadSize);
    }
    m_readSize = bytes;
}

void CUSBScanComm::SetStatusListener(const CRefPtr<IScanCommStatusListener>& listener)
{
    std::lock_guard<std::recursive_mutex> guard(m_memberGuard);
    m_statusListener = listener;
}

CRefPtr<CMemoryPool> CUSBScanComm::GetMemoryPool()
{
    std::lock_guard<std::recursive_mutex> guard(m_memberGuard);
    return m_memoryPool;
}

bool CUSBScanComm::IsReadThreadRunning()
{
    std::lock_guard<std::recursive_mutex> guard(m_memberGuard);
    return m_readThread && m_readThread->IsRunning();
}

// ---- The image pipe ----

void CUSBScanComm::TakeRawBuffer()
{
    std::uint32_t index = 0;
    m_rawBuffer = m_memoryPool->Allocate(index);
    m_slotIndex = index;
    if (!m_rawBuffer)
    {
        ThrowIfNull(nullptr);
    }
}

void CUSBScanComm::StartReadThread()
{
    try
    {
        if (!m_attached)
        {
            return;
        }
        if (!m_statusMonitoring)
        {
            StartStatusMonitoring();
        }
        std::lock_guard<std::recursive_mutex> guard(m_memberGuard);
        if (m_readThread)
        {
            return;
        }
        CreateReadBuffer();
        CRefPtr<IPlatformThread> thread = CPlatformFactory::GetCurrentOrSingleton()->CreateThread();
        VALIDATE_POINTER_VX_v2(thread.Get(), 1);
        thread->SetName("ScanCommRead");
        // Reset before the start, so that a stop asked for at once is never lost.
        m_readStop->Reset();
        // The thread owns this reference until it ends.
        AddRef();
        try
        {
            thread->Start(&CUSBScanComm::ReadThreadProc, this);
        }
        catch (...)
        {
            Release();
            throw;
        }
        static_cast<void>(thread->SetPriority(1));
        m_readThread = thread;
    }
    catch (...)
    {
        Wrap(__LINE__, "Executing CUSBScanComm::StartReadThread()");
    }
}

void CUSBScanComm::CreateReadBuffer()
{
    std::lock_guard<std::recursive_mutex> guard(m_memberGuard);
    if (!m_memoryPool)
    {
        m_memoryPool = new CMemoryPool(static_cast<std::uint32_t>(m_poolSlots), kReadSize);
        std::uint32_t index = 0;
        m_rawBuffer = m_memoryPool->Allocate(index);
        m_slotIndex = index;
    }
    if (!m_rawBuffer)
    {
        FailText(__LINE__, "Error allocating the ScanComm raw data buffer.");
    }
}

std::uint32_t CUSBScanComm::ReadThreadProc(void* argument)
{
    CRefPtr<CUSBScanComm> comm(static_cast<CUSBScanComm*>(argument));
    t_readingComm = comm.Get();
    try
    {
        comm->ReadDataThread();
    }
    catch (...)
    {
        CError* error =
            WrapCurrentError<CUSBScanCommError>(kFile, __LINE__,
                                                "An error occured transfering data from the scanner.  This "
                                                "usually indates a USB error.  Possibly the "
                                                "scanner was unplugged during use?",
                                                EComText::AppendAfterTwoBlanks, EUnknownText::Short);
        CError::HandleAndDelete(error, eSeverityExplain, "Scanner.UsbTransferError");
    }
    t_readingComm = nullptr;
    return 0;
}

bool CUSBScanComm::WaitForStop(std::int32_t ms)
{
    return m_readStop->Wait(std::max<std::int32_t>(ms, 0));
}

void CUSBScanComm::ReadDataThread()
{
    try
    {
        CheckPointerWithMessage(m_usbInterface, "NULL pointer in VALIDATE_POINTER_VX", kFile, __LINE__);
        m_lastReadTick = TickCount();
        float fillRatio = 0.0f;
        for (;;)
        {
            CRefPtr<CMemoryPool> pool = GetMemoryPool();
            if (m_readingPaused || !pool || pool->IsFull())
            {
                if (WaitForStop(kIdleWaitMs))
                {
                    return;
                }
            }
            else
            {
                const std::uint32_t now = TickCount();
                const std::uint32_t due = m_lastReadTick + m_minReadInterval;
                if (now >= m_lastReadTick && now < due &&
                    WaitForStop(static_cast<std::int32_t>((due - now) / 2 + 1)))
                {
                    return;
                }
                m_lastReadTick = TickCount();
                ReadScanline();
                CRefPtr<IScanlineHeader> header = FrameRecord();
                const std::uint8_t* record = m_rawBuffer;
                const bool imaging = (record[ScanlineRecord::kFlagsOffset] & 1) != 0;
                CRefPtr<IImageDataListener> listener;
                CRefPtr<IScanCommStatusListener> statusListener;
                {
                    std::lock_guard<std::recursive_mutex> guard(m_memberGuard);
                    listener = m_imageListener;
                    statusListener = m_statusListener;
                }
                if (imaging != m_imagingBit)
                {
                    m_imagingBit = imaging;
                    if (listener)
                    {
                        listener->SetProducerActive(imaging);
                    }
                }
                const std::uint8_t type = record[ScanlineRecord::kInfoTypeOffset];
                switch (type)
                {
                case ScanlineRecord::kStatus:
                    break;
                case ScanlineRecord::kLinearImage:
                    if (listener)
                    {
                        static_cast<void>(listener->GiveImage(BuildLinearImage()));
                    }
                    break;
                case ScanlineRecord::kAreaImage:
                case ScanlineRecord::kAreaImage2:
                    if (listener)
                    {
                        fillRatio = listener->GiveImage(BuildImage());
                    }
                    // Slows the reader before the listener overflows; a stop ends the pause.
                    if (fillRatio > 0.5f)
                    {
                        const auto pause = static_cast<std::int32_t>(50.0 + (fillRatio - 0.5) * 2000.0);
                        if (WaitForStop(pause))
                        {
                            return;
                        }
                    }
                    break;
                default:
                    Fail(__LINE__, "Unrecognized  messageInfo type(%d) in incoming scanline header.", type);
                }
                {
                    CLocalLock lock(m_statusLock.get());
                    m_lastHeader = header;
                }
                m_headerTrigger->Set();
                if (statusListener)
                {
                    try
                    {
                        statusListener->OnStatusChange(header);
                    }
                    catch (...)
                    {
                        CError::LogAndDelete(WrapCurrentError<CUSBScanCommError>(
                            kFile, __LINE__, "The status listener failed on a new header", EComText::Append,
                            EUnknownText::Short));
                    }
                }
            }
            if (WaitForStop(kIdleWaitMs))
            {
                return;
            }
        }
    }
    catch (...)
    {
        CError* error = nullptr;
        try
        {
            throw;
        }
        catch (CError* cause)
        {
            error = new CUSBScanCommError(cause, "Error in ReadData thread.");
        }
        catch (...)
        {
            error = new CUSBScanCommError(nullptr, "Generic error in ReadData thread.");
        }
        error->SetFile(kFile);
        error->SetLine(__LINE__);
        try
        {
            StopReadThread(kReadThreadErrorStopMs, false);
        }
        catch (...)
        {
            DiscardCurrentError();
        }
        throw error;
    }
}

void CUSBScanComm::ReadScanline()
{
    try
    {
        CLocalLock lock(m_scanlineLock.get());
        ThrowIfNull(m_rawBuffer);
        // Never more than one slot, whatever the read size says.
        const std::uint32_t size = std::min<std::uint32_t>(m_readSize, kReadSize);
        if (size == 0)
        {
            return;
        }
        UsbHandle handle = 0;
        {
            std::lock_guard<std::mutex> guard(m_recordGuard);
            handle = m_deviceRecord ? m_deviceRecord->handle : 0;
        }
        std::uint32_t transferred = 0;
        CStopWatch watch;
        try
        {
            m_usbInterface->BulkRead(handle, kImagePipe, m_rawBuffer, size, transferred, kImageReadTimeoutMs);
        }
        catch (...)
        {
            m_transferred = transferred;
            throw;
        }
        m_transferred = transferred;
    }
    catch (...)
    {
        Wrap(__LINE__, "Reading a scanline from the device");
    }
}

CRefPtr<IScanlineHeader> CUSBScanComm::FrameRecord()
{
    ThrowIfNull(m_rawBuffer);
    // The record describes itself, but only the bytes that arrived are its own.
    if (m_transferred < ScanlineRecord::kHeaderSize)
    {
        Fail(__LINE__, "The scanner sent a record of %u bytes, shorter than its %u-byte header.",
             m_transferred, static_cast<std::uint32_t>(ScanlineRecord::kHeaderSize));
    }
    const std::uint32_t count = ScanlineRecord::ReadU16(m_rawBuffer, ScanlineRecord::kSubFrameCountOffset);
    if (std::uint64_t{count} * ScanlineRecord::kHeaderSize > m_transferred)
    {
        Fail(__LINE__, "The scanner's header announces %u sub-frames, more than the %u bytes received hold.",
             count, m_transferred);
    }
    CRefPtr<CZoranUSB2ScanlineHeader> header = new CZoranUSB2ScanlineHeader();
    header->Populate(m_rawBuffer, ScanlineRecord::kHeaderSize);
    return header;
}

CRefPtr<IRawImageData> CUSBScanComm::BuildImage()
{
    try
    {
        ThrowIfNull(m_rawBuffer);
        const std::uint8_t* record = m_rawBuffer;
        const std::uint32_t width = ScanlineRecord::SampleWidth(record);
        const std::int32_t layout = record[ScanlineRecord::kLayoutOffset] != 0 ? 0 : m_colorLayout.load();
        CRefPtr<IScanlineHeader> header = FrameRecord();
        const std::uint64_t samples =
            std::uint64_t{ScanlineRecord::ReadU16(record, ScanlineRecord::kRowsOffset)} *
            ScanlineRecord::ReadU16(record, ScanlineRecord::kColumnsOffset);
        const std::uint64_t bytes = samples * width;
        // The samples lie behind the header in the same slot: they may not run past it.
        if (samples > kReadSize || ScanlineRecord::kHeaderSize + bytes > kReadSize)
        {
            Fail(__LINE__, "Illegal image size requested (%lluMB) in CUSBScanComm::BuildImage()",
                 static_cast<unsigned long long>(samples));
        }
        if (ScanlineRecord::kHeaderSize + bytes > m_transferred)
        {
            Fail(__LINE__, "The scanner sent %u bytes for an image record of %llu bytes.", m_transferred,
                 static_cast<unsigned long long>(ScanlineRecord::kHeaderSize + bytes));
        }
        CRefPtr<IBufferLender> lender(m_memoryPool);
        CRefPtr<IRawImageData> image = new CRawImageData(
            m_rawBuffer + ScanlineRecord::kHeaderSize, header, static_cast<std::uint32_t>(bytes),
            static_cast<std::int32_t>(width), layout, lender, m_slotIndex);
        m_rawBuffer = nullptr;
        TakeRawBuffer();
        return image;
    }
    catch (...)
    {
        Wrap(__LINE__, "Executing CUSBScanComm::BuildImage()");
    }
}

CRefPtr<IRawImageData> CUSBScanComm::BuildLinearImage()
{
    try
    {
        ThrowIfNull(m_rawBuffer);
        const std::uint8_t* record = m_rawBuffer;
        CRefPtr<IScanlineHeader> header = FrameRecord();
        const std::uint32_t length = ScanlineRecord::ReadU32(record, ScanlineRecord::kLengthOffset);
        const std::uint32_t width = record[ScanlineRecord::kSampleWidthOffset] >> 3;
        const std::uint64_t rows = ScanlineRecord::ReadU16(record, ScanlineRecord::kRowsOffset);
        const std::uint64_t columns = ScanlineRecord::ReadU16(record, ScanlineRecord::kColumnsOffset);
        const std::uint64_t bytes = rows * columns * width;
        // The copy stays inside both the record that arrived and the array the header's length asks for.
        if (length < ScanlineRecord::kHeaderSize || bytes > length - ScanlineRecord::kHeaderSize ||
            length > m_transferred)
        {
            Fail(__LINE__,
                 "The scanner's linear image record (length %u, %llu sample bytes) does not fit the %u bytes "
                 "received.",
                 length, static_cast<unsigned long long>(bytes), m_transferred);
        }
        const std::uint32_t size = length - static_cast<std::uint32_t>(ScanlineRecord::kHeaderSize);
        std::unique_ptr<std::uint8_t[]> samples(new std::uint8_t[size == 0 ? 1 : size]());
        std::memcpy(samples.get(), record + ScanlineRecord::kHeaderSize, static_cast<std::size_t>(bytes));
        CRefPtr<CRawImageData> image = new CRawImageData();
        image->SetBuffer(std::move(samples), size);
        image->SetSize(static_cast<std::uint32_t>(bytes));
        image->SetHeader(header);
        image->SetPixelDataType(1);
        image->SetFrameFormat(kLinearLayout, 0, 0);
        return CRefPtr<IRawImageData>(image);
    }
    catch (...)
    {
        Wrap(__LINE__, "Executing CUSBScanComm::BuildLinearImage()");
    }
}

CRefPtr<IScanlineHeader> CUSBScanComm::GetScannerStatus()
{
    try
    {
        StartReadThread();
        if (!m_headerTrigger->Wait(kHeaderWaitMs))
        {
            CError::HandleAndDelete(
                NewError<CUSBScanCommError>(nullptr, kFile, __LINE__, "%s",
                                            "Time out waiting for read header trigger to be set"),
                eSeveritySilent, "USBScanComm");
        }
        CLocalLock lock(m_statusLock.get());
        if (CRefPtr<IDebugOutput> output = SystemGetDebugOutput())
        {
            output->RecordComment("CUSBScanComm", "ReadDataThread started, getting a header right away:%p",
                                  static_cast<const void*>(m_lastHeader.Get()));
        }
        if (!m_lastHeader)
        {
            CError::HandleAndDelete(
                NewError<CUSBScanCommError>(nullptr, kFile, __LINE__, "%s", "returning NULL for last header"),
                eSeveritySilent, "USBScanComm");
        }
        return m_lastHeader;
    }
    catch (...)
    {
        Wrap(__LINE__, "Executing CUSBScanComm::GetScannerStatus()");
    }
}

void CUSBScanComm::ClearScannerStatus()
{
    try
    {
        {
            CLocalLock lock(m_statusLock.get());
            m_lastHeader = nullptr;
        }
        m_headerTrigger->Reset();
    }
    catch (...)
    {
        Wrap(__LINE__, "Executing CUSBScanComm::GetScannerStatus()");
    }
}

void CUSBScanComm::StartStatusMonitoring()
{
    try
    {
        m_statusMonitoring = true;
        DeviceCommand command = DeviceCommand::Make(DeviceCommand::kStatusMonitoring);
        command.SetU8(DeviceCommand::kMonitoringOffset, DeviceCommand::kMonitoringOn);
        DeviceCommand reply;
        CommandResponse(command, reply);
    }
    catch (...)
    {
        // A monitoring request that failed is asked for again by the next start.
        m_statusMonitoring = false;
        Wrap(__LINE__, "Executing CUSBScanComm::StartStatusMonitoring()");
    }
}

void CUSBScanComm::StartImaging(const DeviceCommand& command, const CRefPtr<IImageDataListener>& listener)
{
    try
    {
        CheckedHandle("ScanComm is attempting to start imaging but the device handle is NULL.",
                      "ScanComm is attempting to start imaging but the USB interface is NULL");
        StopImaging();
        CPauseReading pause(m_readingPaused);
        {
            std::lock_guard<std::recursive_mutex> guard(m_memberGuard);
            m_imageListener = listener;
        }
        if (listener)
        {
            listener->EmptyList();
            listener->SetProducerActive(true);
            listener->SetPollPeriod(m_minReadInterval / 3);
            const std::uint64_t wanted = std::uint64_t{listener->GetMaxImages()} + 1;
            const auto slots = static_cast<std::int32_t>(
                std::min<std::uint64_t>(std::max<std::uint64_t>(wanted, kDefaultPoolSlots), 0x7FFFFFFF));
            std::lock_guard<std::recursive_mutex> guard(m_memberGuard);
            m_poolSlots = slots;
            if (m_memoryPool)
            {
                m_memoryPool->Resize(static_cast<std::uint32_t>(slots));
                listener->SetMemoryPool(m_memoryPool);
            }
        }
        SetReadSize(kReadSize);
        StartReadThread();
        // The first start makes the pool only now; the listener needs it to free idle buffers.
        if (CRefPtr<CMemoryPool> pool = GetMemoryPool(); pool && listener)
        {
            listener->SetMemoryPool(pool);
        }
        DeviceCommand reply;
        CommandResponse(command, reply);
    }
    catch (...)
    {
        Wrap(__LINE__, "Starting the scanner imaging pipeline");
    }
}

void CUSBScanComm::StopImaging()
{
    try
    {
        CheckedHandle("ScanComm is attempting to stop imaging but the device handle is NULL.",
                      "ScanComm is attempting to stop imaging but the USB interface is NULL");
        Command(DeviceCommand::Make(DeviceCommand::kImagerStop));
        const DeviceCommand query = DeviceCommand::Make(DeviceCommand::kStatusQuery);
        DeviceCommand reply;
        for (std::uint32_t poll = 0;; ++poll)
        {
            if (poll == kMaxImagerStopPolls)
            {
                Fail(__LINE__, "The scanner did not stop imaging within %d ms.",
                     static_cast<std::int32_t>(kMaxImagerStopPolls) * kImagerStopPollMs);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kImagerStopPollMs));
            CommandResponse(query, reply);
            if ((reply.U8(DeviceCommand::kImagerBusyOffset) & 0x03) == 0)
            {
                break;
            }
        }
        if (CRefPtr<CMemoryPool> pool = GetMemoryPool())
        {
            pool->ReleaseFreeBuffers();
        }
    }
    catch (...)
    {
        Wrap(__LINE__, "Sending an IMAGER_STOP command");
    }
}

bool CUSBScanComm::EndThread(CRefPtr<IPlatformThread>& thread, std::int32_t waitMs, std::uint8_t pipe)
{
    CRefPtr<IPlatformThread> held;
    {
        std::lock_guard<std::recursive_mutex> guard(m_memberGuard);
        held = thread;
    }
    if (!held)
    {
        return true;
    }
    // The read thread stopping itself after an error cannot wait for its own end.
    const bool self = t_readingComm == this && pipe == kImagePipe;
    bool ended = self || held->Wait(std::max<std::int32_t>(waitMs, 0));
    if (!ended)
    {
        // A thread inside a transfer hears no event: end the transfer, then ask the thread to stop.
        UsbHandle handle = 0;
        {
            std::lock_guard<std::mutex> guard(m_recordGuard);
            handle = m_deviceRecord ? m_deviceRecord->handle : 0;
        }
        if (m_usbInterface && handle)
        {
            m_usbInterface->CancelTransfers(handle, pipe);
        }
        ended = held->Terminate(std::max<std::int32_t>(waitMs, PLATFORM_TERMINATE_WAIT_MS));
    }
    if (ended && !self)
    {
        std::lock_guard<std::recursive_mutex> guard(m_memberGuard);
        if (thread == held)
        {
            thread = nullptr;
        }
    }
    return ended;
}

void CUSBScanComm::DrainImagePipe(std::int32_t timeoutMs)
{
    Command(DeviceCommand::Make(DeviceCommand::kImagerStop));
    DeviceCommand request = DeviceCommand::Make(DeviceCommand::kStatusMonitoring);
    request.SetU8(DeviceCommand::kMonitoringOffset, 0);
    std::unique_ptr<std::uint8_t[]> drain;
    bool drained = false;
    for (std::int32_t elapsed = 0; elapsed < timeoutMs; elapsed += kDrainStepMs)
    {
        DeviceCommand reply;
        CommandResponse(request, reply);
        if (reply.U8(DeviceCommand::kMonitoringOffset) == 0)
        {
            m_statusMonitoring = false;
            drained = true;
            break;
        }
        const std::uint32_t size = std::min<std::uint32_t>(m_readSize, kReadSize);
        if (!drain)
        {
            drain.reset(new (std::nothrow) std::uint8_t[std::max<std::uint32_t>(size, 1)]);
            ThrowIfNull(drain.get());
        }
        {
            CLocalLock lock(m_scanlineLock.get());
            UsbHandle handle = 0;
            {
                std::lock_guard<std::mutex> guard(m_recordGuard);
                handle = m_deviceRecord ? m_deviceRecord->handle : 0;
            }
            std::uint32_t transferred = 0;
            // The drain as a whole keeps to its time-out, so no single read may outlast it.
            const std::uint32_t readTimeout = std::min<std::uint32_t>(
                kImageReadTimeoutMs, static_cast<std::uint32_t>(std::max(timeoutMs - elapsed, kDrainStepMs)));
            m_usbInterface->BulkRead(handle, kImagePipe, drain.get(), size, transferred, readTimeout);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kDrainStepMs));
    }
    // A device that still holds data when the time is up has not been drained.
    if (!drained)
    {
        FailText(__LINE__, "Timed out trying to shutdown");
    }
}

void CUSBScanComm::StopReadThread(std::int32_t timeoutMs, bool drain)
{
    try
    {
        m_readStop->Set();
        m_logStop->Set();
        if (!EndThread(m_logThread, timeoutMs / 2, kCommandPipe))
        {
            Fail(__LINE__, "The log thread did not stop within %d ms.", timeoutMs / 2);
        }
        bool hadReader = false;
        {
            std::lock_guard<std::recursive_mutex> guard(m_memberGuard);
            hadReader = static_cast<bool>(m_readThread);
        }
        if (drain && hadReader)
        {
            if (!EndThread(m_readThread, timeoutMs / 2, kImagePipe))
            {
                Fail(__LINE__, "The read thread did not stop within %d ms.", timeoutMs / 2);
            }
            DrainImagePipe(timeoutMs);
        }
        ClearScannerStatus();
    }
    catch (...)
    {
        Wrap(__LINE__, "Stopping the read thread.");
    }
}

void CUSBScanComm::Stop(std::int32_t timeoutMs)
{
    try
    {
        m_readStop->Set();
        m_logStop->Set();
        const bool logEnded = EndThread(m_logThread, timeoutMs, kCommandPipe);
        const bool readEnded = EndThread(m_readThread, timeoutMs, kImagePipe);
        {
            std::lock_guard<std::mutex> guard(m_recordGuard);
            if (m_deviceRecord)
            {
                m_deviceRecord->handle = 0;
            }
        }
        if (!logEnded || !readEnded)
        {
            Fail(__LINE__, "The %s thread did not stop within %d ms.", readEnded ? "log" : "read", timeoutMs);
        }
    }
    catch (...)
    {
        Wrap(__LINE__, "Stopping Scan Comm.");
    }
}
