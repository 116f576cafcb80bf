#pragma once

#include "device/IDevice.h"
#include "device/IScanComm.h"

// The record of one attached scanner.
class CDevice : public IDevice, public virtual CRefCounted
{
public:
    CDevice();
    ~CDevice() override;

    CRefPtr<IScanComm> GetScanComm() override { return m_scanComm; }
    CRefPtr<IRefCounted> GetScannerController() override { return m_scannerController; }
    const CSerialNmbr& GetSerialNumber() const override { return m_serialNumber; }
    std::uint16_t GetHardwareRevision() const override { return m_hardwareRevision; }
    std::int32_t GetVersionFlag() const override { return m_versionFlag; }
    std::int32_t GetBootCodeVersion() const override { return m_bootCodeVersion; }
    std::int32_t GetVersionWord1() const override { return m_versionWords[0]; }
    std::int32_t GetVersionWord2() const override { return m_versionWords[1]; }
    std::int32_t GetVersionWord3() const override { return m_versionWords[2]; }
    std::int32_t GetVersionWord4() const override { return m_versionWords[3]; }
    std::int32_t GetInfoWord() const override { return m_infoWord; }

    void SetScanComm(const CRefPtr<IScanComm>& comm) override { m_scanComm = comm; }
    void SetScannerController(const CRefPtr<IRefCounted>& controller) override
    {
        m_scannerController = controller;
    }
    void SetSerialNumber(const char* text) override;
    void SetHardwareRevision(std::uint16_t revision) override { m_hardwareRevision = revision; }
    void SetVersionFlag(std::int32_t value) override { m_versionFlag = value; }
    void SetBootCodeVersion(std::int32_t value) override { m_bootCodeVersion = value; }
    void SetVersionWord1(std::int32_t value) override { m_versionWords[0] = value; }
    void SetVersionWord2(std::int32_t value) override { m_versionWords[1] = value; }
    void SetVersionWord3(std::int32_t value) override { m_versionWords[2] = value; }
    void SetVersionWord4(std::int32_t value) override { m_versionWords[3] = value; }
    void SetInfoWord(std::int32_t value) override { m_infoWord = value; }

private:
    CSerialNmbr m_serialNumber;
    CRefPtr<IScanComm> m_scanComm;
    CRefPtr<IRefCounted> m_scannerController;
    std::uint16_t m_hardwareRevision = 0;
    std::int32_t m_versionFlag = 1;
    std::int32_t m_bootCodeVersion = 0;
    std::int32_t m_versionWords[4] = {};
    std::int32_t m_infoWord = 0;
};
