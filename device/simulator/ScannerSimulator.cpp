#include "device/simulator/ScannerSimulator.h"

#include "device/ScanlineRecord.h"
#include "device/ZoranUSB2ScanlineHeader.h"
#include "framework/ui_framework/RefPtr.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
constexpr std::uint8_t kCommandPipe = 4;
constexpr std::uint8_t kCommandIn = 0x84;
constexpr std::uint8_t kImageIn = 0x82;
// How often a wait looks again at conditions that depend on time alone.
constexpr std::chrono::milliseconds kPollStep{5};
constexpr std::uint8_t kImagerBusyBits = 0x03;
// The device's clock counts in 50 µs ticks.
constexpr std::int64_t kTicksPerSecond = 20000;

std::uint16_t MemoryKey(std::uint8_t kind, std::uint8_t target)
{
    return static_cast<std::uint16_t>((kind << 8) | target);
}
} // namespace

CScannerSimulator::CScannerSimulator(std::string serialNumber, std::uint16_t hardwareRevision)
    : m_serialNumber(std::move(serialNumber)), m_hardwareRevision(hardwareRevision)
{
    RegisterProtocolCommands();
    RegisterDeviceServiceCommands();
    RenderTestPattern();
    m_deviceThread = std::thread(&CScannerSimulator::DeviceThread, this);
}

CScannerSimulator::~CScannerSimulator()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_deviceThread.join();
    // A restart under way ends before the scanner goes (on its own thread it is let go).
    if (m_restartThread.joinable())
    {
        if (m_restartThread.get_id() == std::this_thread::get_id())
        {
            m_restartThread.detach();
        }
        else
        {
            m_restartThread.join();
        }
    }
}

void CScannerSimulator::RegisterProtocolCommands()
{
    RegisterCommand(DeviceCommand::kImagerStop, false,
                    [](CScannerSimulator& s, const DeviceCommand&, DeviceCommand&)
                    {
                        std::lock_guard<std::mutex> guard(s.m_lock);
                        if (s.m_imaging)
                        {
                            // The record being built when the stop came still has to leave the device.
                            s.m_pendingRecords = 1;
                        }
                        s.m_imaging = false;
                    });
    RegisterCommand(DeviceCommand::kHardwareRevision, true,
                    [](CScannerSimulator& s, const DeviceCommand&, DeviceCommand& reply)
                    { reply.SetU16(32, s.m_hardwareRevision); });
    RegisterCommand(DeviceCommand::kStatusQuery, true,
                    [](CScannerSimulator& s, const DeviceCommand&, DeviceCommand& reply)
                    {
                        std::lock_guard<std::mutex> guard(s.m_lock);
                        const bool busy = s.m_imaging || s.HasFault(EFault::kImagerNeverStops);
                        reply.SetU8(DeviceCommand::kImagerBusyOffset, busy ? kImagerBusyBits : 0);
                    });
    RegisterCommand(DeviceCommand::kStartImaging, true,
                    [](CScannerSimulator& s, const DeviceCommand&, DeviceCommand&)
                    {
                        std::lock_guard<std::mutex> guard(s.m_lock);
                        s.m_imaging = true;
                        s.m_lastFrame = {};
                    });
    RegisterCommand(DeviceCommand::kStatusMonitoring, true,
                    [](CScannerSimulator& s, const DeviceCommand& command, DeviceCommand& reply)
                    {
                        std::lock_guard<std::mutex> guard(s.m_lock);
                        s.m_monitoring =
                            command.U8(DeviceCommand::kMonitoringOffset) == DeviceCommand::kMonitoringOn;
                        const bool pending = s.m_pendingRecords > 0 || s.HasFault(EFault::kDataAlwaysPending);
                        reply.SetU8(DeviceCommand::kMonitoringOffset, !s.m_monitoring && pending ? 1 : 0);
                    });
    RegisterCommand(DeviceCommand::kBulkTransfer, true,
                    [](CScannerSimulator& s, const DeviceCommand& command, DeviceCommand& reply)
                    { s.HandleBulkTransfer(command, reply); });
}

void CScannerSimulator::RegisterCommand(std::uint8_t type, bool replies, CommandHandler handler)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_commands[type] = SCommandEntry{replies, std::move(handler)};
}

CScannerSimulator::CommandHandler CScannerSimulator::GetCommandHandler(std::uint8_t type) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_commands.find(type);
    return found != m_commands.end() ? found->second.handler : CommandHandler();
}

