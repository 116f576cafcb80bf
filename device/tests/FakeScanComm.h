#pragma once

// A scan comm that records the packets handed to it and answers from what the test sets: for the
// tests of the command monitor, which need no device behind it.

#include "device/IDevice.h"
#include "device/IScanComm.h"
#include "device/ScanlineRecord.h"
#include "device/ZoranUSB2ScanlineHeader.h"
#include "shared/system/Error.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

class CFakeScanComm : public IScanComm, public virtual CRefCounted
{
public:
    void StopReadThread(std::int32_t, bool) override {}
    void Stop(std::int32_t) override {}
    void ResetPipe(std::uint8_t) override {}
    void Command(const DeviceCommand& command) override { Take(command, nullptr); }
    void CommandResponse(const DeviceCommand& command, DeviceCommand& response) override
    {
        Take(command, &response);
    }
    std::unique_ptr<std::uint8_t[]> RetrieveData(const DeviceCommand*, DeviceCommand*) override
    {
        return nullptr;
    }
    void SendData(DeviceCommand*, DeviceCommand*, const std::uint8_t*) override {}
    void StartImaging(const DeviceCommand& command, const CRefPtr<IImageDataListener>&) override
    {
        Take(command, nullptr);
    }
    void StopImaging() override {}
    SUsbDeviceRecord* GetDeviceRecord() override { return nullptr; }
    void SetDeviceRecord(const SUsbDeviceRecord&) override {}
    CRefPtr<IScanlineHeader> GetScannerStatus() override
    {
        std::this_thread::sleep_for(m_statusDelay);
        std::lock_guard<std::mutex> guard(m_lock);
        return m_header;
    }
    void ClearScannerStatus() override {}
    CRefPtr<IDevice> GetDevice() override { return nullptr; }
    void SetReadSize(std::uint32_t) override {}
    void SetReadInterval(std::uint32_t) override {}
    void SetStatusListener(const CRefPtr<IScanCommStatusListener>&) override {}
    void SetAttached(bool) override {}
    bool IsAttached() override { return true; }
    CUSBInterface* GetUSBInterface() override { return nullptr; }

    // Every exchange from now on fails with this message (empty: none fails).
    void FailWith(const std::string& message) { m_failure = message; }
    // The reply's info byte and command code; code 0 answers with the command's own.
    void AnswerWith(std::uint8_t info, std::uint8_t code = 0)
    {
        m_replyInfo = info;
        m_replyCode = code;
    }
    void SetHeader(const CRefPtr<IScanlineHeader>& header)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_header = header;
    }
    void SetStatusDelay(std::chrono::milliseconds delay) { m_statusDelay = delay; }
    std::vector<DeviceCommand> Sent() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_sent;
    }

private:
    void Take(const DeviceCommand& command, DeviceCommand* response)
    {
        if (!m_failure.empty())
        {
            throw NewError<CError>(nullptr, "FakeScanComm", __LINE__, "%s", m_failure.c_str());
        }
        std::lock_guard<std::mutex> guard(m_lock);
        m_sent.push_back(command);
        if (response)
        {
            *response = command;
            response->SetU8(DeviceCommand::kInfoOffset, m_replyInfo);
            if (m_replyCode != 0)
            {
                response->SetU8(DeviceCommand::kTypeOffset, m_replyCode);
            }
        }
    }

    mutable std::mutex m_lock;
    std::vector<DeviceCommand> m_sent;
    std::string m_failure;
    std::uint8_t m_replyInfo = 0;
    std::uint8_t m_replyCode = 0;
    CRefPtr<IScanlineHeader> m_header;
    std::chrono::milliseconds m_statusDelay{0};
};

// A status header whose only content is the pan drive's status word.
inline CRefPtr<IScanlineHeader> PanStatusHeader(std::uint16_t word)
{
    std::uint8_t record[ScanlineRecord::kHeaderSize] = {};
    ScanlineRecord::WriteU16(record, ScanlineRecord::kSubFrameCountOffset, 1);
    ScanlineRecord::WriteU16(record, 104, word);
    return new CZoranUSB2ScanlineHeader(record, sizeof record);
}
