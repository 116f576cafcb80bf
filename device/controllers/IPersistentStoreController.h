#pragma once

#include "device/controllers/IScannerPartController.h"
#include "shared/platform/SerialNmbr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The scan side's access to the scanner's EEPROM: its system information record, the laser
// calibration blocks of the two depth ranges, the motor descriptor, the boot code, raw areas.
class ORVELLE_API IPersistentStoreController : public IScannerPartController
{
public:
    // `length` bytes of the area from the offset; null when the scanner has no data there.
    virtual std::unique_ptr<std::uint8_t[]> Read(const std::uint32_t& length, std::uint32_t offset,
                                                 std::uint8_t area) = 0;
    virtual void GetSerialNumber(CSerialNmbr& serialNumber) = 0;
    virtual std::int32_t GetSerialNumber() = 0;
    virtual std::uint8_t GetMinorRevision() = 0;
    virtual std::uint8_t GetMajorRevision() = 0;
    virtual std::uint8_t GetCalibStationID() = 0;
    virtual std::uint32_t GetVendorID() = 0;
    virtual std::uint8_t GetUSBDescriptor() = 0;
    virtual std::uint32_t GetProductID() = 0;
    virtual std::vector<std::uint8_t> GetAssemblyOptions() = 0;
    // The data of the depth range's block; `length` gets its data length.
    virtual std::vector<std::uint8_t> GetCalibration(std::int32_t depthRange, std::uint32_t& length) = 0;
    virtual std::uint32_t GetStorageSize() = 0;
    // The setters change the copy only, until StoreSettings; byte fields take 0 to 255.
    virtual void SetSerialNumber(const char* text) = 0;
    virtual void SetMinorRevision(std::uint32_t value) = 0;
    virtual void SetMajorRevision(std::uint32_t value) = 0;
    virtual void SetCalibStationId(std::uint32_t value) = 0;
    virtual void SetVendorID(std::uint32_t value) = 0;
    virtual void SetUSBDescriptor(std::uint32_t value) = 0;
    virtual void SetProductID(std::uint32_t value) = 0;
    // 80 bytes, stored at once; null changes nothing.
    virtual void SetAssemblyOptions(const std::uint8_t* options) = 0;
    virtual void RefreshSettings() = 0;
    virtual void StoreSettings() = 0;
    virtual bool UpdateBootCode(const char* fileName, const CSerialNmbr& serialNumber,
                                std::uint32_t currentVersion, bool silent) = 0;
    virtual void StoreBootCode(const char* fileName) = 0;
    virtual void StoreCalibration(const std::uint8_t* data, std::uint32_t length,
                                  std::int32_t depthRange) = 0;
    virtual void StoreCalibration(const char* fileName, std::int32_t depthRange) = 0;
    // 176-byte records; a null destination or source means the controller's copy.
    virtual void GetSysInfo(std::uint8_t* destination) = 0;
    virtual void SetSysInfo(const std::uint8_t* source) = 0;
    virtual void ReadSysInfo(const char* fileName, std::uint8_t* destination) = 0;
    virtual void WriteSysInfo(const char* fileName, const std::uint8_t* source) = 0;
    virtual void FetchMotorDescriptor(const char* fileName) = 0;
    // True when the EEPROM was written.
    virtual bool StoreMotorDescriptor(const char* fileName) = 0;
    virtual void Write(const std::uint8_t* data, std::uint32_t length, std::uint32_t offset,
                       std::uint8_t area) = 0;
};
