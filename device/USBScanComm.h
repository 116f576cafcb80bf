#pragma once

#include "device/IScanComm.h"
#include "device/MemoryPool.h"
#include "shared/platform/IPlatformInfiniteLock.h"
#include "shared/platform/IPlatformThread.h"
#include "shared/platform/IPlatformTrigger.h"
#include "shared/system/Error.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

ORVELLE_DECLARE_ERROR(CUSBScanCommError, CError);

class CUSBDeviceServices;

// One attached scanner's transport. The command lock (re-entrant) serialises every exchange on the
// command pipe; the scanline lock serialises the image pipe's reads; the status lock guards the
// newest header. The read thread holds a reference to the comm while it runs, so the comm outlives
// it; it ends when asked through the read-stop event, when its transfer is cancelled, or on error.
class CUSBScanComm : public IScanComm, public virtual CRefCounted
{
public:
    static constexpr std::uint32_t kReadSize = 3 * 1024 * 1024 + 160;
    static constexpr std::int32_t kDefaultPoolSlots = 20;
    static constexpr std::uint8_t kCommandPipe = 4;
    static constexpr std::uint8_t kImagePipe = 2;
    // Placeholder replies skipped in one exchange before the device counts as not answering.
    static constexpr std::uint32_t kMaxPlaceholders = 256;
    // The most a bulk read may bring: more than any memory area of the scanner holds.
    static constexpr std::uint32_t kMaxBulkRead = 16u << 20;
    // Status polls of StopImaging, one every 50 ms.
    static constexpr std::uint32_t kMaxImagerStopPolls = 100;

    // Takes over the device record.
    CUSBScanComm(CUSBInterface* usbInterface, std::unique_ptr<SUsbDeviceRecord> deviceRecord);
    ~CUSBScanComm() override;

    void StopReadThread(std::int32_t timeoutMs, bool drain) override;
    void Stop(std::int32_t timeoutMs) override;
    void ResetPipe(std::uint8_t pipe) override;
    void Command(const DeviceCommand& command) override;
    void CommandResponse(const DeviceCommand& command, DeviceCommand& response) override;
    std::unique_ptr<std::uint8_t[]> RetrieveData(const DeviceCommand* command,
                                                 DeviceCommand* response) override;
    void SendData(DeviceCommand* command, DeviceCommand* response, const std::uint8_t* data) override;
    void StartImaging(const DeviceCommand& command, const CRefPtr<IImageDataListener>& listener) override;
    void StopImaging() override;
    SUsbDeviceRecord* GetDeviceRecord() override { return m_deviceRecord.get(); }
    void SetDeviceRecord(const SUsbDeviceRecord& record) override;
    CRefPtr<IScanlineHeader> GetScannerStatus() override;
    void ClearScannerStatus() override;
    CRefPtr<IDevice> GetDevice() override;
    void SetDevice(const CRefPtr<IDevice>& device);
    void SetReadSize(std::uint32_t bytes) override;
    void SetReadInterval(std::uint32_t ms) override { m_minReadInterval = ms; }
    void SetStatusListener(const CRefPtr<IScanCommStatusListener>& listener) override;
    void SetAttached(bool attached) override { m_attached = attached; }
    bool IsAttached() override { return m_attached; }
    CUSBInterface* GetUSBInterface() override { return m_usbInterface; }

    // The device services, carried out by CUSBDeviceServices.
    std::uint16_t GetHWRev(const CRefPtr<IDevice>& device) override;
    std::string FirmwarePathName(const char* fileName) override;
    void LoadFirmware(const char* path) override;
    void Reset() override;
    std::string GetConfigInfoString() override;
    float TestDataRate() override;
    void StartLogging(const char* path) override;
    void StopLogging() override;
    // How the image pipe's samples are laid out: 1 until identification says otherwise.
    std::int32_t GetColorLayout() const { return m_colorLayout; }

