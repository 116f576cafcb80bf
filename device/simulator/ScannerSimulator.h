#pragma once

#include "device/DeviceCommand.h"
#include "device/IUsbBackend.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A simulated scanner: the device side of the USB protocol, behind the same endpoints as the real
// one. A device thread takes the 64-byte commands written to the command pipe and answers them
// from a table of handlers, one per command type; bulk transfers move data to and from the
// device's memory areas with their checksum; the image pipe delivers status records while status
// monitoring is on and area images while imaging runs, each behind its 160-byte header. Faults can
// be injected to try the host's failure paths. Every wait is bounded by the caller's time-out and
// ends early when the transfer is cancelled or the scanner is unplugged.
class CScannerSimulator
{
public:
    enum class EFault
    {
        // The pipe answers every transfer with a stall until it is reset.
        kStallCommandPipe,
        kStallImagePipe,
        // The scanner leaves during the next image-pipe read.
        kDetachMidTransfer,
        // The next bulk write arrives with data that does not match its checksum.
        kBadChecksum,
        // The next reply is preceded by `count` placeholder records.
        kPlaceholderStorm,
        // The next area image ends before the data its header announces.
        kShortImage,
        // The next area image's header announces more bytes than a read can hold.
        kOversizedImage,
        // The status query reports the imager busy for ever.
        kImagerNeverStops,
        // Status monitoring keeps reporting data pending for ever.
        kDataAlwaysPending,
        // The next record of the image pipe carries a message type outside 1 to 4.
        kBadRecordType,
        // The next status header announces more sub-frames than its record holds.
        kBadSubFrameCount,
        // Commands get no reply at all.
        kSilent,
        // The scanner refuses to switch its interface to the alternate setting the host asks for.
        kRefuseInterface,
        // A motor once moving keeps reporting itself moving.
        kMotorNeverSettles,
    };

    // Reply codes in the reply's info byte.
    static constexpr std::uint8_t kInfoAccepted = 0;
    static constexpr std::uint8_t kInfoUnknownCommand = 1;
    static constexpr std::uint8_t kInfoChecksumError = 2;
    static constexpr std::uint8_t kInfoBadParameter = 3;

    // Renders the samples of area image `frame` (rows × columns × sample width bytes).
    using FrameSource = std::function<void(std::uint32_t frame, std::uint8_t* samples, std::uint32_t rows,
                                           std::uint32_t columns, std::uint32_t sampleWidth)>;
    // Answers one command; the reply starts as a copy of the command with the info byte 0.
    using CommandHandler =
        std::function<void(CScannerSimulator& scanner, const DeviceCommand& command, DeviceCommand& reply)>;

    explicit CScannerSimulator(std::string serialNumber = "SIM0000001",
                               std::uint16_t hardwareRevision = 0x200);
    CScannerSimulator(const CScannerSimulator&) = delete;
    CScannerSimulator& operator=(const CScannerSimulator&) = delete;
    ~CScannerSimulator();

    // The endpoints, as the simulated backend calls them.
    std::int32_t Write(std::uint8_t endpoint, const std::uint8_t* data, std::uint32_t size,
                       std::uint32_t& transferred, std::uint32_t timeoutMs);
    std::int32_t Read(std::uint8_t endpoint, std::uint8_t* buffer, std::uint32_t size,
                      std::uint32_t& transferred, std::uint32_t timeoutMs);
    std::int32_t SetInterface(std::uint32_t interfaceNumber, std::uint32_t alternateSetting);
    void CancelTransfers(std::uint8_t pipe);
    std::int32_t ResetPipe(std::uint8_t pipe);
    std::int32_t Reset();
    // Called once, from the transfer that meets the detach fault, to take the scanner off the bus.
    void SetUnplugHandler(std::function<void()> handler);
    void MarkUnplugged();
    bool IsUnplugged() const;