void CScannerSimulator::SetHeaderFiller(HeaderFiller filler)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_headerFiller = std::move(filler);
}

void CScannerSimulator::DeviceThread()
{
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stopping)
    {
        if (m_awaitingBulkData &&
            (!m_outBytes.empty() || m_bulkData.size() == m_bulkCommand.U32(DeviceCommand::kBulkLengthOffset)))
        {
            const std::size_t wanted =
                m_bulkCommand.U32(DeviceCommand::kBulkLengthOffset) - m_bulkData.size();
            const std::size_t take = std::min(wanted, m_outBytes.size());
            m_bulkData.insert(m_bulkData.end(), m_outBytes.begin(),
                              m_outBytes.begin() + static_cast<long>(take));
            m_outBytes.erase(m_outBytes.begin(), m_outBytes.begin() + static_cast<long>(take));
            if (m_bulkData.size() == m_bulkCommand.U32(DeviceCommand::kBulkLengthOffset))
            {
                m_awaitingBulkData = false;
                DeviceCommand reply = m_bulkCommand;
                reply.SetU8(DeviceCommand::kInfoOffset, kInfoAccepted);
                if (TakeFault(EFault::kBadChecksum) && !m_bulkData.empty())
                {
                    m_bulkData[0] ^= 0x5A;
                }
                const std::uint16_t expected =
                    static_cast<std::uint16_t>(m_bulkCommand.U32(DeviceCommand::kBulkChecksumOffset));
                if (BulkChecksum(m_bulkData.data(), m_bulkData.size()) != expected)
                {
                    reply.SetU8(DeviceCommand::kInfoOffset, kInfoChecksumError);
                }
                else
                {
                    auto& area = m_memory[MemoryKey(m_bulkCommand.U8(DeviceCommand::kBulkKindOffset),
                                                    m_bulkCommand.U8(DeviceCommand::kBulkTargetOffset))];
                    const std::size_t address = m_bulkCommand.U32(DeviceCommand::kBulkAddressOffset);
                    area.resize(std::max(area.size(), address + m_bulkData.size()));
                    std::copy(m_bulkData.begin(), m_bulkData.end(),
                              area.begin() + static_cast<long>(address));
                }
                m_bulkData.clear();
                QueueReply(reply);
            }
            continue;
        }
        if (!m_awaitingBulkData && m_outBytes.size() >= DeviceCommand::kSize)
        {
            DeviceCommand command;
            std::copy_n(m_outBytes.begin(), DeviceCommand::kSize, command.bytes.begin());
            m_outBytes.erase(m_outBytes.begin(), m_outBytes.begin() + DeviceCommand::kSize);
            m_commandLog.push_back(command.Type());
            m_received.push_back(command);
            if (m_received.size() > kReceivedKept)
            {
                m_received.pop_front();
            }
            lock.unlock();
            HandleCommand(command);
            lock.lock();
            continue;
        }
        m_changed.wait(lock);
    }
}

void CScannerSimulator::HandleCommand(const DeviceCommand& command)
{
    SCommandEntry entry;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto found = m_commands.find(command.Type());
        if (found == m_commands.end() || command.U16(DeviceCommand::kMagicOffset) != DeviceCommand::kMagic)
        {
            DeviceCommand reply = command;
            reply.SetU8(DeviceCommand::kInfoOffset, kInfoUnknownCommand);
            QueueReply(reply);
            return;
        }
        entry = found->second;
    }
    DeviceCommand reply = command;
    reply.SetU8(DeviceCommand::kInfoOffset, kInfoAccepted);
    entry.handler(*this, command, reply);
    std::lock_guard<std::mutex> guard(m_lock);
    // A bulk write on the pipe answers once its data has arrived.
    if (entry.replies && !m_awaitingBulkData)
    {
        QueueReply(reply);
    }
    if (!m_followUp.empty())
    {
        QueueIn(std::move(m_followUp));
        m_followUp.clear();
    }
}

