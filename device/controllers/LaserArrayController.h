#pragma once

#include "device/IDeviceCommandMonitor.h"
#include "device/controllers/ILaserArrayController.h"
#include "device/parts/LaserSource.h"
#include "shared/platform/IPlatformInfiniteLock.h"

#include <cstdint>
#include <memory>

// The laser array of the scanners before the laser boards (revisions below 0x100): four lasers
// switched on and off. Passes each request to the laser source part, scales normalised
// intensities to raw ones and refuses what the older board cannot do. The newer boards' controller
// derives from this one.
class ORVELLE_API CLaserArrayController : public ILaserArrayController, public virtual CRefCounted
{
public:
    static constexpr std::int32_t kLaserCount = 4;

    CLaserArrayController(std::uint32_t revision, const CRefPtr<IDeviceCommandMonitor>& monitor);
    ~CLaserArrayController() override;

    void BasicTest(TestReport& report) override;
    void ExpandedTest(std::int32_t argument, TestReport& report) override;
    void Initialize() override;
    // Switches both banks off; a failure is logged and the lasers keep their state.
    void Shutdown() override;
    void SetCalibration(const CRefPtr<IScannerCalibration>& calibration) override;

    std::uint8_t GetLaserCount(std::uint8_t bank) override;
    std::int32_t GetTotalLaserCount() override;
    std::int32_t GetRawIntensity(std::int32_t laser) override;
    float GetNormalizedIntensity(std::int32_t laser) override;
    void SendCommand(BoardWords& words) override;
    std::uint8_t GetBankCount() override;
    float GetPhotoDiodeCurrent(std::uint8_t bank, std::uint8_t laser) override;
    float GetLaserCurrent(std::uint8_t bank, std::uint8_t laser) override;
    float GetLaserTemp(std::uint8_t bank, std::uint8_t laser) override;
    float GetLaserTempF(std::uint8_t bank, std::uint8_t laser) override;
    float GetLaserTempC(std::uint8_t bank, std::uint8_t laser) override;
    float GetLaserTempK(std::uint8_t bank, std::uint8_t laser) override;
    std::uint8_t GetErrorCount() override;
    void GetError(std::uint8_t& code, std::uint8_t& laser, std::uint8_t& kind) override;
    void RefreshSettings() override;
    bool IsLaserBoardReady() override;
    std::uint8_t SetRawIntensity(std::uint8_t bank, std::uint8_t laser, std::uint8_t intensity) override;
    void SetRawIntensity(std::uint32_t value, std::int32_t laser) override;
    void SetRawIntensityAll(std::uint32_t value, std::uint32_t group) override;
    void SetNormalizedIntensity(std::int32_t laser, float normalized) override;
    void SetNormalizedIntensityAll(std::uint32_t group, float normalized) override;
    std::uint8_t SetCalibConst(std::uint8_t bank, std::uint8_t laser, std::uint8_t current,
                               std::uint8_t minimumPower) override;
    void SetDepthRange(std::int32_t range) override;
    void AutoCalibrate(std::uint8_t bank) override;

protected:
    // The part, checked: before Initialize the null-pointer error.
    CLaserSource& Part() const;
    bool HasPart() const { return m_part.Get() != nullptr; }
    IPlatformInfiniteLock* Lock() const { return m_lock.get(); }
    std::int32_t DepthRange() const { return m_depthRange; }
    void SetLaserCount(std::int32_t count) { m_laserCount = count; }
    // The raw value for a fraction of the part's maximum; a product outside the unsigned range
    // raises the conversion's range error.
    std::uint32_t RawFromNormalized(float normalized);
    // The part's own refusal of an intensity above its maximum, for the paths that narrow the value
    // to the board's byte.
    void CheckRawIntensity(std::uint32_t value, const char* file, int line);

private:
    CRefPtr<CLaserSource> m_part;
    CRefPtr<IDeviceCommandMonitor> m_monitor;
    std::uint32_t m_revision;
    std::int32_t m_laserCount = kLaserCount;
    std::int32_t m_depthRange = 0;
    std::unique_ptr<IPlatformInfiniteLock> m_lock;
};
