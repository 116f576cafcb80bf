#pragma once

#include "device/controllers/TurntableController.h"

#include <atomic>
#include <chrono>
#include <condition_variable>

// The turntable controller of the turntables that report neither their motion nor a reliable
// position: it keeps the position itself, turns the other way round, and times a relative move
// from its angle instead of asking the scanner. A move in progress cannot be stopped.
class ORVELLE_API CTurntableControllerM : public CTurntableController
{
public:
    static constexpr std::int32_t kStepsPerDegree = 270;
    static constexpr std::int32_t kStepsPerRev = 97200;
    // A relative move takes 7500 ms for each 60 degrees.
    static constexpr double kMsPerDegree = 7500.0 / 60.0;

    using CTurntableController::CTurntableController;

    void Shutdown() override;
    void GoRelative(double degrees, std::int32_t speed) override;
    using CTurntableController::GoRelative;
    std::int32_t Wait(std::int32_t timeoutMs) override;
    void Stop() override;
    std::int32_t ToSteps(float degrees) override;
    std::int32_t GetPosition() override;
    double GetPositionDegrees(std::int32_t steps) override;
    std::int32_t GetStepsPerRev() override;
    std::int32_t SupportsDynamicStopping() override;
    void SetPosition(std::int32_t steps) override;

private:
    using Clock = std::chrono::steady_clock;

    std::atomic<std::int32_t> m_softwarePosition{0};
    // The timed move: its angle and start, and whether one is pending; Stop ends a pending wait.
    std::mutex m_moveGuard;
    std::condition_variable m_moveChanged;
    double m_lastMove = 0.0;
    Clock::time_point m_moveStart;
    bool m_movePending = false;
};