void CScannerSimulator::HandleBulkTransfer(const DeviceCommand& command, DeviceCommand& reply)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const std::uint8_t kind = command.U8(DeviceCommand::kBulkKindOffset);
    const std::uint8_t target = command.U8(DeviceCommand::kBulkTargetOffset);
    const std::uint32_t address = command.U32(DeviceCommand::kBulkAddressOffset);
    const std::uint32_t length = command.U32(DeviceCommand::kBulkLengthOffset);
    const bool viaPipe = command.U8(DeviceCommand::kBulkViaPipeOffset) != 0;
    if (command.U8(DeviceCommand::kBulkOperationOffset) != DeviceCommand::kBulkRead)
    {
        if (viaPipe)
        {
            m_awaitingBulkData = true;
            m_bulkCommand = command;
            m_bulkData.clear();
            if (length == 0)
            {
                m_changed.notify_all();
            }
            return;
        }
        auto& area = m_memory[MemoryKey(kind, target)];
        const std::size_t count = std::min<std::size_t>(length, DeviceCommand::kBulkInlineMax);
        area.resize(std::max<std::size_t>(area.size(), std::size_t{address} + count));
        std::copy_n(command.Data() + DeviceCommand::kBulkDataOffset, count, area.begin() + address);
        return;
    }
    const auto found = m_memory.find(MemoryKey(kind, target));
    std::vector<std::uint8_t> data;
    if (found != m_memory.end() && address < found->second.size())
    {
        // A read of length 0 asks for the whole area from the address on.
        const std::size_t rest = found->second.size() - address;
        const std::size_t count = length == 0 ? rest : std::min<std::size_t>(length, rest);
        data.assign(found->second.begin() + address,
                    found->second.begin() + address + static_cast<long>(count));
    }
    std::fill(reply.bytes.begin() + DeviceCommand::kParamsOffset + 3, reply.bytes.end(), 0);
    reply.SetU32(DeviceCommand::kBulkAddressOffset, address);
    reply.SetU32(DeviceCommand::kBulkLengthOffset, static_cast<std::uint32_t>(data.size()));
    const bool onPipe = viaPipe || data.size() > DeviceCommand::kBulkInlineMax;
    reply.SetU8(DeviceCommand::kBulkViaPipeOffset, onPipe ? 1 : 0);
    if (!onPipe)
    {
        std::copy(data.begin(), data.end(), reply.bytes.begin() + DeviceCommand::kBulkDataOffset);
        return;
    }
    reply.SetU32(DeviceCommand::kBulkChecksumOffset, BulkChecksum(data.data(), data.size()));
    // The data follows the reply on the pipe.
    m_followUp = std::move(data);
}

void CScannerSimulator::QueueReply(const DeviceCommand& reply)
{
    if (HasFault(EFault::kSilent))
    {
        return;
    }
    if (auto storm = m_faults.find(EFault::kPlaceholderStorm); storm != m_faults.end())
    {
        DeviceCommand placeholder = DeviceCommand::Make(DeviceCommand::kPlaceholderType);
        for (std::uint32_t i = 0; i < storm->second; ++i)
        {
            m_inPackets.emplace_back(placeholder.bytes.begin(), placeholder.bytes.end());
        }
        m_faults.erase(storm);
    }
    QueueIn(std::vector<std::uint8_t>(reply.bytes.begin(), reply.bytes.end()));
}

void CScannerSimulator::QueueIn(std::vector<std::uint8_t> packet)
{
    m_inPackets.push_back(std::move(packet));
    m_changed.notify_all();
}

CScannerSimulator::SPipeState& CScannerSimulator::Pipe(std::uint8_t endpoint)
{
    return m_pipes[static_cast<std::uint8_t>(endpoint & 0x7F)];
}