    // Set-up, before or while the host talks to the scanner.
    void InjectFault(EFault fault, std::uint32_t count = 1);
    void ClearFaults();
    // The area image that imaging streams; 2048 × 1536 single-byte samples unless set.
    void SetImageFormat(std::uint32_t rows, std::uint32_t columns, std::uint32_t sampleWidth);
    // The message type of the images: 3 or 4 for area images (the default 3), 2 for linear ones.
    void SetImageType(std::uint8_t type);
    // Without a source the scanner streams a fixed test pattern.
    void SetFrameSource(FrameSource source);
    // Least time between two area images and between two status records.
    void SetFrameInterval(std::chrono::milliseconds interval);
    void SetStatusInterval(std::chrono::milliseconds interval);
    // A command type the scanner answers; replies false for commands the host sends without
    // reading a reply.
    void RegisterCommand(std::uint8_t type, bool replies, CommandHandler handler);
    // The handler registered for the type (empty when none), so that a new handler can pass on
    // what it does not serve.
    CommandHandler GetCommandHandler(std::uint8_t type) const;
    // Writes the fields of the device's moving parts into every header the image pipe sends;
    // called with the scanner's lock held, so it must not call back into the scanner.
    using HeaderFiller = std::function<void(std::uint8_t* header)>;
    void SetHeaderFiller(HeaderFiller filler);
    // Bytes the image pipe delivers as its next record, ahead of anything else, exactly as given.
    void QueueRawRecord(std::vector<std::uint8_t> record);
    // A motor's status word in the status records (motors 1, 2, 6 and 7); bit 1 says it moves. The
    // motor commands' handlers set it.
    void SetMotorStatus(std::int32_t motor, std::uint16_t status);
    // Bytes of a memory area that bulk transfers read and write, by (kind, target).
    void SetMemory(std::uint8_t kind, std::uint8_t target, std::vector<std::uint8_t> bytes);
    std::vector<std::uint8_t> GetMemory(std::uint8_t kind, std::uint8_t target) const;

    // The device services' side (SimulatedDeviceServices.cpp): clock, version reply, serial-number
    // block, reset and firmware download with the restart that follows, firmware log, transfer-rate
    // area.
    struct SVersions
    {
        std::uint32_t words[4] = {0x01000000, 0x02000000, 0x03000000, 0x04000000};
        std::uint32_t infoWord = 0x00C0FFEE;
        std::uint32_t bootCodeVersion = 702071405;
        std::uint16_t versionFlag = 1;
        // Old boot code leaves the revision out of its version reply.
        bool reportsRevision = true;
    };
    void SetVersions(const SVersions& versions);
    // Called on the scanner's restart thread once the host has read the last reply before a restart
    // (a reset or a complete firmware image); the backend takes the scanner off the bus and plugs
    // it in again. Without a handler the scanner restarts in place.
    void SetRestartHandler(std::function<void()> handler);
    // Back on the bus after a restart: state as after power-up, faults kept.
    void Revive();
    std::uint32_t GetRestartCount() const;
    // The last clock command: the host's milliseconds and its UTC time in 100 ns steps since 1601.
    std::uint32_t GetClockTick() const;
    std::uint64_t GetClockTime() const;
    bool IsLogging() const;
    // Forgets the command types received so far.
    void ClearCommandLog();
    // The firmware image last received whole.
    std::vector<std::uint8_t> GetFirmware() const;

    const std::string& GetSerialNumber() const { return m_serialNumber; }
    std::uint16_t GetHardwareRevision() const { return m_hardwareRevision; }
    bool IsImaging() const;
    bool IsStatusMonitoring() const;
    std::uint32_t GetFramesSent() const;
    // The command types received so far, in order.
    std::vector<std::uint8_t> GetCommandLog() const;
    // Bounded: a simulated scanner may run for a whole session.
    static constexpr std::size_t kReceivedKept = 4096;
    // The commands of one type among the last kReceivedKept received, whole, in order.
    std::vector<DeviceCommand> GetReceivedCommands(std::uint8_t type) const;
    // An unsigned 16-bit word every header carries at its byte offset (temperatures, readings and the
    // like that the parts read from the status).
    void SetHeaderWord(std::size_t offset, std::uint16_t value);

private:
    struct SCommandEntry
    {
        bool replies = true;
        CommandHandler handler;
    };
    struct SPipeState
    {
        bool stalled = false;
        std::uint64_t cancelGeneration = 0;
    };

