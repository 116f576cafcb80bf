#pragma once

#include "device/controllers/LaserArrayController.h"

#include <array>
#include <chrono>
#include <cstdint>

// The laser array of revision 0x100 and later: two microcontroller laser boards with eight lasers.
// Adds the laser numbering by depth range, the boards' readings and their error bookkeeping: once
// a board has reported an error for a laser, no intensity other than 0 is let through until a new
// controller is made.
class ORVELLE_API CPicLaserArrayController : public CLaserArrayController
{
public:
    static constexpr std::int32_t kLaserCount = 8;
    // Error states of a laser.
    static constexpr std::int32_t kNoError = 0;
    static constexpr std::int32_t kOverCurrent = 1;
    static constexpr std::int32_t kOverTemperature = 2;
    static constexpr std::int32_t kOtherError = 3;
    // A current reading of 255 means the board has none ready yet.
    static constexpr std::uint8_t kCurrentNotReady = 255;
    static constexpr std::uint32_t kCurrentReadLimit = 100;
    static constexpr std::chrono::milliseconds kCurrentReadPause{10};
    static constexpr std::chrono::milliseconds kWarmUpTime{10000};

    CPicLaserArrayController(std::uint32_t revision, const CRefPtr<IDeviceCommandMonitor>& monitor);

    // All eight lasers on for the warm-up time; fails when the boards then report errors.
    void BasicTest(TestReport& report) override;
    // As the basic test, and the average drive current must lie between 20 and 30 mA.
    void ExpandedTest(std::int32_t argument, TestReport& report) override;

    std::uint8_t GetLaserCount(std::uint8_t bank) override;
    std::int32_t GetTotalLaserCount() override;
    std::int32_t GetRawIntensity(std::int32_t laser) override;
    std::uint8_t GetBankCount() override;
    float GetPhotoDiodeCurrent(std::uint8_t bank, std::uint8_t laser) override;
    float GetLaserCurrent(std::uint8_t bank, std::uint8_t laser) override;
    float GetLaserTempF(std::uint8_t bank, std::uint8_t laser) override;
    float GetLaserTempC(std::uint8_t bank, std::uint8_t laser) override;
    float GetLaserTempK(std::uint8_t bank, std::uint8_t laser) override;
    std::uint8_t GetErrorCount() override;
    void GetError(std::uint8_t& code, std::uint8_t& laser, std::uint8_t& kind) override;
    std::uint8_t SetRawIntensity(std::uint8_t bank, std::uint8_t laser, std::uint8_t intensity) override;
    void SetRawIntensity(std::uint32_t value, std::int32_t laser) override;
    void SetRawIntensityAll(std::uint32_t value, std::uint32_t group) override;
    std::uint8_t SetCalibConst(std::uint8_t bank, std::uint8_t laser, std::uint8_t current,
                               std::uint8_t minimumPower) override;

    // Collects the boards' pending errors into the lasers' error states; true when no laser has
    // ever reported one. With none pending the dashboard shows the range's lasers as good.
    bool CheckLaserErrors();
    std::int32_t GetLaserErrorState(std::int32_t laser) const;

    // The self tests keep the lasers on this long before they read the boards; shorter for tests.
    void SetWarmUpTime(std::chrono::milliseconds time) { m_warmUpTime = time; }

private:
    // Switches the eight lasers on, waits the warm-up time without holding the lock, and always
    // switches them off again; gives the error count read after the wait, and the average drive
    // current when asked.
    std::uint8_t RunLasers(float* averageCurrent);
    void MarkRangeGood();
    // Refuses an intensity other than 0 once a laser has reported an error, and one above the
    // board's maximum.
    void CheckHardware(std::uint32_t value, const char* method);

    std::array<std::int32_t, kLaserCount> m_errorStates{};
    std::chrono::milliseconds m_warmUpTime = kWarmUpTime;
};