template <class Condition>
std::int32_t CScannerSimulator::WaitFor(std::unique_lock<std::mutex>& lock, std::uint8_t endpoint,
                                        std::uint32_t timeoutMs, Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::uint64_t generation = Pipe(endpoint).cancelGeneration;
    for (;;)
    {
        if (m_unplugged)
        {
            return kUsbErrorNoDevice;
        }
        if (Pipe(endpoint).cancelGeneration != generation)
        {
            return kUsbErrorCancelled;
        }
        if (condition())
        {
            return kUsbSuccess;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
        {
            return kUsbErrorTimeout;
        }
        m_changed.wait_until(lock, std::min(deadline, now + kPollStep));
    }
}

std::int32_t CScannerSimulator::Write(std::uint8_t endpoint, const std::uint8_t* data, std::uint32_t size,
                                      std::uint32_t& transferred, std::uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    transferred = 0;
    if (m_unplugged)
    {
        return kUsbErrorNoDevice;
    }
    if (endpoint != kCommandPipe)
    {
        return kUsbErrorNotFound;
    }
    if (TakeFault(EFault::kStallCommandPipe))
    {
        Pipe(endpoint).stalled = true;
    }
    if (Pipe(endpoint).stalled)
    {
        return kUsbErrorStall;
    }
    m_outBytes.insert(m_outBytes.end(), data, data + size);
    transferred = size;
    m_changed.notify_all();
    return kUsbSuccess;
}

std::int32_t CScannerSimulator::Read(std::uint8_t endpoint, std::uint8_t* buffer, std::uint32_t size,
                                     std::uint32_t& transferred, std::uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    transferred = 0;
    if (m_unplugged)
    {
        return kUsbErrorNoDevice;
    }
    if (endpoint != kCommandIn && endpoint != kImageIn)
    {
        return kUsbErrorNotFound;
    }
    if (endpoint == kImageIn && TakeFault(EFault::kStallImagePipe))
    {
        Pipe(endpoint).stalled = true;
    }
    if (endpoint == kCommandIn && TakeFault(EFault::kStallCommandPipe))
    {
        Pipe(endpoint).stalled = true;
    }
    if (Pipe(endpoint).stalled)
    {
        return kUsbErrorStall;
    }
    if (endpoint == kCommandIn)
    {
        // A stall may also come while the host waits for its reply.
        const std::int32_t status =
            WaitFor(lock, endpoint, timeoutMs,
                    [this] { return !m_inPackets.empty() || HasFault(EFault::kStallCommandPipe); });
        if (status != kUsbSuccess)
        {
            return status;
        }
        if (TakeFault(EFault::kStallCommandPipe))
        {
            Pipe(endpoint).stalled = true;
            return kUsbErrorStall;
        }
        std::vector<std::uint8_t> packet = std::move(m_inPackets.front());
        m_inPackets.pop_front();
        transferred = static_cast<std::uint32_t>(std::min<std::size_t>(size, packet.size()));
        std::memcpy(buffer, packet.data(), transferred);
        return packet.size() > size ? kUsbErrorOverflow : kUsbSuccess;
    }
    if (TakeFault(EFault::kDetachMidTransfer))
    {
        Unplug(lock);
        return kUsbErrorNoDevice;
    }
    std::int32_t recordStatus = kUsbSuccess;
    const std::int32_t status = WaitFor(
        lock, endpoint, timeoutMs, [&] { return NextImageRecord(buffer, size, transferred, recordStatus); });
    return status != kUsbSuccess ? status : recordStatus;
}

bool CScannerSimulator::NextImageRecord(std::uint8_t* buffer, std::uint32_t size, std::uint32_t& transferred,
                                        std::int32_t& status)
{
    using namespace ScanlineRecord;
    const auto now = std::chrono::steady_clock::now();
    std::uint8_t header[kHeaderSize];
    if (!m_rawRecords.empty())
    {
        const std::vector<std::uint8_t> record = std::move(m_rawRecords.front());
        m_rawRecords.pop_front();
        transferred = static_cast<std::uint32_t>(std::min<std::size_t>(size, record.size()));
        std::memcpy(buffer, record.data(), transferred);
        if (record.size() > size)
        {
            status = kUsbErrorOverflow;
        }
        return true;
    }
    if (TakeFault(EFault::kBadRecordType))
    {
        WriteHeader(header, 5, 0, 0, 1);
        transferred = static_cast<std::uint32_t>(std::min<std::size_t>(size, kHeaderSize));
        std::memcpy(buffer, header, transferred);
        return true;
    }
    if (m_imaging && now - m_lastFrame >= m_frameInterval)
    {
        m_lastFrame = now;
        std::uint32_t rows = m_rows;
        std::uint32_t columns = m_columns;
        std::uint32_t width = m_sampleWidth;
        const std::uint32_t bytes = rows * columns * m_sampleWidth;
        std::uint32_t sent = bytes;
        if (TakeFault(EFault::kOversizedImage))
        {
            // A full frame of two-byte samples: fewer samples than a read holds, but twice the bytes.
            rows = 1536;
            columns = 2048;
            width = 2;
        }
        else if (TakeFault(EFault::kShortImage))
        {
            sent = bytes / 2;
        }
        WriteHeader(header, m_imageType, rows, columns, width);
        const std::uint8_t* samples = m_pattern.data();
        if (m_frameSource)
        {
            m_rendered.resize(bytes);
            m_frameSource(m_framesSent, m_rendered.data(), m_rows, m_columns, m_sampleWidth);
            samples = m_rendered.data();
        }
        const std::uint32_t room = size > kHeaderSize ? size - static_cast<std::uint32_t>(kHeaderSize) : 0;
        std::memcpy(buffer, header, std::min<std::size_t>(size, kHeaderSize));
        std::memcpy(buffer + std::min<std::size_t>(size, kHeaderSize), samples, std::min(room, sent));
        transferred =
            static_cast<std::uint32_t>(std::min<std::size_t>(size, kHeaderSize)) + std::min(room, sent);
        if (sent > room)
        {
            status = kUsbErrorOverflow;
        }
        ++m_framesSent;
        return true;
    }
    const bool statusDue = m_monitoring && now - m_lastStatus >= m_statusInterval;
    const bool pending = m_pendingRecords > 0 || HasFault(EFault::kDataAlwaysPending);
    if (pending || statusDue)
    {
        if (m_pendingRecords > 0)
        {
            --m_pendingRecords;
        }
        m_lastStatus = now;
        WriteHeader(header, kStatus, 0, 0, 1);
        WriteStatus(header);
        if (TakeFault(EFault::kBadSubFrameCount))
        {
            WriteU16(header, kSubFrameCountOffset, 5);
        }
        transferred = static_cast<std::uint32_t>(std::min<std::size_t>(size, kHeaderSize));
        std::memcpy(buffer, header, transferred);
        return true;
    }
    return false;
}

void CScannerSimulator::WriteHeader(std::uint8_t* record, std::uint8_t type, std::uint32_t rows,
                                    std::uint32_t columns, std::uint32_t sampleWidth)
{
    using namespace ScanlineRecord;
    std::memset(record, 0, kHeaderSize);
    WriteU16(record, kMagicOffset, DeviceCommand::kMagic);
    record[kInfoTypeOffset] = type;
    record[kFlagsOffset] = m_imaging ? 1 : 0;
    WriteU32(record, kLengthOffset,
             static_cast<std::uint32_t>(kHeaderSize + std::uint64_t{rows} * columns * sampleWidth));
    WriteU32(record, kSequenceOffset, m_sequence++);
    const auto sinceBoot = std::chrono::steady_clock::now().time_since_epoch();
    WriteU32(
        record, kTimeStampOffset,
        static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(sinceBoot).count() /
                                   (1000000 / kTicksPerSecond)));
    WriteU16(record, kRowsOffset, static_cast<std::uint16_t>(rows));
    WriteU16(record, kColumnsOffset, static_cast<std::uint16_t>(columns));
    WriteU16(record, kSubFrameCountOffset, 1);
    record[kSampleWidthOffset] = static_cast<std::uint8_t>(sampleWidth << 3);
    for (const auto& [offset, value] : m_headerWords)
    {
        WriteU16(record, offset, value);
    }
    if (m_headerFiller)
    {
        m_headerFiller(record);
    }
}