    void RegisterProtocolCommands();
    void RegisterDeviceServiceCommands();
    void DeviceServicesBulk(const DeviceCommand& command, DeviceCommand& reply);
    // Restarts the scanner once the host has read what is queued for it; the firmware image is
    // checked first when one was expected.
    void ScheduleRestart(bool afterFirmware);
    void RestartThread(bool afterFirmware);
    void DeviceThread();
    void HandleCommand(const DeviceCommand& command);
    void HandleBulkTransfer(const DeviceCommand& command, DeviceCommand& reply);
    void QueueReply(const DeviceCommand& reply);
    void QueueIn(std::vector<std::uint8_t> packet);
    // The image pipe's next record, written into the host's buffer; false while none is due.
    bool NextImageRecord(std::uint8_t* buffer, std::uint32_t size, std::uint32_t& transferred,
                         std::int32_t& status);
    void WriteHeader(std::uint8_t* record, std::uint8_t type, std::uint32_t rows, std::uint32_t columns,
                     std::uint32_t sampleWidth);
    void RenderTestPattern();
    // Writes the scanner's state into a status record's header.
    void WriteStatus(std::uint8_t* record) const;
    bool TakeFault(EFault fault);
    bool HasFault(EFault fault) const;
    SPipeState& Pipe(std::uint8_t endpoint);
    // Waits for the condition until the time-out; kUsbSuccess when it holds.
    template <class Condition>
    std::int32_t WaitFor(std::unique_lock<std::mutex>& lock, std::uint8_t endpoint, std::uint32_t timeoutMs,
                         Condition condition);
    void Unplug(std::unique_lock<std::mutex>& lock);

    const std::string m_serialNumber;
    const std::uint16_t m_hardwareRevision;

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_stopping = false;
    bool m_unplugged = false;
    std::function<void()> m_unplugHandler;
    std::thread m_deviceThread;

    std::map<std::uint8_t, SCommandEntry> m_commands;
    std::map<std::uint8_t, SPipeState> m_pipes;
    std::map<EFault, std::uint32_t> m_faults;
    std::map<std::uint16_t, std::vector<std::uint8_t>> m_memory;
    std::map<std::int32_t, std::uint16_t> m_motorStatus;
    std::deque<std::vector<std::uint8_t>> m_rawRecords;
    std::vector<std::uint8_t> m_commandLog;
    std::deque<DeviceCommand> m_received;
    std::map<std::size_t, std::uint16_t> m_headerWords;

    // Host to device bytes of the command pipe, and device to host packets.
    std::deque<std::uint8_t> m_outBytes;
    std::deque<std::vector<std::uint8_t>> m_inPackets;
    // A bulk write on the pipe in progress: its command and the bytes still to come.
    bool m_awaitingBulkData = false;
    DeviceCommand m_bulkCommand;
    std::vector<std::uint8_t> m_bulkData;
    // Data of a bulk read that leaves on the pipe behind its reply.
    std::vector<std::uint8_t> m_followUp;

    bool m_imaging = false;
    bool m_monitoring = false;
    // Records the device still holds after imaging stopped.
    std::uint32_t m_pendingRecords = 0;
    std::uint32_t m_rows = 1536;
    std::uint32_t m_columns = 2048;
    std::uint32_t m_sampleWidth = 1;
    std::uint8_t m_imageType = 3;
    FrameSource m_frameSource;
    HeaderFiller m_headerFiller;
    std::vector<std::uint8_t> m_pattern;
    std::vector<std::uint8_t> m_rendered;
    std::chrono::milliseconds m_frameInterval{0};
    std::chrono::milliseconds m_statusInterval{20};
    std::chrono::steady_clock::time_point m_lastFrame{};
    std::chrono::steady_clock::time_point m_lastStatus{};
    std::uint32_t m_framesSent = 0;
    std::uint32_t m_sequence = 0;

    SVersions m_versions;
    std::uint32_t m_clockTick = 0;
    std::uint64_t m_clockTime = 0;
    bool m_logging = false;
    std::uint32_t m_logLines = 0;
    std::uint32_t m_firmwareLength = 0;
    std::vector<std::uint8_t> m_firmware;
    std::uint32_t m_restarts = 0;
    // Guards the restart handler, which runs while holding it.
    mutable std::recursive_mutex m_restartGuard;
    std::function<void()> m_restartHandler;
    std::thread m_restartThread;
};
