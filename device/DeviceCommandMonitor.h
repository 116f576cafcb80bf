#pragma once

#include "device/IDeviceCommandMonitor.h"
#include "shared/platform/IPlatformInfiniteLock.h"
#include "shared/system/Error.h"

#include <atomic>
#include <deque>
#include <memory>
#include <string>

ORVELLE_DECLARE_ERROR(CDeviceCommandMonitorError, CError);

// The command lock serialises the exchanges (and a write-through of the log); the queue lock
// guards the entry queue only. Lock order: the command lock before the queue lock.
class ORVELLE_API CDeviceCommandMonitor : public IDeviceCommandMonitor, public virtual CRefCounted
{
public:
    static constexpr std::uint32_t kDefaultQueueLimit = 128000;
    static constexpr const char* kLogFileName = "COMMAND.LOG";
    // The folder of the suite's logs (path manager id).
    static constexpr std::int32_t kLogPathId = 2;
    // Mask of the pan drive's status bits whose changes are logged: moving, direction, home sensor,
    // stalled, not connected.
    static constexpr std::uint16_t kPanStatusMask = 0x6182;

    CDeviceCommandMonitor();
    ~CDeviceCommandMonitor() override;

    void OnStatusChange(CRefPtr<IScanlineHeader> header) override;
    void Command(const DeviceCommand& packet, std::uint32_t wait, const char* text) override;
    void CommandResponse(const DeviceCommand& packet, DeviceCommand* reply, std::uint32_t wait,
                         const char* text) override;
    void StartImaging(const DeviceCommand& packet, const CRefPtr<IImageDataListener>& listener,
                      std::uint32_t wait, const char* text) override;
    void WriteCommandLog(const char* name, bool writePackets, bool writeTexts, bool writeTimes) override;
    CRefPtr<IScanlineHeader> GetScannerStatus() override;
    CRefPtr<IScanlineHeader> PollForScannerStatus(std::uint32_t timeoutMs, std::uint32_t periodMs) override;
    void ClearScannerStatus() override;
    std::unique_ptr<std::uint8_t[]> RetrieveData(const DeviceCommand* command, DeviceCommand* reply) override;
    void Initialize() override;
    std::uint64_t GetTime() override;
    void SendCommand(const DeviceCommand& packet, const char* text) override;
    void Exchange(const DeviceCommand& packet, DeviceCommand& reply, const char* text) override;

    // Set once by the scanner controller, before Initialize.
    void SetScanComm(const CRefPtr<IScanComm>& comm);
    CRefPtr<IScanComm> GetScanComm() const override;

    // 0 means no limit.
    void SetQueueLimit(std::uint32_t limit) { m_queueLimit = limit; }
    std::uint32_t GetQueueLimit() const { return m_queueLimit; }
    // When set, every new entry is written to the log at once (the "Scanner" debug switch of the
    // controller turns it on).
    void SetWriteThrough(bool writeThrough) { m_writeThrough = writeThrough; }
    // The file of the write-through path; empty means COMMAND.LOG in the log folder.
    void SetLogFileName(const std::string& name);
    std::size_t GetQueueLength() const;

private:
    using EntryPtr = std::unique_ptr<CCommandLogEntry>;

    // One logged exchange under the command lock; every failure is thrown, wrapped.
    void RunExchange(const DeviceCommand& packet, DeviceCommand* reply,
                     const CRefPtr<IImageDataListener>* listener, const char* text);
    // Appends under the queue lock and drops the oldest entries beyond the limit.
    void Enqueue(EntryPtr entry);
    std::string LogFileName() const;

    std::atomic<std::uint32_t> m_queueLimit{kDefaultQueueLimit};
    std::atomic<bool> m_writeThrough{false};
    std::string m_logFileName;
    std::deque<EntryPtr> m_queue;
    std::unique_ptr<IPlatformInfiniteLock> m_commandLock;
    std::unique_ptr<IPlatformInfiniteLock> m_queueLock;
    CRefPtr<IScanComm> m_comm;
    // Read and written on the comm object's read thread only.
    std::uint32_t m_lastPanStatus = 0;
};