void CScannerSimulator::WriteStatus(std::uint8_t* record) const
{
    if (m_motorStatus.empty())
    {
        return;
    }
    // The header class knows where each motor's word lies.
    CRefPtr<CZoranUSB2ScanlineHeader> header = new CZoranUSB2ScanlineHeader();
    header->Populate(record, ScanlineRecord::kHeaderSize);
    for (const auto& [motor, status] : m_motorStatus)
    {
        header->SetMotorStatus(status, motor, 0);
    }
    std::vector<std::uint8_t> serialized;
    header->SerializeToBuffer(serialized);
    std::memcpy(record, serialized.data() + serialized.size() - ScanlineRecord::kHeaderSize,
                ScanlineRecord::kHeaderSize);
}

void CScannerSimulator::QueueRawRecord(std::vector<std::uint8_t> record)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_rawRecords.push_back(std::move(record));
    m_changed.notify_all();
}

void CScannerSimulator::SetMotorStatus(std::int32_t motor, std::uint16_t status)
{
    constexpr std::uint16_t kMovingBit = 0x2;
    std::lock_guard<std::mutex> guard(m_lock);
    std::uint16_t& word = m_motorStatus[motor];
    if (HasFault(EFault::kMotorNeverSettles) && (word & kMovingBit) != 0)
    {
        status = static_cast<std::uint16_t>(status | kMovingBit);
    }
    word = status;
}

void CScannerSimulator::RenderTestPattern()
{
    const std::size_t bytes = std::size_t{m_rows} * m_columns * m_sampleWidth;
    m_pattern.resize(bytes);
    for (std::uint32_t row = 0; row < m_rows; ++row)
    {
        std::uint8_t* line = m_pattern.data() + std::size_t{row} * m_columns * m_sampleWidth;
        for (std::uint32_t column = 0; column < m_columns * m_sampleWidth; ++column)
        {
            line[column] = static_cast<std::uint8_t>(row * 3 + column);
        }
    }
}