    // The image pipe's reading, one step at a time; the read thread runs them in a loop.
    void ReadDataThread();
    void ReadScanline();
    CRefPtr<IRawImageData> BuildImage();
    CRefPtr<IRawImageData> BuildLinearImage();
    void StartReadThread();
    void StartStatusMonitoring();
    // Makes the pool, when there is none yet, and takes the read buffer from it.
    void CreateReadBuffer();

    // The pool of the image pipe's read buffers, once reading has started.
    CRefPtr<CMemoryPool> GetMemoryPool();
    bool IsReadThreadRunning();

private:
    friend class CUSBDeviceServices;

    static std::uint32_t ReadThreadProc(void* argument);
    // Milliseconds since the comm was made (32 bits, wrapping).
    std::uint32_t MsSinceStart() const;
    // The current device handle, checked: a null one raises a CError with the message.
    UsbHandle CheckedHandle(const char* handleMessage, const char* interfaceMessage);
    // Reads one reply record, skipping placeholders, into response.
    void ReadReply(UsbHandle handle, DeviceCommand& response, std::uint32_t timeoutMs);
    void WriteCommand(const DeviceCommand& command, UsbHandle handle);
    // Refuses a command other than a bulk transfer in the direction the function serves.
    static void CheckBulkCommand(const DeviceCommand& command, bool read, const char* function);
    // Waits on the read-stop event; true when it was set.
    bool WaitForStop(std::int32_t ms);
    // Asks a thread to end, cancelling the pipe's transfer if it does not end by itself; true when
    // it ended (the reference is then released).
    bool EndThread(CRefPtr<IPlatformThread>& thread, std::int32_t waitMs, std::uint8_t pipe);
    void DrainImagePipe(std::int32_t timeoutMs);
    // Takes the next raw buffer from the pool; a full pool raises the null-pointer error.
    void TakeRawBuffer();
    // Header of the record in the raw buffer, checked against what the read brought.
    CRefPtr<IScanlineHeader> FrameRecord();

    CUSBInterface* m_usbInterface;
    std::unique_ptr<SUsbDeviceRecord> m_deviceRecord;
    // Guards the device record's handle, which Stop clears while other threads use it.
    std::mutex m_recordGuard;

    std::atomic<std::uint32_t> m_readSize{kReadSize};
    std::atomic<bool> m_attached{false};
    CRefPtr<IScanCommStatusListener> m_statusListener;
    CRefPtr<IPlatformThread> m_readThread;
    CRefPtr<IPlatformThread> m_logThread;
    CRefPtr<IImageDataListener> m_imageListener;
    std::uint8_t* m_rawBuffer = nullptr;
    // Bytes the last read of the image pipe brought into the raw buffer.
    std::uint32_t m_transferred = 0;
    CRefPtr<IScanlineHeader> m_lastHeader;
    CRefPtr<IDevice> m_device;
    std::unique_ptr<IPlatformTrigger> m_readStop;
    std::unique_ptr<IPlatformTrigger> m_logStop;
    std::unique_ptr<IPlatformTrigger> m_headerTrigger;
    bool m_imagingBit = false;
    std::atomic<std::int32_t> m_colorLayout{1};
    std::atomic<bool> m_statusMonitoring{false};
    std::unique_ptr<IPlatformInfiniteLock> m_commandLock;
    std::unique_ptr<IPlatformInfiniteLock> m_scanlineLock;
    std::unique_ptr<IPlatformInfiniteLock> m_statusLock;
    // Guards the thread references, the listeners and the pool against the read thread.
    std::recursive_mutex m_memberGuard;
    std::atomic<bool> m_readingPaused{false};
    std::int32_t m_poolSlots = kDefaultPoolSlots;
    CRefPtr<CMemoryPool> m_memoryPool;
    std::uint32_t m_slotIndex = 0;
    std::uint32_t m_lastReadTick = 0;
    std::atomic<std::uint32_t> m_minReadInterval{0};
    std::uint32_t m_startTick;
    std::unique_ptr<CUSBDeviceServices> m_services;
};
