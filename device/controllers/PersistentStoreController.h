#pragma once

#include "device/IDeviceCommandMonitor.h"
#include "device/controllers/IPersistentStoreController.h"
#include "device/parts/IPersistentStore.h"
#include "framework/ui_framework/RefCounted.h"
#include "shared/platform/IPlatformInfiniteLock.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

// Keeps a copy of the system information record (EEPROM area 2) that the getters serve until a
// write makes it stale. Every operation runs under the controller's re-entrant lock, except the
// boot-code update's question to the user and its pause while the scanner takes the new code.
class ORVELLE_API CPersistentStoreController : public IPersistentStoreController, public virtual CRefCounted
{
public:
    // EEPROM areas.
    static constexpr std::uint8_t kSelfTestArea = 0;
    static constexpr std::uint8_t kBootCodeArea = 1;
    static constexpr std::uint8_t kSysInfoArea = 2;
    static constexpr std::uint8_t kCalibrationArea[2] = {3, 4};
    static constexpr std::uint8_t kMotorDescriptorArea = 7;
    static constexpr std::uint32_t kStorageSize = 128 * 1024;
    static constexpr std::uint32_t kSelfTestOffset = 130047;
    static constexpr std::uint32_t kSelfTestLength = 256;

    // The system information record.
    static constexpr std::uint32_t kSysInfoSize = 176;
    static constexpr std::uint32_t kSysInfoAreaLength = 256;
    static constexpr std::size_t kUsbDescriptorOffset = 0;
    static constexpr std::size_t kVendorIdOffset = 4;
    static constexpr std::size_t kProductIdOffset = 8;
    static constexpr std::size_t kMajorRevisionOffset = 12;
    static constexpr std::size_t kMinorRevisionOffset = 13;
    static constexpr std::size_t kSerialNumberOffset = 16;
    static constexpr std::size_t kCalibStationOffset = 20;
    static constexpr std::size_t kSerialTextOffset = 21;
    static constexpr std::size_t kSerialTextLength = 15;
    static constexpr std::size_t kAssemblyOptionsOffset = 36;
    static constexpr std::size_t kAssemblyOptionsLength = 80;

    // A calibration block: data length, two zero words, the data.
    static constexpr std::uint32_t kCalibrationBlockSize = 2048;
    static constexpr std::uint32_t kCalibrationHeaderSize = 8;
    static constexpr std::uint32_t kMaxCalibrationData = kCalibrationBlockSize - kCalibrationHeaderSize;

    // The motor descriptor and the words the device keeps in it.
    static constexpr std::uint32_t kMotorDescriptorSize = 1864;
    static constexpr std::uint32_t kMotorDescriptorMark = 0xC920;
    static constexpr std::size_t kMotorRangeOffset = 640;
    static constexpr std::uint32_t kMinMotorRange = 2048;
    static constexpr std::uint32_t kMaxMotorRange = 65535;
    static constexpr std::size_t kKeptMotorWordOffsets[3] = {500, 660, 664};

    // The boot code.
    static constexpr std::uint32_t kMaxBootCodeSize = 65536;
    static constexpr std::uint32_t kOldestBootCodeVersion = 702000000;
    static constexpr std::uint32_t kBootCodePauseMs = 5500;
    static constexpr std::size_t kBuildTimeLength = 20;

    CPersistentStoreController(std::uint32_t revision, const CRefPtr<IDeviceCommandMonitor>& monitor);
    ~CPersistentStoreController() override;

    void BasicTest(TestReport& report) override;
    void ExpandedTest(std::int32_t argument, TestReport& report) override;
    void Initialize() override;
    void Shutdown() override;
    void SetCalibration(const CRefPtr<IScannerCalibration>& calibration) override;

    std::unique_ptr<std::uint8_t[]> Read(const std::uint32_t& length, std::uint32_t offset,
                                         std::uint8_t area) override;
    void GetSerialNumber(CSerialNmbr& serialNumber) override;
    std::int32_t GetSerialNumber() override;
    std::uint8_t GetMinorRevision() override;
    std::uint8_t GetMajorRevision() override;
    std::uint8_t GetCalibStationID() override;
    std::uint32_t GetVendorID() override;
    std::uint8_t GetUSBDescriptor() override;
    std::uint32_t GetProductID() override;
    std::vector<std::uint8_t> GetAssemblyOptions() override;
    std::vector<std::uint8_t> GetCalibration(std::int32_t depthRange, std::uint32_t& length) override;
    std::uint32_t GetStorageSize() override;
    void SetSerialNumber(const char* text) override;
    void SetMinorRevision(std::uint32_t value) override;
    void SetMajorRevision(std::uint32_t value) override;
    void SetCalibStationId(std::uint32_t value) override;
    void SetVendorID(std::uint32_t value) override;
    void SetUSBDescriptor(std::uint32_t value) override;
    void SetProductID(std::uint32_t value) override;
    void SetAssemblyOptions(const std::uint8_t* options) override;
    void RefreshSettings() override;
    void StoreSettings() override;
    bool UpdateBootCode(const char* fileName, const CSerialNmbr& serialNumber, std::uint32_t currentVersion,
                        bool silent) override;
    void StoreBootCode(const char* fileName) override;
    void StoreCalibration(const std::uint8_t* data, std::uint32_t length, std::int32_t depthRange) override;
    void StoreCalibration(const char* fileName, std::int32_t depthRange) override;
    void GetSysInfo(std::uint8_t* destination) override;
    void SetSysInfo(const std::uint8_t* source) override;
    void ReadSysInfo(const char* fileName, std::uint8_t* destination) override;
    void WriteSysInfo(const char* fileName, const std::uint8_t* source) override;
    void FetchMotorDescriptor(const char* fileName) override;
    bool StoreMotorDescriptor(const char* fileName) override;
    void Write(const std::uint8_t* data, std::uint32_t length, std::uint32_t offset,
               std::uint8_t area) override;

    // The offset just after the first appearance of the marker in the buffer, or -1.
    static std::int64_t FindMarker(const std::uint8_t* buffer, std::size_t size, const char* marker,
                                   std::size_t markerLength);
    // A build time such as "Feb  7 2007 14:05" as the number YYMMDDhhmm; 0 for an unknown month.
    // Positions past the end of the text count as no digit.
    static std::uint32_t ParseCompilationTime(std::string_view text);
    static std::uint32_t ParseCompilationTime(const char* text);

private:
    IPersistentStore& Part() const;
    // A read that must bring data: none is an error.
    std::unique_ptr<std::uint8_t[]> ReadArea(std::uint8_t area, std::uint32_t length, std::uint32_t offset,
                                             const char* what);
    // Writes the record (or the given one) into area 2, keeping the bytes after it as the EEPROM has
    // them.
    void WriteSysInfoArea(const std::uint8_t* record);
    void SetByteField(std::size_t offset, std::uint32_t value);
    void SetWordField(std::size_t offset, std::uint32_t value);
    std::uint32_t WordField(std::size_t offset) const;
    // The boot-code file's version when it is sound and newer than the current one, else 0.
    std::uint32_t CheckBootCode(const char* fileName, std::uint32_t currentVersion,
                                std::vector<std::uint8_t>& code);

    CRefPtr<IPersistentStore> m_store;
    CRefPtr<IDeviceCommandMonitor> m_monitor;
    std::uint32_t m_revision = 0;
    std::array<std::uint8_t, kSysInfoSize> m_sysInfo{};
    CSerialNmbr m_serialNumber;
    bool m_stale = true;
    std::unique_ptr<IPlatformInfiniteLock> m_lock;
};