std::int32_t CScannerSimulator::SetInterface(std::uint32_t interfaceNumber, std::uint32_t alternateSetting)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_unplugged)
    {
        return kUsbErrorNoDevice;
    }
    return HasFault(EFault::kRefuseInterface) || alternateSetting != 1 ? kUsbErrorNotSupported : kUsbSuccess;
}

void CScannerSimulator::CancelTransfers(std::uint8_t pipe)
{
    std::lock_guard<std::mutex> guard(m_lock);
    ++Pipe(pipe).cancelGeneration;
    m_changed.notify_all();
}

std::int32_t CScannerSimulator::ResetPipe(std::uint8_t pipe)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_unplugged)
    {
        return kUsbErrorNoDevice;
    }
    Pipe(pipe).stalled = false;
    if ((pipe & 0x7F) == kCommandPipe)
    {
        m_inPackets.clear();
        m_outBytes.clear();
        m_awaitingBulkData = false;
    }
    return kUsbSuccess;
}

std::int32_t CScannerSimulator::Reset()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_unplugged)
    {
        return kUsbErrorNoDevice;
    }
    m_imaging = false;
    m_monitoring = false;
    m_pendingRecords = 0;
    m_inPackets.clear();
    m_outBytes.clear();
    m_awaitingBulkData = false;
    m_pipes.clear();
    return kUsbSuccess;
}

void CScannerSimulator::SetUnplugHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_unplugHandler = std::move(handler);
}

void CScannerSimulator::MarkUnplugged()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_unplugged = true;
    m_changed.notify_all();
}

void CScannerSimulator::Unplug(std::unique_lock<std::mutex>& lock)
{
    m_unplugged = true;
    m_changed.notify_all();
    std::function<void()> handler = std::move(m_unplugHandler);
    m_unplugHandler = nullptr;
    if (handler)
    {
        lock.unlock();
        handler();
        lock.lock();
    }
}

bool CScannerSimulator::IsUnplugged() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_unplugged;
}

void CScannerSimulator::InjectFault(EFault fault, std::uint32_t count)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_faults[fault] = count;
}

void CScannerSimulator::ClearFaults()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_faults.clear();
}

bool CScannerSimulator::TakeFault(EFault fault)
{
    const auto found = m_faults.find(fault);
    if (found == m_faults.end())
    {
        return false;
    }
    m_faults.erase(found);
    return true;
}

bool CScannerSimulator::HasFault(EFault fault) const
{
    return m_faults.count(fault) != 0;
}

void CScannerSimulator::SetImageFormat(std::uint32_t rows, std::uint32_t columns, std::uint32_t sampleWidth)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_rows = rows;
    m_columns = columns;
    m_sampleWidth = sampleWidth == 1 ? 1 : 2;
    RenderTestPattern();
}

void CScannerSimulator::SetImageType(std::uint8_t type)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_imageType = type;
}

void CScannerSimulator::SetFrameSource(FrameSource source)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_frameSource = std::move(source);
}

void CScannerSimulator::SetFrameInterval(std::chrono::milliseconds interval)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_frameInterval = interval;
}

void CScannerSimulator::SetStatusInterval(std::chrono::milliseconds interval)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_statusInterval = interval;
}

void CScannerSimulator::SetMemory(std::uint8_t kind, std::uint8_t target, std::vector<std::uint8_t> bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_memory[MemoryKey(kind, target)] = std::move(bytes);
}

std::vector<std::uint8_t> CScannerSimulator::GetMemory(std::uint8_t kind, std::uint8_t target) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_memory.find(MemoryKey(kind, target));
    return found != m_memory.end() ? found->second : std::vector<std::uint8_t>();
}

bool CScannerSimulator::IsImaging() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_imaging;
}

bool CScannerSimulator::IsStatusMonitoring() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_monitoring;
}

std::uint32_t CScannerSimulator::GetFramesSent() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_framesSent;
}

std::vector<std::uint8_t> CScannerSimulator::GetCommandLog() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_commandLog;
}

std::vector<DeviceCommand> CScannerSimulator::GetReceivedCommands(std::uint8_t type) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<DeviceCommand> received;
    std::copy_if(m_received.begin(), m_received.end(), std::back_inserter(received),
                 [type](const DeviceCommand& command) { return command.Type() == type; });
    return received;
}

void CScannerSimulator::SetHeaderWord(std::size_t offset, std::uint16_t value)
{
    if (offset + 2 > ScanlineRecord::kHeaderSize)
    {
        return;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_headerWords[offset] = value;
}
