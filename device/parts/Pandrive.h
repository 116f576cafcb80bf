#pragma once

#include "device/parts/IScannerMotor.h"

#include <atomic>

// The motor that swings the laser tower. Moves refuse to start on a stalled drive; absolute moves
// find home first when the drive does not know its position, and a Stop from another thread
// during that search cancels the move.
class ORVELLE_API CPandrive : public IScannerMotor
{
public:
    static constexpr std::uint32_t kHomeWaitMs = 120000;

    CPandrive();

    void RefreshSettings() override;
    void GoRelative(double distance, double speed) override;
    void GoRelative(std::int32_t distance, std::uint32_t speed) override;
    void GoAbsolute(double target, double speed) override;
    void GoAbsolute(std::int32_t target, std::uint32_t speed) override;
    void Stop() override;
    virtual std::int32_t GetHomeReference();
    virtual bool IsStopRequested();

    // Starts the home search; ValidateLocate waits for it and checks it.
    void Locate();
    bool ValidateLocate();

private:
    // Clears the stop request and refuses a stalled drive.
    void BeginMove();
    // Finds home unless the drive knows its position or a stop came.
    void EnsureHome();

    std::atomic<bool> m_stopRequest{false};
};
