#pragma once

#include "compat/Export.h"
#include "framework/ui_framework/RefPtr.h"
#include "shared/platform/SerialNmbr.h"

#include <cstdint>

class IScanComm;

// One attached scanner: its scan comm, its scanner controller, its serial number and the values of
// its version reply. Plain values without a lock: the attach thread fills them before anybody else
// sees the device.
class ORVELLE_API IDevice : public virtual IRefCounted
{
public:
    virtual CRefPtr<IScanComm> GetScanComm() = 0;
    virtual CRefPtr<IRefCounted> GetScannerController() = 0;
    virtual const CSerialNmbr& GetSerialNumber() const = 0;
    virtual std::uint16_t GetHardwareRevision() const = 0;
    virtual std::int32_t GetVersionFlag() const = 0;
    virtual std::int32_t GetBootCodeVersion() const = 0;
    virtual std::int32_t GetVersionWord1() const = 0;
    virtual std::int32_t GetVersionWord2() const = 0;
    virtual std::int32_t GetVersionWord3() const = 0;
    virtual std::int32_t GetVersionWord4() const = 0;
    virtual std::int32_t GetInfoWord() const = 0;

    virtual void SetScanComm(const CRefPtr<IScanComm>& comm) = 0;
    virtual void SetScannerController(const CRefPtr<IRefCounted>& controller) = 0;
    virtual void SetSerialNumber(const char* text) = 0;
    virtual void SetHardwareRevision(std::uint16_t revision) = 0;
    virtual void SetVersionFlag(std::int32_t value) = 0;
    virtual void SetBootCodeVersion(std::int32_t value) = 0;
    virtual void SetVersionWord1(std::int32_t value) = 0;
    virtual void SetVersionWord2(std::int32_t value) = 0;
    virtual void SetVersionWord3(std::int32_t value) = 0;
    virtual void SetVersionWord4(std::int32_t value) = 0;
    virtual void SetInfoWord(std::int32_t value) = 0;
};
